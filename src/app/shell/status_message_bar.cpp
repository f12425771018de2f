#include "app/shell/status_message_bar.h"

#include <algorithm>

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include "app/shell/elided_combo.h"

namespace velkora::app {

namespace {

// Room QStatusBar keeps free left of its message and right of it before the bar's edge.
constexpr int kLeftRoom = 6;
constexpr int kRightRoom = 12;
constexpr int kGapBeforeWidget = 2;

}  // namespace

StatusMessageBar::StatusMessageBar(QWidget* parent) : QStatusBar(parent) {
  setProperty(kElidesTextProperty, true);
  connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

QRect StatusMessageBar::message_rect() const {
  int right = width() - kRightRoom;
  // While a message shows, only the permanent widgets are visible.
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    right = std::min(right, w->x() - kGapBeforeWidget);
  }
  return QRect(kLeftRoom, 0, std::max(0, right - kLeftRoom), height());
}

bool StatusMessageBar::message_cut() const {
  const QString m = currentMessage();
  return !m.isEmpty() && fontMetrics().horizontalAdvance(m) > message_rect().width();
}

void StatusMessageBar::paintEvent(QPaintEvent* event) {
  const QString message = currentMessage();
  if (message.isEmpty() || layoutDirection() == Qt::RightToLeft) {
    QStatusBar::paintEvent(event);
    return;
  }
  // The bar's panel and the frames of the visible widgets as QStatusBar draws them, then the
  // message elided to its room.
  QPainter p(this);
  QStyleOption opt;
  opt.initFrom(this);
  style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opt, &p, this);
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    QStyleOption item(0);
    item.rect = w->geometry().adjusted(-2, -1, 2, 1);
    item.palette = palette();
    item.state = QStyle::State_None;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &p, w);
  }
  const QRect r = message_rect();
  p.setPen(palette().windowText().color());
  p.drawText(r, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
             fontMetrics().elidedText(message, Qt::ElideRight, r.width()));
}

bool StatusMessageBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (message_cut() && message_rect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), currentMessage(), this, message_rect());
      return true;
    }
  }
  return QStatusBar::event(event);
}

}  // namespace velkora::app
