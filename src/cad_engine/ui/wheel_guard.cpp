#include "cad_engine/ui/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QSlider>
#include <QWheelEvent>

namespace velkora::ui {

namespace {

constexpr const char* kGuardedProperty = "velkoraWheelGuarded";

bool is_guarded_kind(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QSlider*>(w);
}

// The focus may sit on the field itself or on its own line edit.
bool has_focus_within(const QWidget* field) {
  const QWidget* f = QApplication::focusWidget();
  return f && (f == field || field->isAncestorOf(f));
}

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field || has_focus_within(field)) return false;
    // Taken from the field but not accepted: the application hands it to the parents, and the
    // first scroll area that can move takes it.
    event->ignore();
    return true;
  }
};

}  // namespace

void guard_wheel(QWidget* field) {
  if (!field || !is_guarded_kind(field) || field->property(kGuardedProperty).toBool()) return;
  field->setProperty(kGuardedProperty, true);
  // With the wheel focus a first notch would focus the field and then change it.
  if (field->focusPolicy() == Qt::WheelFocus) field->setFocusPolicy(Qt::StrongFocus);
  field->installEventFilter(new WheelGuard(field));
}

void guard_wheel_under(QWidget* root) {
  if (!root) return;
  guard_wheel(root);
  for (QComboBox* c : root->findChildren<QComboBox*>()) guard_wheel(c);
  for (QAbstractSpinBox* s : root->findChildren<QAbstractSpinBox*>()) guard_wheel(s);
  for (QSlider* s : root->findChildren<QSlider*>()) guard_wheel(s);
}

}  // namespace velkora::ui
