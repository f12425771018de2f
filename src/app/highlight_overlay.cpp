/*
 * Paints the marks of the takeoff tools over the canvas, in widget pixels. The setters and clear
 * change the stored content and ask for a repaint; paintEvent then has plan_overlay map that
 * content through the view's current rectangle and draws the resulting plan. Nothing mapped is
 * reused from an earlier paint as a finished plan, so the marks follow the camera whenever the
 * widget repaints.
 */
#include "app/highlight_overlay.h"

#include <QPainter>
#include <QPen>

#include "cad_engine/view/gl_view.h"

namespace velkora::app {

namespace {

const QColor kActiveRegion(0xf5, 0x9e, 0x0b);
const QColor kOtherRegion(0x64, 0x74, 0x8b);
const QColor kRegionDraft(0xf9, 0x73, 0x16);
const QColor kBoxDraft(0x06, 0xb6, 0xd4);

QColor with_alpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// Border and fill share one colour, and only the fill's alpha differs. Pen and brush stay set on
// the painter afterwards.
void outlined_box(QPainter& p, const QRectF& r, const QColor& border, double pen_width, int fill_alpha,
                  Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(border, pen_width, style);
  p.setPen(pen);
  p.setBrush(with_alpha(border, fill_alpha));
  p.drawRect(r);
}

}  // namespace

HighlightOverlay::HighlightOverlay(BootstrapGLView* view, QWidget* parent) : QWidget(parent), view_(view) {
  // Clicks, drags and the wheel belong to the view underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
}

// Replaces the whole list; an empty vector removes the markers. update() only schedules a paint,
// so several setters in a row can end in one repaint.
void HighlightOverlay::set_markers(std::vector<OverlayMarker> markers) {
  content_.markers = std::move(markers);
  update();
}

void HighlightOverlay::set_cable_strokes(std::vector<OverlayStrokes> strokes) {
  content_.strokes = std::move(strokes);
  update();
}

void HighlightOverlay::set_regions(std::vector<OverlayRegion> regions) {
  content_.regions = std::move(regions);
  update();
}

// An empty optional takes the draft away.
void HighlightOverlay::set_region_draft(std::optional<NormRect> rect) {
  content_.region_draft = rect;
  update();
}

void HighlightOverlay::set_box_draft(std::optional<NormRect> rect) {
  content_.box_draft = rect;
  update();
}

// Regions are left in place, unlike the other marks; set_regions with an empty list removes them.
void HighlightOverlay::clear() {
  content_.markers.clear();
  content_.strokes.clear();
  content_.region_draft.reset();
  content_.box_draft.reset();
  update();
}

PixelTransform HighlightOverlay::current_transform() const {
  // Without a view the default transform is used, so painting never reaches through a null
  // pointer.
  if (!view_) return {};
  return PixelTransform::of_view(view_->visible_rect(), view_->width(), view_->height());
}

void HighlightOverlay::paintEvent(QPaintEvent*) {
  // Leaves before the plan is made and a painter opened, so an idle overlay costs nearly nothing.
  if (content_.empty()) return;
  const OverlayPlan plan = plan_overlay(content_, current_transform(), width(), height(), pixels_);
  ++painter_opens_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);

  // Bottom to top: strokes, region boxes, region draft, box draft, rings.
  for (const auto& s : plan.strokes) {
    // Square caps: round ones cost the raster engine ten times as much per segment, and a cable
    // group may hold hundreds of thousands; at 3.5 px the two differ by a pixel at the ends.
    p.setPen(QPen(s.colour, 3.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    if (!s.lines.empty()) p.drawLines(s.lines.data(), static_cast<int>(s.lines.size()));
    if (!s.dots.empty()) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.colour);
      // Smoothing is switched off for the dots only and must come back on, because later strokes,
      // boxes and rings use the same painter.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawRects(s.dots.data(), static_cast<int>(s.dots.size()));
      p.setRenderHint(QPainter::Antialiasing, true);
    }
  }
  for (const auto& box : plan.regions) {
    if (box.active) {
      outlined_box(p, box.rect, kActiveRegion, 2.0, 48);
    } else {
      outlined_box(p, box.rect, kOtherRegion, 1.4, 24);
    }
  }
  if (plan.region_draft) outlined_box(p, *plan.region_draft, kRegionDraft, 1.6, 40);
  if (plan.box_draft) outlined_box(p, *plan.box_draft, kBoxDraft, 1.8, 45, Qt::DashLine);
  // Clears the brush left by the last box or dots; otherwise the rings would be filled.
  p.setBrush(Qt::NoBrush);
  for (const auto& [centre, colour] : plan.rings) {
    p.setPen(QPen(with_alpha(colour, 220), 4.0));
    // Radius 12 with a 4 px pen paints a band from 10 to 14 px around the centre, the same at any
    // zoom.
    p.drawEllipse(centre, 12.0, 12.0);
  }
}

}  // namespace velkora::app
