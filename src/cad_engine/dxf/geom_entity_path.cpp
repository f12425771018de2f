/*
 * Turns the stored data of one entity into line, arc and spline pieces in world XY, which the
 * flattening code can then cut into chords. entity_path is the dispatcher: it clears the output,
 * checks the data and picks a builder by entity kind. Flat shapes are built with their own 2D
 * coordinates in a local path and then mapped in one step through plane_map, while data that
 * already has 3D coordinates goes point by point through world_xy. SPLINE entities and hatch
 * spline edges share spline_from, so both repair knots and weights alike. The hatch functions
 * append to the output instead of replacing it, so loops can be gathered one after another.
 * flatten_entity_fallback runs entity_path again with a coarser distance and, for a spline, ends
 * with the bare points.
 */
#include "cad_engine/dxf/geom_entity_path.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/geom_spline.h"

namespace velkora::dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// The straightness limit given to add_bulge_segment by the polyline and hatch builders alike, so
// an outline and a hatch loop over the same vertices get the same pieces.
constexpr double kBulgeStraight = 1e-8;

double deg2rad(double d) { return d * kPi / 180.0; }

// Sweep from a to b counter-clockwise, in (0, 360]: equal angles mean a full turn.
double ccw_sweep_deg(double a, double b) {
  // fmod keeps the sign of b - a, so a run across zero comes out negative and needs one turn
  // added: 350 to 10 gives -340, then 20. For 0 to 360 the remainder is 0, which becomes 360.
  double s = std::fmod(b - a, 360.0);
  if (s <= 0) s += 360.0;
  return s;
}

// The radian twin of ccw_sweep_deg, used for ellipse parameters. The small tolerance makes a
// remainder that is positive only through rounding count as a full turn instead of a vanishing
// arc.
double ccw_sweep_rad(double a, double b) {
  double s = std::fmod(b - a, kTwoPi);
  if (s <= 1e-15) s += kTwoPi;
  return s;
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The map from an entity's OCS plane at height `elevation` to world XY.
Affine2 plane_map(const Matrix44& m, Vec3 extrusion, double elevation) {
  // With the extrusion along world Z the OCS is the world system, so the extra matrix product is
  // skipped. Otherwise the OCS matrix acts first and m second; swapping the factors would place
  // mirrored or tilted entities wrongly.
  if (is_world_z(extrusion)) return m.plane_to_xy(elevation);
  return (m * ocs_matrix(extrusion)).plane_to_xy(elevation);
}

Vec2 world_xy(const Matrix44& m, Vec3 p) { return xy(m.apply(p)); }

// Maps only the control points. An affine map of a B-spline, rational or not, equals the spline of
// the mapped control points, so weights and knots carry over unchanged and the projected curve
// stays exact.
SplinePiece to_piece(const Spline3& s, const Matrix44& m) {
  SplinePiece p;
  p.degree = s.degree;
  p.weights = s.weights;
  p.knots = s.knots;
  p.control.reserve(s.control.size());
  for (const auto& c : s.control) p.control.push_back(world_xy(m, c));
  return p;
}

// A spline from stored data: control points with knots (knots rebuilt when they do not fit the
// control count), else interpolated through fit points.
std::optional<Spline3> spline_from(int degree, const std::vector<Vec3>& ctrl, const std::vector<double>& weights,
                                   const std::vector<double>& knots, const std::vector<Vec3>& fit,
                                   std::optional<Vec3> t0, std::optional<Vec3> t1) {
  int p = std::max(1, degree);
  if (ctrl.size() >= 2) {
    Spline3 s;
    // A curve of degree p needs at least p + 1 control points, so a cubic with 3 points is lowered
    // to degree 2. The knot test below uses this lowered degree.
    s.degree = std::min<int>(p, static_cast<int>(ctrl.size()) - 1);
    s.control = ctrl;
    // Weights are kept only when there is one per control point and at least one differs from 1.
    // Left empty, they mean a plain spline, which bezier_segments reads as weight 1 throughout.
    if (weights.size() == ctrl.size() &&
        std::any_of(weights.begin(), weights.end(), [](double w) { return w != 1.0; }))
      s.weights = weights;
    // The knot count must be control points + degree + 1: 4 points of degree 3 need 8 knots.
    if (knots.size() == ctrl.size() + static_cast<std::size_t>(s.degree) + 1) s.knots = knots;
    else s.knots = clamped_uniform_knots(ctrl.size(), s.degree);
    // The right count does not make the knot values usable, so a probe with all-zero points of the
    // same count is tested. Its points are placeholders; degree, weights and knots are the real
    // ones.
    SplinePiece probe{s.degree, std::vector<Vec2>(ctrl.size()), s.weights, s.knots};
    if (!probe.valid()) s.knots = clamped_uniform_knots(ctrl.size(), s.degree);
    return s;
  }
  // Reached only with fewer than two control points, so stored control points win over fit points
  // when both exist. The degree passed on is the requested one, not lowered.
  if (fit.size() >= 2) return interpolate_fit_points(fit, p, t0, t1);
  return std::nullopt;
}

void lwpolyline_path(const Entity& e, const LwPolylineData& d, const Matrix44& m, Path& out) {
  if (d.vertices.empty()) return;
  const Affine2 a = plane_map(m, e.extrusion, d.elevation);
  Path local;
  local.move_to({d.vertices[0].x, d.vertices[0].y});
  const std::size_t n = d.vertices.size();
  // A closed polyline has one segment more than an open one: 4 vertices give 4 segments, the last
  // running from vertex 3 back to 0 through the modulo. A single vertex gives none. The early
  // return on an empty list keeps n - 1 from wrapping round.
  const std::size_t segs = d.closed() && n > 1 ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    const auto& v0 = d.vertices[i];
    const auto& v1 = d.vertices[(i + 1) % n];
    add_bulge_segment(local, {v0.x, v0.y}, {v1.x, v1.y}, v0.bulge, kBulgeStraight);
  }
  // A closed polyline of two vertices already has its segments there and back, but its sub-path is
  // not marked closed.
  if (d.closed() && n > 2) local.close();
  // Bulges describe circular arcs only in the entity's own plane, so the arcs are made first and
  // mapped afterwards. Mapping the vertices first would give wrong arcs under an uneven scale.
  transform_path(local, a);
  out = std::move(local);
}

