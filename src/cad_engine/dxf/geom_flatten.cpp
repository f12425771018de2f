#include "cad_engine/dxf/geom_flatten.h"

#include "platform/text_forms.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velkora::dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxArcStep = kPi / 4.0;  // at least one chord per 45 degrees

void push_point(std::vector<Vec2>& out, Vec2 p) {
  if (!out.empty() && out.back() == p) return;
  out.push_back(p);
}

// Largest singular value of the 2x2 matrix with columns u and v: how far the map stretches the
// unit circle at most.
double max_stretch(Vec2 u, Vec2 v) {
  double uu = dot(u, u), vv = dot(v, v), uv = dot(u, v);
  double mean = (uu + vv) / 2.0;
  double diff = (uu - vv) / 2.0;
  return std::sqrt(mean + std::sqrt(diff * diff + uv * uv));
}

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a;
  double len2 = dot(ab, ab);
  double t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
  return length(p - (a + ab * t));
}

// A Bézier segment in homogeneous coordinates (x*w, y*w, w).
struct HPoint {
  double x, y, w;
};

HPoint lerp(const HPoint& a, const HPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t};
}

Vec2 project(const HPoint& h) { return {h.x / h.w, h.y / h.w}; }

// Splits the Bézier segment `c` at t = 1/2 into its two halves (de Casteljau).
void split_half(const std::vector<HPoint>& c, std::vector<HPoint>& left, std::vector<HPoint>& right) {
  const std::size_t n = c.size();
  std::vector<HPoint> tmp(c);
  left.resize(n);
  right.resize(n);
  left[0] = tmp[0];
  right[n - 1] = tmp[n - 1];
  for (std::size_t r = 1; r < n; ++r) {
    for (std::size_t i = 0; i + r < n; ++i) tmp[i] = lerp(tmp[i], tmp[i + 1], 0.5);
    left[r] = tmp[0];
    right[n - 1 - r] = tmp[n - 1 - r];
  }
}

// With positive weights a rational Bézier segment lies in the convex hull of its projected
// control points, and the distance to a segment is convex, so the largest control-point distance
// from the chord bounds the curve's distance from it.
bool flat_enough(const std::vector<HPoint>& c, double d) {
  Vec2 a = project(c.front()), b = project(c.back());
  for (std::size_t i = 1; i + 1 < c.size(); ++i)
    if (distance_to_segment(project(c[i]), a, b) > d) return false;
  return true;
}

void flatten_bezier(const std::vector<HPoint>& c, double d, int depth_left, std::vector<Vec2>& out) {
  if (depth_left <= 0 || flat_enough(c, d)) {
    push_point(out, project(c.back()));
    return;
  }
  std::vector<HPoint> l, r;
  split_half(c, l, r);
  flatten_bezier(l, d, depth_left - 1, out);
  flatten_bezier(r, d, depth_left - 1, out);
}

