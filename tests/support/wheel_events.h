#pragma once
// Wheel notches as the window system hands them over: a spontaneous wheel event sent to the
// widget under a point of a shown window, so that event filters and the passing on to parents
// run as they do for a user's mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace velkora::test {

// A wheel notch (down for a negative delta) over the point `global` of the window `top`.
inline void wheel_at(QWidget* top, const QPoint& global, int delta = -120) {
  QWidget* target = top->childAt(top->mapFromGlobal(global));
  ASSERT_NE(target, nullptr);
  QWheelEvent wheel(QPointF(target->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::instance()->notify(target, &wheel);
}

inline QPoint centre_of(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

}  // namespace velkora::test