void polyline_path(const Entity& e, const PolylineData& d, const Matrix44& m, Path& out) {
  if (d.is_polyface()) {
    // Vertex records (64 | 128) first, then face records (128 only) that index them from 1.
    std::vector<Vec3> verts;
    // Skips only the face records, keeping the locations in stored order, because the face indices
    // count positions in this list.
    for (const auto& v : d.vertices)
      if ((v.flags & 128) && (v.flags & 64)) verts.push_back(v.location);
      else if (!(v.flags & 128)) verts.push_back(v.location);
    for (const auto& f : d.vertices) {
      if (!((f.flags & 128) && !(f.flags & 64))) continue;
      int count = 0;
      std::array<int, 4> idx{};
      // Zero marks an unused slot, and packing the rest lets the edge loop wrap at the real corner
      // count. Indices {1, -2, 3, 0} give a triangle that draws 1 to 2, hides 2 to 3 and draws 3
      // to 1.
      for (int k = 0; k < 4; ++k)
        if (f.face_indices[k] != 0) idx[count++] = f.face_indices[k];
      for (int k = 0; k < count; ++k) {
        int a = idx[k], b = idx[(k + 1) % count];
        if (a < 0) continue;  // a negative index hides the edge that starts at it
        // The sign only tells visibility, so it is dropped before the index is made zero-based.
        // The end index b may be negative too without hiding this edge.
        std::size_t ia = static_cast<std::size_t>(std::abs(a)) - 1, ib = static_cast<std::size_t>(std::abs(b)) - 1;
        if (ia >= verts.size() || ib >= verts.size() || ia == ib) continue;
        // Each visible edge becomes a sub-path of its own, since hidden edges can break the
        // outline anywhere. An edge shared by two faces comes out twice if both show it.
        out.move_to(world_xy(m, verts[ia]));
        out.line_to(world_xy(m, verts[ib]));
      }
    }
    return;
  }
  if (d.is_mesh()) {
    std::vector<Vec3> verts;
    for (const auto& v : d.vertices) verts.push_back(v.location);
    const int M = d.m_count, N = d.n_count;
    // Checked before at() indexes the list. The product is formed in size_t so large counts do not
    // overflow int; surplus vertices are ignored.
    if (M <= 0 || N <= 0 || static_cast<std::size_t>(M) * N > verts.size()) return;
    const bool closed_m = d.flags & 1, closed_n = d.flags & 32;
    // Vertices are stored row by row with N per row: with N = 4, vertex (2, 1) is at index 9.
    auto at = [&](int i, int j) { return world_xy(m, verts[static_cast<std::size_t>(i) * N + j]); };
    for (int i = 0; i < M; ++i) {  // rows along N
      out.move_to(at(i, 0));
      for (int j = 1; j < N; ++j) out.line_to(at(i, j));
      if (closed_n && N > 2) out.close();
    }
    for (int j = 0; j < N; ++j) {  // columns along M
      out.move_to(at(0, j));
      for (int i = 1; i < M; ++i) out.line_to(at(i, j));
      if (closed_m && M > 2) out.close();
    }
    return;
  }
  // Spline-fit polylines also store their control frame (flag 16); the drawn curve is the rest.
  std::vector<const PolylineVertex*> vs;
  for (const auto& v : d.vertices)
    if (!(v.flags & 16)) vs.push_back(&v);
  if (vs.empty()) return;
  const std::size_t n = vs.size();
  if (d.is_3d()) {
    // Vertices of a 3D polyline keep their own z and go through the full matrix; extrusion,
    // elevation and bulges play no part.
    out.move_to(world_xy(m, vs[0]->location));
    for (std::size_t i = 1; i < n; ++i) out.line_to(world_xy(m, vs[i]->location));
    if (d.closed() && n > 2) out.close();
    return;
  }
  // A 2D polyline lies at the single height d.elevation, so the z of its vertices is not used.
  const Affine2 a = plane_map(m, e.extrusion, d.elevation);
  Path local;
  local.move_to(xy(vs[0]->location));
  const std::size_t segs = d.closed() && n > 1 ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i)
    add_bulge_segment(local, xy(vs[i]->location), xy(vs[(i + 1) % n]->location), vs[i]->bulge, kBulgeStraight);
  if (d.closed() && n > 2) local.close();
  transform_path(local, a);
  out = std::move(local);
}