// Raises every knot of the domain [U[p], U[count]] to multiplicity p by Boehm insertion and
// returns the Bézier segments (p + 1 homogeneous points each) of the spans in order.
std::vector<std::vector<HPoint>> insert_to_bezier(std::vector<HPoint> P, std::vector<double> U, std::size_t p) {
  const double a = U[p], b = U[P.size()];
  std::vector<double> values;
  for (std::size_t i = p; i <= P.size(); ++i)
    if (values.empty() || U[i] > values.back()) values.push_back(U[i]);
  for (double u : values) {
    for (;;) {
      std::size_t mult = static_cast<std::size_t>(std::count(U.begin(), U.end(), u));
      if (mult >= p) break;
      // Span k: the last index with U[k] <= u and a larger knot after it.
      auto it = std::upper_bound(U.begin(), U.end(), u);
      if (it == U.end()) break;
      std::size_t k = static_cast<std::size_t>(it - U.begin()) - 1;
      if (k < p) break;
      std::vector<HPoint> Q(P.size() + 1);
      for (std::size_t i = 0; i <= k - p; ++i) Q[i] = P[i];
      // Only P[k-p+1 .. k-mult] change: knots already equal to u give a zero blend, and
      // stopping there keeps P[i] in range when u is the domain's last knot.
      for (std::size_t i = k - p + 1; i + mult <= k; ++i) {
        double den = U[i + p] - U[i];
        double al = den > 0 ? (u - U[i]) / den : 0.0;
        Q[i] = lerp(P[i - 1], P[i], al);
      }
      for (std::size_t i = k - mult + 1; i < Q.size(); ++i) Q[i] = P[i - 1];
      P.swap(Q);
      U.insert(U.begin() + static_cast<std::ptrdiff_t>(k) + 1, u);
    }
  }
  std::vector<std::vector<HPoint>> segs;
  // After insertion, the span [U[k], U[k+1]] inside the domain has Bézier points P[k-p .. k].
  for (std::size_t k = p; k + 1 < U.size() && k < P.size(); ++k) {
    if (!(U[k] < U[k + 1]) || U[k] < a || U[k + 1] > b) continue;
    segs.emplace_back(P.begin() + static_cast<std::ptrdiff_t>(k - p), P.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  }
  return segs;
}

// The Bézier segments of a B-spline, one per non-empty knot span. Each span is converted on its
// own (its p + 1 control points and 2p + 2 knots), so the work grows linearly with the control
// count instead of with its square.
std::vector<std::vector<HPoint>> bezier_segments(const SplinePiece& s) {
  const std::size_t p = static_cast<std::size_t>(s.degree);
  const std::size_t n = s.control.size();
  std::vector<std::vector<HPoint>> segs;
  std::vector<HPoint> local(p + 1);
  std::vector<double> local_knots(2 * p + 2);
  for (std::size_t k = p; k < n; ++k) {
    if (!(s.knots[k] < s.knots[k + 1])) continue;
    for (std::size_t j = 0; j <= p; ++j) {
      std::size_t i = k - p + j;
      double w = s.weights.empty() ? 1.0 : s.weights[i];
      local[j] = {s.control[i].x * w, s.control[i].y * w, w};
    }
    for (std::size_t j = 0; j < 2 * p + 2; ++j) local_knots[j] = s.knots[k - p + j];
    auto one = insert_to_bezier(local, local_knots, p);
    for (auto& seg : one) segs.push_back(std::move(seg));
  }
  return segs;
}

}  // namespace

ChordDistance sanitize_chord_distance(double d) {
  if (std::isfinite(d) && d > 0) return {d, false};
  return {kMinChordDistance, true};
}

std::string chord_distance_warning(double given) {
  return "flatten distance " + platform::format_shortest(given) + " is not usable; " +
         platform::format_shortest(kMinChordDistance) + " used";
}

double chord_distance_for_unit(double configured, std::optional<double> metres_per_unit) {
  if (!metres_per_unit || !std::isfinite(*metres_per_unit) || *metres_per_unit <= 0.0) return configured;
  if (!std::isfinite(configured) || configured <= 0.0) return configured;
  // Compared in metres with a hair of room, so that 0.28 in centimetres (0.0028 m, give or take
  // the rounding of 0.28 x 0.01) counts as within the limit and keeps its exact value.
  if (configured * *metres_per_unit <= kMaxChordMetres * (1.0 + 1e-9)) return configured;
  return kMaxChordMetres / *metres_per_unit;
}

void flatten_arc(const ArcPiece& arc, double d, std::vector<Vec2>& out, FlattenReport* report) {
  const double sweep = arc.t1 - arc.t0;
  if (!std::isfinite(sweep)) return;
  const double stretch = max_stretch(arc.u, arc.v);
  double step = kMaxArcStep;
  if (stretch > 0 && d < stretch) {
    // The chord of a parameter step h on the unit circle has sagitta 1 - cos(h/2); the affine
    // image of that gap is at most `stretch` times as long.
    step = std::min(step, 2.0 * std::acos(1.0 - d / stretch));
  }
  double needed = std::ceil(std::abs(sweep) / step);
  std::size_t n = needed < 1 ? 1 : static_cast<std::size_t>(std::min(needed, 1e9));
  if (n > kMaxPointsPerCurve) {
    n = kMaxPointsPerCurve;
    if (report) ++report->capped_curves;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    double t = (i == n) ? arc.t1 : arc.t0 + sweep * (static_cast<double>(i) / static_cast<double>(n));
    push_point(out, arc.point_at(t));
  }
}

