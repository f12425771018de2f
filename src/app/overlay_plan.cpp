#include "app/overlay_plan.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/view/camera.h"

namespace velkora::app {

namespace {

// Half the side of the square that stands for a segment shorter than a pixel: the stroke width.
constexpr double kDotHalf = 1.75;

// True when both ends lie more than the margin beyond the same edge: such a segment cannot reach
// the overlay. One that crosses it from far left to far right is kept.
bool beyond_one_edge(const QPointF& a, const QPointF& b, int w, int h) {
  const double m = kStrokeCullMargin;
  return (a.x() < -m && b.x() < -m) || (a.y() < -m && b.y() < -m) || (a.x() > w + m && b.x() > w + m) ||
         (a.y() > h + m && b.y() > h + m);
}

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

QRectF spanned(const QPointF& a, const QPointF& b) {
  // Sorted per axis, since a negative scale or reversed corners would otherwise give a negative
  // width or height.
  return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QRectF mapped(const PixelTransform& t, const NormRect& r) {
  return spanned(t.map(r[0], r[1]), t.map(r[2], r[3]));
}

}  // namespace

bool OverlayContent::empty() const {
  return markers.empty() && strokes.empty() && regions.empty() && !region_draft && !box_draft;
}

PixelTransform PixelTransform::of_view(const view::OrthoRect& r, int w, int h) {
  // The same mapping as the camera's own conversion, taken apart into scale and offset once.
  const double fw = std::max(w, 1);
  const double fh = std::max(h, 1);
  double span_x = r.right - r.left;
  double span_y = r.top - r.bottom;
  if (std::fabs(span_x) < 1e-18) span_x = 1e-18;
  if (std::fabs(span_y) < 1e-18) span_y = 1e-18;
  PixelTransform t;
  t.sx = fw / span_x;
  t.ox = -r.left * t.sx;
  t.sy = -fh / span_y;
  t.oy = fh + r.bottom * fh / span_y;
  return t;
}

void PixelSet::reset(int w, int h) {
  const int margin = static_cast<int>(kStrokeCullMargin) + 2;
  if (w != w_ || h != h_ || margin != margin_) {
    w_ = std::max(w, 0);
    h_ = std::max(h, 0);
    margin_ = margin;
    const std::size_t cells = static_cast<std::size_t>(w_ + 2 * margin_) * static_cast<std::size_t>(h_ + 2 * margin_);
    bits_.assign((cells + 63) / 64, 0);
    touched_.clear();
    return;
  }
  // Only the words written since the last reset need clearing.
  for (std::size_t word : touched_) bits_[word] = 0;
  touched_.clear();
}

bool PixelSet::insert(int px, int py) {
  const int x = px + margin_, y = py + margin_;
  const int stride = w_ + 2 * margin_;
  if (x < 0 || y < 0 || x >= stride || y >= h_ + 2 * margin_) return false;
  const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x);
  std::uint64_t& word = bits_[cell / 64];
  const std::uint64_t bit = std::uint64_t{1} << (cell % 64);
  if (word & bit) return false;
  if (word == 0) touched_.push_back(cell / 64);
  word |= bit;
  return true;
}

OverlayPlan plan_overlay(const OverlayContent& content, const PixelTransform& t, int w, int h,
                         PixelSet& scratch) {
  OverlayPlan plan;

  for (const OverlayStrokes& set : content.strokes) {
    if (!set.segments || set.segments->size() < 4) continue;
    const std::vector<double>& s = *set.segments;
    const std::size_t rows = s.size() / 4;
    OverlayPlan::Strokes out;
    out.colour = set.colour;
    out.lines.reserve(rows);
    scratch.reset(w, h);
    for (std::size_t i = 0; i < rows; ++i) {
      const double* v = s.data() + i * 4;
      const QPointF a = t.map(v[0], v[1]);
      const QPointF b = t.map(v[2], v[3]);
      if (!finite(a) || !finite(b) || beyond_one_edge(a, b, w, h)) continue;
      const int ax = static_cast<int>(std::floor(a.x())), ay = static_cast<int>(std::floor(a.y()));
      if (ax == static_cast<int>(std::floor(b.x())) && ay == static_cast<int>(std::floor(b.y()))) {
        // Shorter than a pixel: once per pixel is enough, however many segments fall into it
        // (a whole plan's cable run seen from afar).
        if (scratch.insert(ax, ay)) {
          const QPointF c = (a + b) / 2.0;
          out.dots.emplace_back(c.x() - kDotHalf, c.y() - kDotHalf, 2 * kDotHalf, 2 * kDotHalf);
        }
        continue;
      }
      out.lines.emplace_back(a, b);
    }
    if (!out.lines.empty() || !out.dots.empty()) plan.strokes.push_back(std::move(out));
  }

  for (const OverlayRegion& r : content.regions) {
    const QRectF box = mapped(t, r.rect);
    if (!(box.width() >= kMinRegionBoxPx && box.height() >= kMinRegionBoxPx)) continue;
    plan.regions.push_back({box, r.active});
  }
  if (content.region_draft) plan.region_draft = mapped(t, *content.region_draft);
  if (content.box_draft) plan.box_draft = mapped(t, *content.box_draft);

  const double m = kMarkerCullMargin;
  plan.rings.reserve(content.markers.size());
  for (const OverlayMarker& mk : content.markers) {
    const QPointF p = t.map(mk.x, mk.y);
    if (!finite(p) || p.x() < -m || p.y() < -m || p.x() > w + m || p.y() > h + m) continue;
    plan.rings.emplace_back(p, mk.colour);
  }
  return plan;
}

}  // namespace velkora::app