void corners_path(const Entity& e, const CornersData& c, const Matrix44& m, Path& out) {
  auto pts = corner_world_points(e, m);
  if (pts.empty()) return;
  out.move_to(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) out.line_to(pts[i]);
  out.close();
  (void)c;
}

// Chains the edges of a loop in stored order into one sub-path, still in the hatch plane. Edges
// are not reordered or reversed; an edge that cannot be used is skipped and the next go_to bridges
// the hole with a line.
void add_edge_loop(const HatchBoundaryPath& loop, Path& local) {
  bool started = false;
  // Must run before a piece is added: the first call opens the sub-path, and later ones compare
  // the current end exactly with p. That end is the sub-path's start while it has no pieces.
  auto go_to = [&](Vec2 p) {
    if (!started) {
      local.move_to(p);
      started = true;
    } else if (!(local.subpaths.back().pieces.empty() ? local.subpaths.back().start == p
                                                       : piece_end(local.subpaths.back().pieces.back()) == p)) {
      local.line_to(p);  // bridge a gap between edges that do not quite meet
    }
  };
  for (const auto& edge : loop.edges) {
    if (auto* l = std::get_if<HatchLineEdge>(&edge.data)) {
      go_to(l->start);
      local.line_to(l->end);
    } else if (auto* a = std::get_if<HatchArcEdge>(&edge.data)) {
      // Written as a negated test so that a NaN radius is rejected along with zero and negative
      // ones.
      if (!(a->radius > 0)) continue;
      // A clockwise edge stores the angles of its mirror image: mirroring v turns the
      // counter-clockwise parameter run into the clockwise arc itself.
      double sweep = ccw_sweep_deg(a->start_angle, a->end_angle);
      // Example: radius 1, angles 0 to 90. Counter-clockwise the arc runs from (1, 0) to (0, 1);
      // clockwise, with v negated, from (1, 0) to (0, -1), with the same parameter range.
      Vec2 v = a->ccw ? Vec2{0, a->radius} : Vec2{0, -a->radius};
      ArcPiece arc{a->center, {a->radius, 0}, v, deg2rad(a->start_angle), deg2rad(a->start_angle + sweep)};
      go_to(arc.start());
      local.arc(arc);
    } else if (auto* el = std::get_if<HatchEllipseEdge>(&edge.data)) {
      // The major axis turned 90 degrees counter-clockwise and scaled by the ratio: (2, 0) with
      // ratio 0.5 gives (0, 1). Negating it for a clockwise edge does the same mirroring as for
      // arcs.
      Vec2 minor{-el->major_axis.y * el->ratio, el->major_axis.x * el->ratio};
      if (!el->ccw) minor = minor * -1.0;
      double sweep = ccw_sweep_deg(el->start_angle, el->end_angle);
      ArcPiece arc{el->center, el->major_axis, minor, deg2rad(el->start_angle),
                   deg2rad(el->start_angle + sweep)};
      go_to(arc.start());
      local.arc(arc);
    } else if (auto* s = std::get_if<HatchSplineEdge>(&edge.data)) {
      std::vector<Vec3> ctrl, fit;
      // The 2D points are lifted to z = 0 only to share spline_from. The identity matrix given to
      // to_piece keeps the result in the hatch plane, because hatch_loop_path applies the real map
      // to the whole loop later.
      for (auto c : s->control_points) ctrl.push_back({c.x, c.y, 0});
      for (auto f : s->fit_points) fit.push_back({f.x, f.y, 0});
      auto t0 = s->start_tangent ? std::optional<Vec3>(Vec3{s->start_tangent->x, s->start_tangent->y, 0}) : std::nullopt;
      auto t1 = s->end_tangent ? std::optional<Vec3>(Vec3{s->end_tangent->x, s->end_tangent->y, 0}) : std::nullopt;
      auto sp = spline_from(s->degree, ctrl, s->rational ? s->weights : std::vector<double>{}, s->knots, fit, t0, t1);
      if (!sp) continue;
      SplinePiece piece = to_piece(*sp, Matrix44{});
      go_to(piece.start());
      local.spline(std::move(piece));
    }
  }
  // Without a usable edge no sub-path was opened, so there is nothing to close and the loop adds
  // nothing to the output.
  if (started) local.close();
}

}  // namespace