void flatten_spline(const SplinePiece& s, double d, std::vector<Vec2>& out, FlattenReport* report) {
  if (!s.valid()) {
    // Without a usable knot vector the control polygon is the best shape there is.
    for (const auto& c : s.control) push_point(out, c);
    return;
  }
  bool positive = std::all_of(s.weights.begin(), s.weights.end(), [](double w) { return w > 0; });
  auto segs = positive ? bezier_segments(s) : std::vector<std::vector<HPoint>>{};
  if (!positive || segs.empty()) {
    // Non-positive weights break the convex-hull bound: sample evenly instead.
    const double a = s.knots[static_cast<std::size_t>(s.degree)], b = s.knots[s.control.size()];
    std::size_t n = std::min<std::size_t>(kMaxPointsPerCurve, 64 * s.control.size());
    for (std::size_t i = 1; i <= n; ++i) push_point(out, s.point_at(a + (b - a) * double(i) / double(n)));
    return;
  }
  // Split the point budget over the segments: depth k gives at most 2^k chords per segment.
  std::size_t per_seg = std::max<std::size_t>(1, kMaxPointsPerCurve / segs.size());
  int depth = 0;
  while (depth < 30 && (std::size_t{1} << (depth + 1)) <= per_seg) ++depth;
  const std::size_t before = out.size();
  for (const auto& seg : segs) flatten_bezier(seg, d, depth, out);
  if (report && out.size() - before >= per_seg * segs.size()) ++report->capped_curves;
}

void flatten_subpath(const SubPath& sp, double d, std::vector<Vec2>& out, FlattenReport* report) {
  out.clear();
  out.push_back(sp.start);
  for (const auto& piece : sp.pieces) {
    if (auto* l = std::get_if<LinePiece>(&piece)) {
      push_point(out, l->end);
    } else if (auto* a = std::get_if<ArcPiece>(&piece)) {
      // Begin the arc where the path is; its own start may differ by rounding.
      flatten_arc(*a, d, out, report);
    } else {
      flatten_spline(std::get<SplinePiece>(piece), d, out, report);
    }
  }
  if (sp.closed && out.size() > 1 && !(out.back() == out.front())) {
    // A closing point within rounding of the start is snapped to it rather than doubled.
    Vec2 gap = out.back() - out.front();
    if (std::abs(gap.x) <= 1e-9 * (1 + std::abs(out.front().x)) &&
        std::abs(gap.y) <= 1e-9 * (1 + std::abs(out.front().y)))
      out.back() = out.front();
    else
      out.push_back(out.front());
  }
  if (report) {
    ++report->subpaths;
    report->points += out.size();
  }
}

FlattenReport flatten_path(const Path& path, double d, PolylineSink& sink) {
  FlattenReport report;
  ChordDistance cd = sanitize_chord_distance(d);
  report.distance_clamped = cd.clamped;
  std::vector<Vec2> pts;
  for (const auto& sp : path.subpaths) {
    flatten_subpath(sp, cd.value, pts, &report);
    if (pts.size() >= 2) sink.polyline(pts, sp.closed);
  }
  return report;
}

std::vector<std::vector<Vec2>> flatten_path_to_lists(const Path& path, double d, FlattenReport* report) {
  struct Collect : PolylineSink {
    std::vector<std::vector<Vec2>> lists;
    void polyline(std::span<const Vec2> p, bool) override { lists.emplace_back(p.begin(), p.end()); }
  } sink;
  FlattenReport r = flatten_path(path, d, sink);
  if (report) *report = r;
  return std::move(sink.lists);
}

double max_distance_to_polyline(std::span<const Vec2> samples, std::span<const Vec2> chords) {
  double worst = 0;
  for (Vec2 p : samples) {
    double best = chords.size() == 1 ? length(p - chords[0]) : INFINITY;
    for (std::size_t i = 1; i < chords.size(); ++i)
      best = std::min(best, distance_to_segment(p, chords[i - 1], chords[i]));
    worst = std::max(worst, best);
  }
  return worst;
}

}  // namespace velkora::dxf
