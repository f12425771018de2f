/*
 * Holds the highlights in normalized coordinates and paints them over the drawing. The setters
 * store their part and ask for a repaint; paintEvent turns the stored content into a pixel plan
 * through the view's current camera and draws it from bottom to top. Cable strokes take another
 * path, as they are handed to the view instead of being painted here. Ring images are cached by
 * colour for one device pixel ratio at a time.
 */
#include "app/shell/highlight_overlay.h"

#include <QPainter>
#include <QPen>

#include "cad_engine/view/gl_view.h"

namespace velkora::app {

namespace {

const QColor kActiveRegion(0xf5, 0x9e, 0x0b);
const QColor kOtherRegion(0x64, 0x74, 0x8b);
const QColor kRegionDraft(0xf9, 0x73, 0x16);
const QColor kBoxDraft(0x06, 0xb6, 0xd4);

// A ring of 24 px diameter drawn with a 4 px pen, and the sprite that holds it with room for the
// pen and its antialiased edge.
constexpr double kRingRadius = 12.0;
// The pen straddles the circle, so the ring reaches 12 + 2 = 14 px from the centre; half the
// sprite is 16 px, which leaves 2 px for the soft edge.
constexpr double kRingPen = 4.0;
constexpr int kSpriteSide = 32;

QColor with_alpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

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
  // No background is filled, so the view shows through wherever paintEvent draws nothing.
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
}

void HighlightOverlay::set_markers(std::vector<OverlayMarker> markers) {
  content_.markers = std::move(markers);
  update();
}

void HighlightOverlay::set_cable_strokes(std::vector<OverlayStrokes> strokes) {
  content_.strokes = std::move(strokes);
  // view_ is a QPointer and turns null when the view is destroyed; the strokes are still kept in
  // content_.
  if (view_) {
    std::vector<HighlightStrokeSet> sets;
    sets.reserve(content_.strokes.size());
    for (const auto& s : content_.strokes) sets.push_back({s.segments, s.colour});
    view_->set_highlight_strokes(sets);  // repaints the view and, with it, this layer
    return;
  }
  update();
}

void HighlightOverlay::set_regions(std::vector<OverlayRegion> regions) {
  content_.regions = std::move(regions);
  update();
}

void HighlightOverlay::set_region_draft(std::optional<NormRect> rect) {
  content_.region_draft = rect;
  update();
}

void HighlightOverlay::set_box_draft(std::optional<NormRect> rect) {
  content_.box_draft = rect;
  update();
}

void HighlightOverlay::clear() {
  content_.markers.clear();
  content_.region_draft.reset();
  content_.box_draft.reset();
  // Goes through the setter because the view holds strokes of its own: emptying content_.strokes
  // alone would not tell it to drop them.
  set_cable_strokes({});
  update();
}

// The reference points into the cache vector. A later call that adds a colour or meets a new pixel
// ratio can invalidate it, so use it before calling again.
const QPixmap& HighlightOverlay::ring_sprite(const QColor& colour) {
  const qreal dpr = devicePixelRatioF();
  // Sprites drawn for another pixel ratio would be rescaled and blurred, so a change, such as a
  // move to another screen, empties the cache.
  if (dpr != sprite_dpr_) {
    ring_sprites_.clear();
    sprite_dpr_ = dpr;
  }
  const QRgb key = colour.rgba();
  for (const auto& [k, pm] : ring_sprites_)
    if (k == key) return pm;
  // Rounds to whole device pixels: a ratio of 1.5 gives 48, and 1.33 gives 42.56, rounded to 43.
  QPixmap pm(static_cast<int>(kSpriteSide * dpr + 0.5), static_cast<int>(kSpriteSide * dpr + 0.5));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is moved into the cache.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, kRingPen));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(kSpriteSide / 2.0, kSpriteSide / 2.0), kRingRadius, kRingRadius);
  }
  ring_sprites_.emplace_back(key, std::move(pm));
  return ring_sprites_.back().second;
}

PixelTransform HighlightOverlay::current_transform() const {
  if (!view_) return {};
  // The two opposite corners of the normalized square, as the camera places them now, fix the
  // mapping.
  return PixelTransform::through(view_->norm_to_widget(0.0, 0.0), view_->norm_to_widget(1.0, 1.0));
}

void HighlightOverlay::paintEvent(QPaintEvent*) {
  if (content_.empty()) return;
  const OverlayPlan plan = plan_overlay(content_, current_transform(), width(), height());
  ++painter_opens_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);

  // Bottom to top, over the view's strokes: region boxes, region draft, box draft, rings.
  for (const auto& box : plan.regions) {
    if (box.active) {
      outlined_box(p, box.rect, kActiveRegion, 2.0, 48);
    } else {
      outlined_box(p, box.rect, kOtherRegion, 1.4, 24);
    }
  }
  if (plan.region_draft) outlined_box(p, *plan.region_draft, kRegionDraft, 1.6, 40);
  if (plan.box_draft) outlined_box(p, *plan.box_draft, kBoxDraft, 1.8, 45, Qt::DashLine);
  const QPixmap* sprite = nullptr;
  QRgb sprite_colour = 0;
  for (const auto& [centre, colour] : plan.rings) {
    const QColor ring = with_alpha(colour, 220);
    // Neighbouring rings of one colour reuse the sprite without a cache search. When the colour
    // changes, the old pointer is replaced at once, so it is not used after the cache has grown.
    if (!sprite || ring.rgba() != sprite_colour) {
      sprite = &ring_sprite(ring);
      sprite_colour = ring.rgba();
    }
    // drawPixmap takes the top left corner: a centre at (100, 50) puts the sprite at (84, 34).
    p.drawPixmap(QPointF(centre.x() - kSpriteSide / 2.0, centre.y() - kSpriteSide / 2.0), *sprite);
  }
}

}  // namespace velkora::app