void hatch_loop_path(const HatchBoundaryPath& loop, double elevation, Vec3 extrusion, const Matrix44& m,
                     Path& out) {
  Path local;
  if (loop.is_polyline()) {
    const auto& v = loop.vertices;
    if (v.empty()) return;
    local.move_to({v[0].x, v[0].y});
    const std::size_t n = v.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
      add_bulge_segment(local, {v[i].x, v[i].y}, {v[i + 1].x, v[i + 1].y}, v[i].bulge, kBulgeStraight);
    // Hatch loops are areas: always closed, with the last vertex's bulge on the closing piece.
    if (n > 1) add_bulge_segment(local, {v[n - 1].x, v[n - 1].y}, {v[0].x, v[0].y}, v[n - 1].bulge, kBulgeStraight);
    local.close();
  } else {
    add_edge_loop(loop, local);
  }
  // Both loop forms are still in the hatch plane here, so one map serves them; it must come before
  // the sub-paths are moved out.
  transform_path(local, plane_map(m, extrusion, elevation));
  for (auto& sp : local.subpaths) out.subpaths.push_back(std::move(sp));
}

void hatch_boundary_path(const HatchData& h, Vec3 extrusion, const Matrix44& m, Path& out) {
  for (const auto& loop : h.paths) hatch_loop_path(loop, h.elevation, extrusion, m, out);
}

// Points come back in vertex order, one for each vertex, so an index here is also an index into
// the stored vertices. Other entity kinds give an empty list.
std::vector<Vec2> lwpolyline_world_points(const Entity& e, const Matrix44& m) {
  std::vector<Vec2> pts;
  const auto* d = e.as<LwPolylineData>();
  if (!d) return pts;
  const Affine2 a = plane_map(m, e.extrusion, d->elevation);
  pts.reserve(d->vertices.size());
  for (const auto& v : d->vertices) pts.push_back(a.apply({v.x, v.y}));
  return pts;
}

std::vector<Vec2> corner_world_points(const Entity& e, const Matrix44& m) {
  const auto* c = e.as<CornersData>();
  if (!c) return {};
  std::array<Vec3, 4> k = c->corners;
  // Repeating the third corner lets callers handle a triangle as four points; its outline then
  // holds one edge of zero length. A count of 0 leaves the four stored corners as they are.
  if (c->corner_count > 0 && c->corner_count < 4) k[3] = k[2];
  std::vector<Vec2> pts;
  // 3DFACE corners are world coordinates, each with its own z, so the extrusion is not applied.
  if (e.kind == EntityKind::Face3d) {
    for (const auto& p : k) pts.push_back(world_xy(m, p));
  } else {
    // SOLID and TRACE corners lie in their OCS plane at the first corner's height.
    Affine2 a = plane_map(m, e.extrusion, k[0].z);
    for (const auto& p : k) pts.push_back(a.apply(xy(p)));
  }
  return pts;
}

