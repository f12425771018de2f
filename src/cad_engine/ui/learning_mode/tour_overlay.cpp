#include "cad_engine/ui/learning_mode/tour_overlay.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QMainWindow>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVector>

#include "cad_engine/services/tour_flags.h"
#include "cad_engine/ui/learning_mode/tour_tooltip.h"

namespace velkora::ui {

namespace {

// The ring sits 8 px outside the target; it is drawn 3 px inside its own edge with a 2 px pen,
// so the line runs 5 px outside the target and the antialiased edge is never clipped.
constexpr int kRingGrow = 8;
constexpr int kRingInset = 3;
constexpr double kPenWidth = 2.0;
// 7 and 5 pen widths: 14 px dashes and 10 px gaps, one period 24 px with a 2 px pen. The phase
// wraps at 24 so that the pattern never jumps.
constexpr double kDashOn = 7.0;
constexpr double kDashOff = 5.0;
constexpr double kPhaseWrap = 24.0;
constexpr double kPhaseStep = 1.2;
constexpr int kFrameMs = 16;
// Room kept around a widget scrolled into view: the ring and a little air.
constexpr int kRingRoom = kRingGrow + 8;

// The status bar of a main window, without QMainWindow::statusBar()'s side effect of creating one.
const QStatusBar* status_bar_of(const QWidget* window) {
  if (!qobject_cast<const QMainWindow*>(window)) return nullptr;
  return window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// Moves `bar` as little as it takes to show the span [lo, hi) of the content in a view `extent`
// long; a span longer than the view shows its start. The bar keeps the value inside its range.
void scroll_span_into_view(QScrollBar* bar, int lo, int hi, int extent) {
  int v = bar->value();
  if (hi - lo > extent || lo < v) v = lo;
  else if (hi > v + extent) v = hi - extent;
  bar->setValue(v);
}

}  // namespace

TargetRingWidget::TargetRingWidget(QWidget* window) : QWidget(window) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  hide();
  // Reduce motion is read once: without a timer the dashes stand still and the ring is repainted
  // only when its geometry is set again.
  if (!reduce_motion_enabled()) {
    _timer = new QTimer(this);
    _timer->setInterval(kFrameMs);
    connect(_timer, &QTimer::timeout, this, &TargetRingWidget::_tick);
    _timer->start();
  }
}

void TargetRingWidget::set_target_rect(const QRect& rect) {
  setGeometry(rect.adjusted(-kRingGrow, -kRingGrow, kRingGrow, kRingGrow));
  update();
}

void TargetRingWidget::_tick() {
  _dash_offset = std::fmod(_dash_offset + kPhaseStep, kPhaseWrap);
  // Only this widget (the target plus 16 px) is repainted; a hidden widget ignores the request.
  update();
}

void TargetRingWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r(kRingInset, kRingInset, std::max(1, width() - 2 * kRingInset),
                 std::max(1, height() - 2 * kRingInset));
  QPen pen(QColor(QRgb(kTourAccentRgb)), kPenWidth);
  pen.setDashPattern(QVector<qreal>{kDashOn, kDashOff});
  pen.setDashOffset(_dash_offset);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, 6, 6);
}

QRect widget_rect_in_window(const QWidget* window, const QWidget* widget) {
  if (!window || !widget || !widget->isVisible()) return {};
  if (widget == window) return QRect(QPoint(0, 0), window->size());
  // mapTo() needs an ancestor; a widget in another window has no place in this one.
  if (!window->isAncestorOf(widget)) return {};
  QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
  // Every ancestor clips its children: a scroll area's viewport hides what is scrolled away.
  for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget())
    r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
  r &= window->rect();
  return r.isEmpty() ? QRect() : r;
}

void scroll_into_view(QWidget* widget) {
  if (!widget) return;
  // Innermost first: scrolling an inner area moves the widget within the outer one. The widget's
  // own rectangle counts, not its text cursor (which QScrollArea::ensureWidgetVisible follows for
  // an editable combo, leaving the rest of it out of view).
  for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    QWidget* content = area ? area->widget() : nullptr;
    if (!content || !content->isAncestorOf(widget)) continue;
    const QRect r = QRect(widget->mapTo(content, QPoint(0, 0)), widget->size())
                        .adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom);
    const QSize view = area->viewport()->size();
    scroll_span_into_view(area->horizontalScrollBar(), r.left(), r.right() + 1, view.width());
    scroll_span_into_view(area->verticalScrollBar(), r.top(), r.bottom() + 1, view.height());
  }
}

LearningOverlay::LearningOverlay(QWidget* window)
    : _window(window), _ring(new TargetRingWidget(window)), _tooltip(new LearningTooltipWidget(window)) {}

LearningOverlay::~LearningOverlay() {
  // The widgets belong to the window; when the window went first they are gone already.
  delete _tooltip.data();
  delete _ring.data();
}

void LearningOverlay::connect_actions(std::function<void()> on_skip, std::function<void()> on_next) {
  if (!_tooltip) return;
  QObject::disconnect(_skip_conn);
  QObject::disconnect(_next_conn);
  _skip_conn = QObject::connect(_tooltip->skip_btn, &QPushButton::clicked, _tooltip, [f = std::move(on_skip)] {
    if (f) f();
  });
  _next_conn = QObject::connect(_tooltip->next_btn, &QPushButton::clicked, _tooltip, [f = std::move(on_next)] {
    if (f) f();
  });
}

