/*
 * Turns normalized drawing coordinates into pixel boxes and ring centres, dropping regions too
 * small to show and markers too far outside the view. Drafts are mapped without a size test, so a
 * box just begun is kept.
 */
#include "app/shell/overlay_plan.h"

#include <algorithm>
#include <cmath>

namespace velkora::app {

namespace {

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The corners may come in any order, also after a transform that flips an axis; the result never
// has a negative size.
QRectF spanned(const QPointF& a, const QPointF& b) {
  return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QRectF mapped(const PixelTransform& t, const NormRect& r) {
  return spanned(t.map(r[0], r[1]), t.map(r[2], r[3]));
}

}  // namespace

bool OverlayContent::empty() const { return markers.empty() && regions.empty() && !region_draft && !box_draft; }

PixelTransform PixelTransform::through(const QPointF& origin, const QPointF& unit) {
  return {unit.x() - origin.x(), origin.x(), unit.y() - origin.y(), origin.y()};
}

OverlayPlan plan_overlay(const OverlayContent& content, const PixelTransform& t, int w, int h) {
  OverlayPlan plan;
  for (const OverlayRegion& r : content.regions) {
    const QRectF box = mapped(t, r.rect);
    // The negated test also drops a box whose size is NaN, which a plain less-than would let
    // through.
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
