#pragma once
// The transparent layer over the canvas on which the takeoff tools show their highlights: the
// strokes of cable and loose-line groups, the region boxes, the region and box being dragged and
// a ring on every symbol of the visible symbol groups. Everything is kept in normalized drawing
// coordinates and mapped through the view's camera at every paint, so the highlights follow pan
// and zoom. It takes no mouse input and keeps nothing beyond what its setters give it.
//
// The strokes are handed on to the view, which draws them over the drawing and so under
// everything this layer paints: a cable group may hold hundreds of thousands of segments, which
// the graphics card draws within a frame where the widget painter needs a tenth of a second.
#include <optional>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/shell/overlay_plan.h"
#include "cad_engine/view/gl_view.h"

namespace velkora::app {

class HighlightOverlay : public QWidget {
  Q_OBJECT
 public:
  HighlightOverlay(BootstrapGLView* view, QWidget* parent);

  // Each setter replaces its part and repaints. The strokes go to the view as they are given.
  void set_markers(std::vector<OverlayMarker> markers);
  void set_cable_strokes(std::vector<OverlayStrokes> strokes);
  void set_regions(std::vector<OverlayRegion> regions);
  void set_region_draft(std::optional<NormRect> rect);
  void set_box_draft(std::optional<NormRect> rect);
  // Empties the markers and strokes and removes both drafts in one step; the region boxes stay
  // (only the region feed replaces them).
  void clear();

  const OverlayContent& content() const { return content_; }
  BootstrapGLView* view() const { return view_; }
  // Mapping of this paint: the view's camera over the view's size (the overlay covers the view
  // exactly); the identity without a view.
  PixelTransform current_transform() const;
  // How many paints opened a painter (a paint with nothing of its own to draw opens none).
  int painter_opens() const { return painter_opens_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The ring of one colour, drawn once and then copied onto every symbol of that colour: a plan
  // may hold thousands of symbols, and stroking each circle anew costs the painter far more.
  const QPixmap& ring_sprite(const QColor& colour);

  QPointer<BootstrapGLView> view_;
  OverlayContent content_;
  int painter_opens_ = 0;
  std::vector<std::pair<QRgb, QPixmap>> ring_sprites_;
  qreal sprite_dpr_ = 0.0;
};

}  // namespace velkora::app