bool entity_path(const Entity& e, const Matrix44& m, Path& out) {
  out.subpaths.clear();
  switch (e.kind) {
    case EntityKind::Line: {
      const auto* d = e.as<LineData>();
      if (!d || !finite(d->start) || !finite(d->end)) return false;
      out.move_to(world_xy(m, d->start));
      out.line_to(world_xy(m, d->end));
      break;
    }
    case EntityKind::Point: {
      const auto* d = e.as<PointData>();
      if (!d || !finite(d->location)) return false;
      // A start without pieces: flatten_path passes on only lists of two or more points, so a
      // point never reaches its sink.
      out.move_to(world_xy(m, d->location));
      break;
    }
    case EntityKind::Circle:
    case EntityKind::Arc: {
      Vec3 c;
      // These defaults describe a full circle; only an arc replaces the start angle and the sweep.
      double r = 0, a0 = 0, sweep = kTwoPi;
      if (const auto* d = e.as<CircleData>()) {
        c = d->center;
        r = d->radius;
      } else if (const auto* d2 = e.as<ArcData>()) {
        c = d2->center;
        r = d2->radius;
        a0 = deg2rad(d2->start_angle);
        sweep = deg2rad(ccw_sweep_deg(d2->start_angle, d2->end_angle));
      } else {
        return false;
      }
      if (!(r > 0) || !std::isfinite(r) || !finite(c)) return false;
      ArcPiece arc = circular_arc(xy(c), r, a0, sweep);
      out.move_to(arc.start());
      out.arc(arc);
      // Only a circle is closed. An arc with equal angles also sweeps a full turn but stays an
      // open sub-path.
      if (e.kind == EntityKind::Circle) out.close();
      // The arc was built from the centre's x and y alone; the centre's z enters here as the
      // height of the OCS plane.
      transform_path(out, plane_map(m, e.extrusion, c.z));
      break;
    }
    case EntityKind::Ellipse: {
      const auto* d = e.as<EllipseData>();
      if (!d || !finite(d->center) || !finite(d->major_axis) || !std::isfinite(d->ratio)) return false;
      // An ellipse stores its centre and major axis in world coordinates, so plane_map is not used
      // and the extrusion only gives the side the minor axis lies on. With normal (0, 0, 1), major
      // axis (2, 0, 0) and ratio 0.5 the minor axis is (0, 1, 0).
      Vec3 n = normalized(e.extrusion);
      if (n == Vec3{}) n = {0, 0, 1};
      Vec3 minor = cross(n, d->major_axis) * d->ratio;
      // The axes are directions and must not pick up the translation of m, so only the centre goes
      // through apply. Dropping z afterwards is again an affine step, so the arc stays exact even
      // when tilted.
      Vec3 c = m.apply(d->center), u = m.apply_vector(d->major_axis), v = m.apply_vector(minor);
      if (!(length(d->major_axis) > 0)) return false;
      double sweep = ccw_sweep_rad(d->start_param, d->end_param);
      ArcPiece arc{xy(c), xy(u), xy(v), d->start_param, d->start_param + sweep};
      out.move_to(arc.start());
      out.arc(arc);
      if (std::abs(sweep - kTwoPi) < 1e-12) out.close();
      break;
    }
    case EntityKind::LwPolyline:
      if (const auto* d = e.as<LwPolylineData>()) lwpolyline_path(e, *d, m, out);
      break;
    case EntityKind::Polyline:
      if (const auto* d = e.as<PolylineData>()) polyline_path(e, *d, m, out);
      break;
    case EntityKind::Spline: {
      const auto* d = e.as<SplineData>();
      if (!d) return false;
      auto s = spline_from(d->degree, d->control_points, d->weights, d->knots, d->fit_points, d->start_tangent,
                           d->end_tangent);
      if (!s) return false;
      SplinePiece piece = to_piece(*s, m);
      out.move_to(piece.start());
      out.spline(std::move(piece));
      break;
    }
    case EntityKind::Solid:
    case EntityKind::Trace:
    case EntityKind::Face3d:
      if (const auto* d = e.as<CornersData>()) corners_path(e, *d, m, out);
      break;
    case EntityKind::Hatch:
      if (const auto* d = e.as<HatchData>()) hatch_boundary_path(*d, e.extrusion, m, out);
      break;
    case EntityKind::Viewport: {
      const auto* d = e.as<ViewportData>();
      if (!d || !(d->width > 0) || !(d->height > 0)) return false;
      double hw = d->width / 2, hh = d->height / 2;
      // The frame runs counter-clockwise from the lower left: width 10 and height 6 around (0, 0)
      // give (-5, -3) to (5, 3).
      Vec3 c = d->center;
      out.move_to(world_xy(m, {c.x - hw, c.y - hh, c.z}));
      out.line_to(world_xy(m, {c.x + hw, c.y - hh, c.z}));
      out.line_to(world_xy(m, {c.x + hw, c.y + hh, c.z}));
      out.line_to(world_xy(m, {c.x - hw, c.y + hh, c.z}));
      out.close();
      break;
    }
    case EntityKind::Image:
    case EntityKind::Wipeout: {
      const auto* d = e.as<ImageData>();
      if (!d) return false;
      // Clip coordinates are pixels counted from the image's top-left corner with y pointing
      // down; the image spans (-0.5, -0.5) .. (w - 0.5, h - 0.5). The v vector points up the
      // image, so a pixel row is measured from the bottom edge: py maps to h - 0.5 - py. A
      // wipeout is a one-by-one image whatever size it stores.
      const bool wipeout = e.kind == EntityKind::Wipeout;
      const double w = wipeout ? 1.0 : d->size.x;
      const double h = wipeout ? 1.0 : d->size.y;
      std::vector<Vec2> px;
      if (d->clipping && d->clip_vertices.size() >= 3) {
        px = d->clip_vertices;
      } else if (d->clipping && d->clip_vertices.size() == 2) {
        // Two clip vertices are opposite corners of a rectangle, so the other two are made by
        // mixing their coordinates.
        const Vec2 a = d->clip_vertices[0], b = d->clip_vertices[1];
        px = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
      } else {
        // The whole image, counter-clockwise from its bottom-left corner.
        px = {{-0.5, h - 0.5}, {w - 0.5, h - 0.5}, {w - 0.5, -0.5}, {-0.5, -0.5}};
      }
      bool first = true;
      for (auto p : px) {
        // The half pixel moves from pixel centres to image edges. With h = 100, y = -0.5 gives 100
        // steps of v_vector, the top edge, and y = 99.5 gives 0, the edge through the insertion
        // point.
        Vec3 wp = d->insert + d->u_vector * (p.x + 0.5) + d->v_vector * (h - 0.5 - p.y);
        if (first) out.move_to(world_xy(m, wp));
        else out.line_to(world_xy(m, wp));
        first = false;
      }
      out.close();
      break;
    }
    default:
      return false;
  }
  return !out.empty();
}