void LearningOverlay::set_hole(const QRect& rect) {
  _target_rect = rect;
  if (_ring) {
    if (rect.isEmpty()) {
      _ring->hide();
    } else {
      _ring->set_target_rect(rect);
      // The ring is visible only while the overlay is; a refresh after hide() must not bring it back.
      if (_shown) _ring->show();
    }
  }
  _reposition_tooltip();
}

void LearningOverlay::set_tooltip_content(int step_no, int total, const QString& title, const QString& body,
                                          bool show_next, const QString& next_label) {
  if (!_tooltip) return;
  _tooltip->set_content(step_no, total, title, body, show_next, next_label);
  _reposition_tooltip();
}

void LearningOverlay::set_next_enabled(bool enabled) {
  if (_tooltip) _tooltip->set_next_enabled(enabled);
}

void LearningOverlay::show() {
  _shown = true;
  if (_ring && !_target_rect.isEmpty()) _ring->show();
  _reposition_tooltip();
  if (_tooltip) _tooltip->show();
  raise_();
}

void LearningOverlay::hide() {
  _shown = false;
  if (_ring) _ring->hide();
  if (_tooltip) _tooltip->hide();
}

void LearningOverlay::raise_() {
  if (_ring) _ring->raise();
  if (_tooltip) _tooltip->raise();
}

QRect LearningOverlay::_client_bounds() const {
  if (!_window) return QRect(kTourMargin, kTourMargin, 1, 1);
  const int w = _window->width();
  int h = _window->height();
  if (const QStatusBar* sb = status_bar_of(_window); sb && sb->isVisible()) h = std::max(24, h - sb->height());
  return QRect(kTourMargin, kTourMargin, std::max(1, w - 2 * kTourMargin), std::max(1, h - 2 * kTourMargin));
}

QPoint LearningOverlay::_clamp(int x, int y, int tw, int th, const QRect& bounds) {
  // Upper limit first, lower limit last: a tooltip larger than the bounds keeps its left/top edge.
  x = std::max(bounds.left(), std::min(x, bounds.right() - tw + 1));
  y = std::max(bounds.top(), std::min(y, bounds.bottom() - th + 1));
  return {x, y};
}

QPoint LearningOverlay::_place_beside(const QRect& t, int tw, int th, const QRect& bounds) const {
  const int cx = t.center().x();
  const double W = _window ? _window->width() : 0.0;
  int x = 0;
  int y = 0;
  if (cx > 0.55 * W) {
    x = t.left() - kTourGap - tw;
    y = t.top() + std::max(0, (t.height() - th) / 2);
    // No room on the left: go above the target and let the clamp pull it onto the left bound.
    if (x < bounds.left()) y = t.top() - th - kTourGap;
  } else if (cx < 0.3 * W) {
    x = t.right() + kTourGap;
    y = t.top();
  } else {
    x = t.left();
    y = t.bottom() + kTourGap;
  }
  const QPoint first = _clamp(x, y, tw, th, bounds);
  // The clamp may have pushed the tooltip over the ring it explains (a target near an edge, or
  // one as large as the canvas): then the first side that leaves the ring free is taken, in the
  // order right, left, below, above. When none does, the first place stands.
  const QRect ring = t.adjusted(-kRingGrow, -kRingGrow, kRingGrow, kRingGrow);
  const auto clear = [&](QPoint p) { return !QRect(p, QSize(tw, th)).intersects(ring); };
  if (clear(first)) return first;
  const QPoint sides[] = {
      {t.right() + kTourGap, t.top()},
      {t.left() - kTourGap - tw, t.top()},
      {t.left(), t.bottom() + kTourGap},
      {t.left(), t.top() - kTourGap - th},
  };
  for (const QPoint& side : sides)
    if (const QPoint p = _clamp(side.x(), side.y(), tw, th, bounds); clear(p)) return p;
  return first;
}

void LearningOverlay::_reposition_tooltip() {
  if (!_tooltip) return;
  const QRect bounds = _client_bounds();
  // The previous placement fixed the width; free it so the content decides again.
  _tooltip->setMinimumWidth(kTooltipMinWidth);
  _tooltip->setMaximumWidth(kTooltipMaxWidth);
  _tooltip->adjustSize();
  const int tw = std::clamp(_tooltip->sizeHint().width(), kTooltipMinWidth, kTooltipMaxWidth);
  // Wrapped text needs the height at the final width, not at the (possibly wider) hinted one.
  const int hfw = _tooltip->hasHeightForWidth() ? _tooltip->heightForWidth(tw) : -1;
  const int th = hfw > 0 ? hfw : _tooltip->sizeHint().height();
  _tooltip->setFixedWidth(tw);
  _tooltip->resize(tw, th);
  if (_target_rect.isEmpty()) {
    _tooltip->move(bounds.topLeft());
  } else {
    _tooltip->move(_place_beside(_target_rect, tw, th, bounds));
  }
}

}  // namespace velkora::ui
