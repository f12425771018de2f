#pragma once
// The curve path of an entity in world XY: a list of sub-paths, each a start point followed by
// line and curve pieces. Every piece kind is closed under affine maps (an arc under a
// non-uniform scale stays an exact elliptic arc, a spline maps by its control points), so a path
// built in an entity's own plane and mapped by a block reference's matrix is the exact image.
#include <cstddef>
#include <variant>
#include <vector>

#include "cad_engine/dxf/transform.h"

namespace velkora::dxf {

// Straight piece to `end`.
struct LinePiece {
  Vec2 end;
};

// Elliptic arc c + u cos t + v sin t for t running from t0 to t1 (t1 < t0 runs backwards).
// u and v need not be perpendicular nor of equal length: a circle of radius r is u = (r, 0),
// v = (0, r); its affine image just maps u and v.
struct ArcPiece {
  Vec2 center;
  Vec2 u;
  Vec2 v;
  double t0 = 0.0;
  double t1 = 0.0;

  Vec2 point_at(double t) const;
  Vec2 start() const { return point_at(t0); }
  Vec2 end() const { return point_at(t1); }
};

// Non-uniform rational B-spline of `degree` with control points, optional weights (empty: all 1)
// and knots (control count + degree + 1 values). Its domain is [knots[degree], knots[count]].
struct SplinePiece {
  int degree = 3;
  std::vector<Vec2> control;
  std::vector<double> weights;
  std::vector<double> knots;

  bool valid() const;
  bool rational() const { return !weights.empty(); }
  // The curve point at parameter u of the domain (clamped into it); needs valid().
  Vec2 point_at(double u) const;
  Vec2 start() const { return point_at(knots[static_cast<std::size_t>(degree)]); }
  Vec2 end() const { return point_at(knots[control.size()]); }
};

using PathPiece = std::variant<LinePiece, ArcPiece, SplinePiece>;

struct SubPath {
  Vec2 start;
  std::vector<PathPiece> pieces;
  // Closed sub-paths end on their start point once flattened (a closing line is added when the
  // last piece does not end there).
  bool closed = false;
};

struct Path {
  std::vector<SubPath> subpaths;

  bool empty() const { return subpaths.empty(); }
  // Starts a new sub-path at p.
  SubPath& move_to(Vec2 p);
  // The following add to the last sub-path (starting one at the origin when there is none).
  void line_to(Vec2 p);
  void arc(const ArcPiece& a);
  void spline(SplinePiece s);
  void close();
};

// End point of a piece.
Vec2 piece_end(const PathPiece& p);

// The path mapped by m in place (exact: points, arc axes and control points are mapped).
void transform_path(Path& path, const Affine2& m);

// Circular arc pieces. Angles in radians, counter-clockwise from the x axis; a negative sweep
// runs clockwise.
ArcPiece circular_arc(Vec2 center, double radius, double start_angle, double sweep);
// The arc from p0 to p1 of a polyline vertex with bulge b = tan(sweep / 4) (positive:
// counter-clockwise). False when the bulge is zero or not finite or the points coincide: the
// piece is then straight.
bool bulge_arc(Vec2 p0, Vec2 p1, double bulge, ArcPiece& out);
// Adds the piece from the current point to p1 with bulge b to the last sub-path: an arc for a
// bulge whose magnitude exceeds `straight_eps`, else a line.
void add_bulge_segment(Path& path, Vec2 p0, Vec2 p1, double bulge, double straight_eps = 1e-8);

}  // namespace velkora::dxf