std::vector<Vec2> flatten_entity_fallback(const Entity& e, const Matrix44& m, double d) {
  // A NaN or infinite distance becomes 0 and then the floor 1e-6, so the flattening gets a
  // positive, finite value.
  double dist = std::max(std::isfinite(d) ? d : 0.0, 1e-6);
  if (e.kind == EntityKind::Spline) dist = std::max(dist, kSplineFallbackDistance);
  else if (e.kind == EntityKind::Ellipse) dist = std::max(dist, kEllipseFallbackDistance);
  else return {};
  Path p;
  if (entity_path(e, m, p)) {
    // Splines and ellipses make a single sub-path, so the first list is the whole curve. The list
    // is empty when the curve shrinks to one point, and the code below then takes over.
    auto lists = flatten_path_to_lists(p, dist);
    if (!lists.empty()) return lists.front();
  }
  // A spline whose knots or fit points cannot make a curve still has a shape: its points.
  std::vector<Vec2> pts;
  if (const auto* s = e.as<SplineData>()) {
    // The same preference as in spline_from: control points when there are at least two, else fit
    // points. An ellipse holds no spline data and returns an empty list.
    const auto& src = s->control_points.size() >= 2 ? s->control_points : s->fit_points;
    for (const auto& c : src) pts.push_back(world_xy(m, c));
  }
  return pts;
}

}  // namespace velkora::dxf
