/*
 * Evaluates arcs and splines, builds paths piece by piece and maps them by an affine matrix. The
 * building calls append to the last sub-path, so the order of calls is the drawing order. A line
 * keeps just its end and starts wherever the piece before it stopped, while arcs and splines carry
 * their own start. A polyline segment comes in through add_bulge_segment, which asks bulge_arc for
 * an arc and falls back to a line when there is none.
 */
#include "cad_engine/dxf/geom_path.h"

#include <algorithm>
#include <cmath>

namespace velkora::dxf {

Vec2 ArcPiece::point_at(double t) const {
  double c = std::cos(t), s = std::sin(t);
  return {center.x + u.x * c + v.x * s, center.y + u.y * c + v.y * s};
}

// point_at indexes knots, control points and weights without checks, so this has to hold first. A
// cubic with 4 control points needs 4 + 3 + 1 = 8 knots.
bool SplinePiece::valid() const {
  if (degree < 1 || control.size() < static_cast<std::size_t>(degree) + 1) return false;
  if (knots.size() != control.size() + static_cast<std::size_t>(degree) + 1) return false;
  if (!weights.empty() && weights.size() != control.size()) return false;
  for (std::size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) return false;  // also rejects NaN
  return knots[static_cast<std::size_t>(degree)] < knots[control.size()];
}

Vec2 SplinePiece::point_at(double u) const {
  const std::size_t p = static_cast<std::size_t>(degree);
  const std::size_t n = control.size();
  u = std::clamp(u, knots[p], knots[n]);
  // Span k with knots[k] <= u < knots[k+1], kept inside [p, n-1] so the right end uses the last span.
  std::size_t k = static_cast<std::size_t>(std::upper_bound(knots.begin() + p, knots.begin() + n, u) -
                                           knots.begin()) - 1;
  k = std::clamp(k, p, n - 1);
  // de Boor in homogeneous coordinates.
  std::vector<double> hx(p + 1), hy(p + 1), hw(p + 1);
  // Span k is shaped by the p + 1 control points k - p to k; multiplying by the weight lets x, y
  // and w be blended linearly.
  for (std::size_t j = 0; j <= p; ++j) {
    std::size_t i = k - p + j;
    double w = weights.empty() ? 1.0 : weights[i];
    hx[j] = control[i].x * w;
    hy[j] = control[i].y * w;
    hw[j] = w;
  }
  for (std::size_t r = 1; r <= p; ++r) {
    // Running j downwards keeps slot j - 1 at the previous round's value until it has been used.
    for (std::size_t j = p; j >= r; --j) {
      std::size_t i = k - p + j;
      double den = knots[i + p + 1 - r] - knots[i];
      double a = den > 0 ? (u - knots[i]) / den : 0.0;
      hx[j] = (1 - a) * hx[j - 1] + a * hx[j];
      hy[j] = (1 - a) * hy[j - 1] + a * hy[j];
      hw[j] = (1 - a) * hw[j - 1] + a * hw[j];
    }
  }
  double w = hw[p];
  if (w == 0) w = 1e-300;
  return {hx[p] / w, hy[p] / w};
}

SubPath& Path::move_to(Vec2 p) {
  subpaths.push_back(SubPath{p, {}, false});
  return subpaths.back();
}

static SubPath& current(Path& path) {
  if (path.subpaths.empty()) path.move_to({});
  return path.subpaths.back();
}

void Path::line_to(Vec2 p) { current(*this).pieces.emplace_back(LinePiece{p}); }
void Path::arc(const ArcPiece& a) { current(*this).pieces.emplace_back(a); }
void Path::spline(SplinePiece s) { current(*this).pieces.emplace_back(std::move(s)); }
// A piece added after this still goes to the same, now closed, sub-path until move_to starts
// another.
void Path::close() { current(*this).closed = true; }

Vec2 piece_end(const PathPiece& p) {
  if (auto* l = std::get_if<LinePiece>(&p)) return l->end;
  if (auto* a = std::get_if<ArcPiece>(&p)) return a->end();
  const auto& s = std::get<SplinePiece>(p);
  return s.valid() ? s.end() : (s.control.empty() ? Vec2{} : s.control.back());
}

void transform_path(Path& path, const Affine2& m) {
  if (m.is_identity()) return;
  for (auto& sp : path.subpaths) {
    sp.start = m.apply(sp.start);
    for (auto& piece : sp.pieces) {
      if (auto* l = std::get_if<LinePiece>(&piece)) {
        l->end = m.apply(l->end);
      } else if (auto* a = std::get_if<ArcPiece>(&piece)) {
        a->center = m.apply(a->center);
        // The centre already carries the shift, so the axes are mapped as vectors. t0 and t1 stay:
        // a mirrored pair of axes turns the sweep round by itself.
        a->u = m.apply_vector(a->u);
        a->v = m.apply_vector(a->v);
      } else {
        for (auto& c : std::get<SplinePiece>(piece).control) c = m.apply(c);
      }
    }
  }
}

ArcPiece circular_arc(Vec2 center, double radius, double start_angle, double sweep) {
  return ArcPiece{center, {radius, 0.0}, {0.0, radius}, start_angle, start_angle + sweep};
}

// Example: (0, 0) to (2, 0) with bulge 1 gives a sweep of pi, radius 1 and centre (1, 0), a half
// circle that runs below the chord through (1, -1).
bool bulge_arc(Vec2 p0, Vec2 p1, double bulge, ArcPiece& out) {
  Vec2 chord = p1 - p0;
  double c = length(chord);
  if (!(c > 0) || !std::isfinite(bulge) || bulge == 0) return false;
  // sweep = 4 atan(b); the centre lies on the chord's perpendicular bisector at the signed
  // distance (c/2) * cot(sweep/2) to the left of the chord.
  double sweep = 4.0 * std::atan(bulge);
  double half = sweep / 2.0;
  double radius = c / (2.0 * std::sin(std::abs(half)));
  Vec2 mid = (p0 + p1) * 0.5;
  Vec2 perp{-chord.y / c, chord.x / c};  // left of the chord
  double off = (c / 2.0) / std::tan(half);  // signed: positive bulge puts the centre on the left
  Vec2 center = mid + perp * off;
  double a0 = std::atan2(p0.y - center.y, p0.x - center.x);
  out = circular_arc(center, radius, a0, sweep);
  // out is written before this test, so its contents mean nothing when the result is false.
  return std::isfinite(radius) && std::isfinite(center.x) && std::isfinite(center.y);
}

void add_bulge_segment(Path& path, Vec2 p0, Vec2 p1, double bulge, double straight_eps) {
  ArcPiece a;
  if (std::abs(bulge) > straight_eps && bulge_arc(p0, p1, bulge, a)) {
    path.arc(a);
    return;
  }
  path.line_to(p1);
}

}  // namespace velkora::dxf
