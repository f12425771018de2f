#pragma once
// Extent points of the curves a fingerprint measures only by their extent (SPLINE, ELLIPSE).
#include <utility>
#include <vector>

namespace velkora::dxf {
struct Entity;
}

namespace velkora::fp_detail {

// The points of the reader's own flattening of a SPLINE (chord distance 0.05) or an ELLIPSE
// (0.08), x and y; empty for other entities or when the curve cannot be flattened.
std::vector<std::pair<double, double>> fingerprint_curve_points(const dxf::Entity& e);

}  // namespace velkora::fp_detail
