#pragma once
// The guided tour's visible layer over the main window: an animated dashed ring around the
// current step's target widget and the step tooltip placed beside it. Both are ordinary child
// widgets of the window; nothing is dimmed and no input is blocked, and the ring lets every mouse
// event through to the widgets under it. GUI thread only.
#include <functional>

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "cad_engine/ui/learning_mode/tour_tooltip.h"

class QTimer;

namespace velkora::ui {

// Ring colour of the tour.
inline constexpr unsigned kTourAccentRgb = 0x2563eb;
// Distance of the tooltip's placement bounds from the window's edges, and between target and
// tooltip, in pixels.
inline constexpr int kTourMargin = 12;
inline constexpr int kTourGap = 10;

// The dashed rounded ring, 8 px outside the target on every side. Transparent for the mouse.
// Its dashes crawl every 16 ms unless reduce_motion_enabled() held when it was created; the timer
// then runs for the widget's life, hidden or not.
class TargetRingWidget : public QWidget {
  Q_OBJECT

 public:
  // Created hidden as a child of `window`.
  explicit TargetRingWidget(QWidget* window);

  // Places the ring around `rect` (window coordinates) and repaints.
  void set_target_rect(const QRect& rect);

  // The current dash phase in pixels, in [0, 24).
  double dash_offset() const { return _dash_offset; }
  // The animation timer, or nothing under reduce motion.
  const QTimer* animation_timer() const { return _timer; }

  // One animation step: the dash phase moves on by 1.2 px and wraps at two dash periods.
  void _tick();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _dash_offset = 0.0;
  QTimer* _timer = nullptr;
};

// The target rectangle of `widget` in `window`'s coordinates: empty for nothing, for a widget that
// is not visible (also under a hidden ancestor such as an inactive tab page) or one outside the
// window; otherwise the part of the widget that can be seen: its rectangle mapped into the window,
// cut to every ancestor's rectangle. A widget scrolled out of its scroll area's view thus gives an
// empty rectangle, and a ring never stands over the widgets drawn where it would lie.
QRect widget_rect_in_window(const QWidget* window, const QWidget* widget);

// Scrolls every scroll area that holds `widget`, the innermost first, so that the widget (with a
// margin for the ring around it, where there is room) comes into view. Nothing for a widget
// outside any scroll area.
void scroll_into_view(QWidget* widget);

// Owns the ring and the tooltip (children of the main window) and places the tooltip beside the
// target. Created once and kept; show() and hide() bracket each tour.
class LearningOverlay {
 public:
  // Both widgets created hidden on `window`; no target.
  explicit LearningOverlay(QWidget* window);
  // Removes both widgets from the window (when the window still holds them).
  ~LearningOverlay();
  LearningOverlay(const LearningOverlay&) = delete;
  LearningOverlay& operator=(const LearningOverlay&) = delete;

  // Atla runs `on_skip`, Next runs `on_next`; a second call replaces the first pair.
  void connect_actions(std::function<void()> on_skip, std::function<void()> on_next);

  // New target rectangle in window coordinates: an empty one hides the ring; otherwise the ring
  // goes around it (visible while the overlay is shown). The tooltip is placed again.
  void set_hole(const QRect& rect);

  // The tooltip's content (see LearningTooltipWidget::set_content), then the tooltip is placed again.
  void set_tooltip_content(int step_no, int total, const QString& title, const QString& body, bool show_next,
                           const QString& next_label = QStringLiteral("İleri ▶"));

  // Enables or disables the tooltip's Next and Atla together.
  void set_next_enabled(bool enabled);

  // Shows the ring (for a non-empty target) and the placed tooltip on top of the window's widgets.
  void show();
  // Hides ring and tooltip.
  void hide();
  // Raises the ring above its siblings and the tooltip above the ring.
  void raise_();

  bool is_shown() const { return _shown; }
  QRect target_rect() const { return _target_rect; }
  TargetRingWidget* ring() const { return _ring; }
  LearningTooltipWidget* tooltip() const { return _tooltip; }

  // The rectangle the tooltip stays inside: the window less 12 px on every side, less the status
  // bar when one is visible.
  QRect _client_bounds() const;
  // (x, y) moved so that a tw × th tooltip lies inside `bounds`; a larger tooltip keeps its left or
  // top edge on the bound.
  static QPoint _clamp(int x, int y, int tw, int th, const QRect& bounds);
  // Top-left corner of a tw × th tooltip beside the target `t`: left of a target in the right part
  // of the window (above it when that leaves no room), right of one in the left part, else below.
  // When keeping inside the bounds would put it over the target's ring, the first of right, left,
  // below and above that keeps the ring free.
  QPoint _place_beside(const QRect& t, int tw, int th, const QRect& bounds) const;
  // Sizes the tooltip to its content within the width limits and moves it to its place.
  void _reposition_tooltip();

 private:
  QPointer<QWidget> _window;
  QRect _target_rect;
  QPointer<TargetRingWidget> _ring;
  QPointer<LearningTooltipWidget> _tooltip;
  bool _shown = false;
  QMetaObject::Connection _skip_conn;
  QMetaObject::Connection _next_conn;
};

}  // namespace velkora::ui
