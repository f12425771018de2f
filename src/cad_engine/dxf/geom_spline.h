#pragma once
// Splines in world space as the entity model stores them, before they are mapped into a path:
// knot repair and interpolation through fit points.
#include <optional>
#include <vector>

#include "cad_engine/dxf/transform.h"

namespace velkora::dxf {

struct Spline3 {
  int degree = 3;
  std::vector<Vec3> control;
  std::vector<double> weights;  // empty: all 1
  std::vector<double> knots;
};

// Clamped uniform knots for `count` control points of `degree` (0 .. 1).
std::vector<double> clamped_uniform_knots(std::size_t count, int degree);

// The cubic (or `degree`, lowered to fit the point count) spline through the fit points with
// chord-length parameters; unit end tangents, when given, fix the end directions. Fewer than two
// distinct points give nullopt. Very long fit lists (over 500 points) give the polyline through
// them (degree 1), which is within any chord distance of itself.
std::optional<Spline3> interpolate_fit_points(const std::vector<Vec3>& fit, int degree,
                                              std::optional<Vec3> start_tangent = std::nullopt,
                                              std::optional<Vec3> end_tangent = std::nullopt);

}  // namespace velkora::dxf
