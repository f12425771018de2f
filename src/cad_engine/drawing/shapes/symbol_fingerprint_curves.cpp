/*
 * Turns a SPLINE or ELLIPSE into the x, y points of its flattened curve, with a chord distance
 * picked by kind and the identity transform, so the points stay in the block's own coordinates.
 */
#include "cad_engine/drawing/shapes/symbol_fingerprint_curves.h"

#include "cad_engine/dxf/entities.h"
#include "cad_engine/dxf/geom_entity_path.h"
#include "cad_engine/dxf/geom_flatten.h"

namespace velkora::fp_detail {

std::vector<std::pair<double, double>> fingerprint_curve_points(const dxf::Entity& e) {
  double d = 0.0;
  if (e.kind == dxf::EntityKind::Spline) d = dxf::kSplineFallbackDistance;
  else if (e.kind == dxf::EntityKind::Ellipse) d = dxf::kEllipseFallbackDistance;
  else return {};
  std::vector<std::pair<double, double>> out;
  for (const dxf::Vec2& p : dxf::flatten_entity_fallback(e, dxf::Matrix44::identity(), d)) out.emplace_back(p.x, p.y);
  return out;
}

}  // namespace velkora::fp_detail
