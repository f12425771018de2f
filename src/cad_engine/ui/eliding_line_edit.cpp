#include "cad_engine/ui/eliding_line_edit.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace velkora::ui {

namespace {

// QLineEdit keeps this many pixels free on both sides of its text.
constexpr int kTextMargin = 2;

}  // namespace

ElidingLineEdit::ElidingLineEdit(QWidget* parent) : QLineEdit(parent) {
  setProperty(kElidesTextProperty, true);
  connect(this, &QLineEdit::textChanged, this, [this] { update_tooltip(); });
}

QRect ElidingLineEdit::text_rect() const {
  QStyleOptionFrame opt;
  initStyleOption(&opt);
  QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
  r = r.marginsRemoved(textMargins());
  return r.adjusted(kTextMargin, 0, -kTextMargin, 0);
}

bool ElidingLineEdit::text_cut() const {
  const QString shown = text().isEmpty() ? placeholderText() : displayText();
  if (shown.isEmpty()) return false;
  // One pixel more for the cursor, as the field itself needs.
  return fontMetrics().horizontalAdvance(shown) + 1 > text_rect().width();
}

void ElidingLineEdit::update_tooltip() {
  const bool cut = text_cut();
  const QString whole = text().isEmpty() ? placeholderText() : displayText();
  const QString tip = cut ? whole : QString();
  if (toolTip() != tip) setToolTip(tip);
}

void ElidingLineEdit::paintEvent(QPaintEvent* event) {
  if (hasFocus() || text().isEmpty() || echoMode() != QLineEdit::Normal || !text_cut()) {
    QLineEdit::paintEvent(event);
    return;
  }
  // The frame as the style draws it, then the text from its start, elided at the right.
  QPainter p(this);
  QStyleOptionFrame opt;
  initStyleOption(&opt);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
  const QRect r = text_rect();
  p.setClipRect(r);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

void ElidingLineEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  update_tooltip();
}

void ElidingLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  update();
}

void ElidingLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Back at the start, so that the field reads from the first letter; not while a popup of its
  // own (the suggestion list) has the focus for a moment.
  if (event->reason() != Qt::PopupFocusReason) setCursorPosition(0);
  update();
}

void ElidingLineEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) update_tooltip();
}

}  // namespace velkora::ui
