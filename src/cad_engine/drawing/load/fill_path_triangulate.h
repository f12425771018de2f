#pragma once
// Triangulation of filled outlines: the plane geometry behind hatch and solid fills.
//
// An outline is a list of points with the closing point not repeated; its orientation is given
// by the sign of its area (positive is counter-clockwise). Every geometric test uses the
// tolerance kFillEps. Empty or degenerate input gives no triangles; nothing here throws.
#include <cstddef>
#include <vector>

#include "cad_engine/drawing/load/fill_path.h"

namespace velkora::fill {

struct Pt {
  double x = 0.0;
  double y = 0.0;
};
using Outline = std::vector<Pt>;

struct Rgb3 {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

inline constexpr double kFillEps = 1e-9;

// Signed area by the shoelace formula; positive for counter-clockwise outlines.
double signed_area(const Outline& pts);

// Drops every point within kFillEps (in x and in y) of the last kept point, then a last point
// equal to the first, so that a closed boundary does not count its start twice.
Outline dedupe_consecutive(const Outline& pts);

// True unless the outline turns both left and right (turns within kFillEps are ignored).
// Fewer than four points count as convex.
bool polygon_is_convex(const Outline& pts);

// True when p lies inside the triangle (a, b, c) or on its boundary.
bool point_in_triangle(Pt p, Pt a, Pt b, Pt c);

// Crossing-number test along the ray to the right; fewer than three points are never inside.
bool point_in_polygon(Pt p, const Outline& poly);

struct IndexTriangle {
  std::size_t a, b, c;
};

// Ear clipping of one simple outline without holes, as index triples in clipping order. Works
// counter-clockwise whatever the input orientation; when no ear can be found the rest is fanned.
std::vector<IndexTriangle> ear_clip(const Outline& pts);

// One outline without holes: fanned from its first point when convex, ear-clipped otherwise.
void emit_polygon(const Outline& pts, Rgb3 rgb, std::vector<FillTriangle9>& out);

// An outer boundary with holes, filled by the even-odd rule (an island inside a hole is filled
// again). Without holes this is emit_polygon.
void emit_polygon_with_holes(const Outline& outer, const std::vector<Outline>& holes, Rgb3 rgb,
                             std::vector<FillTriangle9>& out);

// The outlines of one hatch: the largest by area is the outer boundary, every other outline
// whose first point lies inside it is one of its holes, and the rest are filled on their own
// (those first, largest first, then the outer boundary with its holes). Outlines of fewer than
// three points are dropped.
void triangulate_outlines(std::vector<Outline> outlines, Rgb3 rgb, std::vector<FillTriangle9>& out);

}  // namespace velkora::fill
