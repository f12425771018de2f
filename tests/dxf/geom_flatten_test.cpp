// Chord-distance flattening of arcs, elliptic arcs, bulges and (rational) splines, measured
// against densely sampled curves; transforms and colours of the geometry kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "cad_engine/dxf/aci_colors.h"
#include "cad_engine/dxf/colors.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/geom_spline.h"

using namespace velkora::dxf;

namespace {

// Flattens curve pieces into point lists and measures how far those lists stray from the curve,
// then checks transforms and colour resolution against worked values. The curve tests pass one
// piece through flatten_one and give its points to expect_within, along with a function that runs
// over the same curve as its argument goes from 0 to 1. Tests of whole paths build the path
// themselves and look at list counts, end points and the flatten report. The tests share no state,
// so they can run in any order.
constexpr double kPi = 3.14159265358979323846;

// Hausdorff-style check in both directions: the curve (densely sampled) stays within d of the
// chords, and every chord's points stay within d of the curve.
void expect_within(const std::function<Vec2(double)>& curve, const std::vector<Vec2>& pts, double d) {
  std::vector<Vec2> dense;
  // Both ends are sampled, so this gives 20001 points. The reference has to be much finer than the
  // flattened list, or its own chord error would show up in the second check.
  const int kSamples = 20000;
  for (int i = 0; i <= kSamples; ++i) dense.push_back(curve(double(i) / kSamples));
  // The relative slack absorbs rounding when a chord uses up the whole permitted distance.
  EXPECT_LE(max_distance_to_polyline(dense, pts), d * (1 + 1e-9));
  std::vector<Vec2> mids;
  // Points inside a chord are needed because a chord can cut across the curve while both of its
  // ends lie on it. A list with fewer than two points yields no samples here, which is why several
  // callers assert the size first.
  for (std::size_t i = 1; i < pts.size(); ++i)
    for (double f : {0.25, 0.5, 0.75}) mids.push_back(pts[i - 1] + (pts[i] - pts[i - 1]) * f);
  // The dense sampling itself is a polyline; allow for its own (tiny) chord error.
  EXPECT_LE(max_distance_to_polyline(mids, dense), d * 1.01 + 1e-9);
}

// Opens a subpath at start and pushes the piece straight into it, so start should be the piece's
// own first point. Only the first list comes back, or an empty one when flattening gives nothing.
std::vector<Vec2> flatten_one(const PathPiece& piece, Vec2 start, double d, bool closed = false) {
  Path path;
  path.move_to(start);
  path.subpaths.back().pieces.push_back(piece);
  if (closed) path.close();
  auto lists = flatten_path_to_lists(path, d);
  return lists.empty() ? std::vector<Vec2>{} : lists.front();
}

}  // namespace

TEST(GeomFlatten, ArcsAndEllipsesStayWithinChordDistance) {
  struct Case {
    const char* name;
    ArcPiece arc;
    double d;
  };
  // The last argument of circular_arc is a signed sweep, not an end angle: 0.3 with pi/2 is a
  // quarter turn, and -4.0 runs clockwise. The sheared case has axis vectors that are not
  // perpendicular, as a circle gets under a skewing transform.
  const Case cases[] = {
      {"full circle r=10", circular_arc({1, 2}, 10, 0, 2 * kPi), 0.01},
      {"quarter r=1000 coarse", circular_arc({0, 0}, 1000, 0.3, kPi / 2), 0.28},
      {"clockwise arc", circular_arc({5, 5}, 3, 2.0, -4.0), 0.001},
      {"ellipse 10x2 rotated", ArcPiece{{0, 0}, {7.07, 7.07}, {-1.414, 1.414}, 0, 2 * kPi}, 0.05},
      {"sheared circle image", ArcPiece{{3, 4}, {2, 0}, {1.5, 1}, 0.5, 5.5}, 0.02},
      {"tiny arc, huge distance", circular_arc({0, 0}, 0.5, 0, kPi), 100.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pts = flatten_one(c.arc, c.arc.start(), c.d);
    ASSERT_GE(pts.size(), 2u);
    // Interpolating between the two parameters also covers the clockwise case, where the second is
    // smaller than the first.
    expect_within([&](double f) { return c.arc.point_at(c.arc.t0 + (c.arc.t1 - c.arc.t0) * f); },
                  pts, c.d);
    // At least one chord per 45 degrees of sweep, even when d is larger than the curve.
    double sweep = std::abs(c.arc.t1 - c.arc.t0);
    // A full circle needs at least 8 chords and the half circle 4, although its distance of 100 is
    // far larger than its radius. Subtracting 1e-9 before rounding up keeps a quotient such as
    // 8.0000000001 from asking for a ninth chord.
    EXPECT_GE(pts.size() - 1, static_cast<std::size_t>(std::ceil(sweep / (kPi / 4) - 1e-9)));
    EXPECT_EQ(pts.front(), c.arc.start());
  }
}

TEST(GeomFlatten, BulgesBecomeArcsThroughTheirVertices) {
  struct Case {
    Vec2 p0, p1;
    double bulge;
  };
  // The sweep is four times the arctangent of the bulge: 1.0 gives 180 degrees, 0.25 about 56 and
  // -3.0 about 286 clockwise.
  const Case cases[] = {{{0, 0}, {10, 0}, 1.0},   // half circle
                        {{0, 0}, {10, 0}, -1.0},  // the same, clockwise
                        {{2, 3}, {2, 9}, 0.25},   // shallow
                        {{0, 0}, {1, 1}, -3.0}};  // more than a half circle
  for (const auto& c : cases) {
    ArcPiece a;
    ASSERT_TRUE(bulge_arc(c.p0, c.p1, c.bulge, a));
    EXPECT_NEAR(a.start().x, c.p0.x, 1e-9);
    EXPECT_NEAR(a.start().y, c.p0.y, 1e-9);
    EXPECT_NEAR(a.end().x, c.p1.x, 1e-9);
    EXPECT_NEAR(a.end().y, c.p1.y, 1e-9);
    EXPECT_NEAR(a.t1 - a.t0, 4 * std::atan(c.bulge), 1e-12);
    // A counter-clockwise arc (b > 0) bulges to the right of the travel direction p0 -> p1.
    Vec2 mid = a.point_at((a.t0 + a.t1) / 2);
    // For the first case the arc's middle is (5, -5), so the cross product is 10 * -5 = -50. With
    // bulge -1 the middle is (5, 5) and the product +50. Multiplying by the bulge makes both
    // negative, so one comparison serves both directions.
    double side = cross(c.p1 - c.p0, mid - c.p0);
    EXPECT_LT(side * c.bulge, 0);
    auto pts = flatten_one(a, c.p0, 0.01);
    expect_within([&](double f) { return a.point_at(a.t0 + (a.t1 - a.t0) * f); }, pts, 0.01);
  }
  // A bulge below the straight limit is a line.
  Path p;
  p.move_to({0, 0});
  // As an arc, this segment would have a radius of about 1.25e9 and rise only 2.5e-9 above its
  // chord, so a line loses nothing and avoids the huge centre coordinates.
  add_bulge_segment(p, {0, 0}, {5, 0}, 1e-9);
  EXPECT_TRUE(std::holds_alternative<LinePiece>(p.subpaths[0].pieces[0]));
}

TEST(GeomFlatten, SplinesIncludingRationalStayWithinChordDistance) {
  // A quarter circle as a rational quadratic: exact circle, so the reference is analytic too.
  const double w = std::sqrt(0.5);
  // The middle weight is what puts the curve on the circle. With weight 1 its midpoint would be
  // (0.75, 0.75), about 1.06 from the origin, instead of (0.707, 0.707).
  SplinePiece quarter{2, {{1, 0}, {1, 1}, {0, 1}}, {1, w, 1}, {0, 0, 0, 1, 1, 1}};
  auto pts = flatten_one(quarter, quarter.start(), 0.001);
  for (const auto& p : pts) EXPECT_NEAR(length(p), 1.0, 1e-12);
  // The reference runs by angle and the spline by its own parameter. That does no harm, because
  // expect_within compares distances between shapes and not points at equal parameters.
  expect_within([&](double f) { return Vec2{std::cos(f * kPi / 2), std::sin(f * kPi / 2)}; }, pts, 0.001);

  struct Case {
    const char* name;
    SplinePiece s;
    double d;
  };
  // Empty weights mean a non-rational spline. The knot count is the number of control points plus
  // degree plus one, for example 5 + 3 + 1 = 9 for the clamped cubic.
  const Case cases[] = {
      {"cubic clamped", {3, {{0, 0}, {10, 20}, {20, -20}, {30, 5}, {40, 0}}, {}, {0, 0, 0, 0, 0.4, 1, 1, 1, 1}}, 0.05},
      {"cubic unclamped", {3, {{0, 0}, {5, 8}, {10, 0}, {15, 8}, {20, 0}, {25, 8}}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, 0.02},
      {"rational heavy weight", {2, {{0, 0}, {5, 10}, {10, 0}, {15, -3}}, {1, 6, 0.5, 1}, {0, 0, 0, 0.5, 1, 1, 1}}, 0.01},
      {"repeated inner knot", {3, {{0, 0}, {1, 3}, {3, 3}, {4, 0}, {6, -2}, {8, 0}}, {}, {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}}, 0.005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.s.valid());
    auto p = flatten_one(c.s, c.s.start(), c.d);
    ASSERT_GE(p.size(), 2u);
    // The curve exists only between these two knots. For the unclamped cubic that is 3 to 6, not
    // the full knot range 0 to 9; sampling outside it would compare against points that are not on
    // the curve.
    double a = c.s.knots[c.s.degree], b = c.s.knots[c.s.control.size()];
    expect_within([&](double f) { return c.s.point_at(a + (b - a) * f); }, p, c.d);
  }
}

TEST(GeomFlatten, UnusableDistancesAreClampedAndCapped) {
  Path big;
  big.move_to({1e6, 0});
  // At a distance of 0.001 a circle of this radius would need about 70,000 chords, which is what
  // drives it into the point cap.
  big.arc(circular_arc({0, 0}, 1e6, 0, 2 * kPi));
  SplinePiece s{3, {{0, 0}, {1e5, 1e5}, {2e5, -1e5}, {3e5, 0}}, {}, {0, 0, 0, 0, 1, 1, 1, 1}};
  big.move_to(s.start());
  big.spline(s);
  // Infinity falls back to the finest distance too, not to a coarse one. NaN is listed separately
  // because it fails every ordered comparison, so a plain test for d <= 0 would not catch it.
  for (double d : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    FlattenReport rep;
    auto lists = flatten_path_to_lists(big, d, &rep);
    EXPECT_TRUE(rep.distance_clamped);
    EXPECT_EQ(sanitize_chord_distance(d).value, kMinChordDistance);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_LE(lists[0].size(), kMaxPointsPerCurve + 1);
    EXPECT_LE(lists[1].size(), kMaxPointsPerCurve + 1);
    EXPECT_GE(rep.capped_curves, 1u);
  }
  EXPECT_FALSE(sanitize_chord_distance(0.28).clamped);
  EXPECT_NE(chord_distance_warning(0.0).find("0.001"), std::string::npos);
}

TEST(GeomFlatten, ChordDistanceIsNoCoarserThanTwoPointEightMillimetres) {
  // The limit in drawing units is 0.0028 / metres_per_unit, and the smaller of that and the
  // configured value wins. In metres it is 0.0028, which replaces 0.28; in millimetres it is 2.8,
  // so 0.28 stays. With no unit, or a factor of 0, there is nothing to convert and the configured
  // value is returned.
  const struct {
    const char* unit;
    double configured;
    std::optional<double> metres_per_unit;
    double expected;
  } cases[] = {
      {"millimetres", 0.28, 0.001, 0.28},     {"centimetres, exactly", 0.28, 0.01, 0.28},
      {"no unit", 0.28, std::nullopt, 0.28},  {"metres", 0.28, 1.0, 0.0028},
      {"inches", 0.28, 0.0254, 0.0028 / 0.0254}, {"kilometres", 0.28, 1000.0, 2.8e-6},
      {"a finer setting stays", 0.001, 1.0, 0.001}, {"a coarser setting in cm", 0.5, 0.01, 0.28},
      {"an unusable factor", 0.28, 0.0, 0.28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_DOUBLE_EQ(chord_distance_for_unit(c.configured, c.metres_per_unit), c.expected);
  }
  // The default in centimetres keeps its very value, however 0.28 x 0.01 rounds.
  EXPECT_EQ(chord_distance_for_unit(0.28, 0.01), 0.28);
}

TEST(GeomFlatten, SubpathsStaySeparateAndClosedLoopsEndOnTheirStart) {
  Path p;
  p.move_to({0, 0});
  p.line_to({10, 0});
  p.line_to({10, 10});
  p.close();
  p.move_to({20, 20});
  // The circle starts at its lowest point, (20, 20), where move_to left off, and ends there up to
  // rounding. Closing must therefore merge that end with the start instead of adding a tiny extra
  // chord.
  p.arc(circular_arc({20, 25}, 5, -kPi / 2, 2 * kPi));
  p.close();
  auto lists = flatten_path_to_lists(p, 0.1);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].size(), 4u);
  EXPECT_EQ(lists[0].back(), lists[0].front());
  EXPECT_EQ(lists[1].back(), lists[1].front());
  // No repeated closing point from the full circle's own end.
  EXPECT_FALSE(lists[1][lists[1].size() - 2] == lists[1].back());
}

TEST(GeomFlatten, CircleUnderNonUniformScaleIsTheExactEllipse) {
  Path p;
  p.move_to({3, 0});
  p.arc(circular_arc({0, 0}, 3, 0, 2 * kPi));
  // The path is scaled before it is flattened, so the chord distance holds in the final
  // coordinates. Scaling finished points by 2 in x could double their error.
  transform_path(p, Affine2::scaling(2, 1));
  auto lists = flatten_path_to_lists(p, 0.01);
  ASSERT_EQ(lists.size(), 1u);
  for (const auto& q : lists[0]) EXPECT_NEAR(q.x * q.x / 36 + q.y * q.y / 9, 1.0, 1e-12);
  expect_within([](double f) { return Vec2{6 * std::cos(2 * kPi * f), 3 * std::sin(2 * kPi * f)}; },
                lists[0], 0.01);
}

TEST(GeomSpline, InterpolationPassesThroughFitPointsAndTangents) {
  std::vector<Vec3> fit{{0, 0, 0}, {3, 4, 0}, {7, 2, 0}, {10, 6, 0}, {12, 0, 0}};
  for (bool tangents : {false, true}) {
    SCOPED_TRACE(tangents);
    auto s = tangents ? interpolate_fit_points(fit, 3, Vec3{0, 1, 0}, Vec3{1, 0, 0})
                      : interpolate_fit_points(fit, 3);
    ASSERT_TRUE(s);
    SplinePiece piece{s->degree, {}, {}, s->knots};
    for (auto& c : s->control) piece.control.push_back(xy(c));
    ASSERT_TRUE(piece.valid());
    auto pts = flatten_one(piece, piece.start(), 0.001);
    // The curve passes through the fit points and the chords stay within 0.001 of the curve; the
    // extra 0.0001 is slack for rounding.
    for (const auto& f : fit)
      EXPECT_LE(max_distance_to_polyline(std::vector<Vec2>{xy(f)}, pts), 0.0011);
    if (tangents) {
      // The first leg of the control polygon has the direction of the start tangent, here (0, 1,
      // 0). Checking the sign of y as well rules out a reversed tangent.
      Vec2 dir = piece.control[1] - piece.control[0];
      EXPECT_NEAR(dir.x, 0.0, 1e-9);
      EXPECT_GT(dir.y, 0.0);
    }
  }
  // Coinciding points give no curve at all, while two distinct points give a straight line of
  // degree 1 even though degree 3 is requested.
  EXPECT_FALSE(interpolate_fit_points({{1, 1, 0}, {1, 1, 0}}, 3));
  auto two = interpolate_fit_points({{0, 0, 0}, {4, 0, 0}}, 3);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->degree, 1);
}

TEST(Transform, ArbitraryAxisAndBlockMatrices) {
  // Extrusion (0, 0, -1): the OCS x axis is world -X.
  Vec3 w = ocs_to_wcs({5, 2, 0}, {0, 0, -1});
  EXPECT_NEAR(w.x, -5, 1e-12);
  EXPECT_NEAR(w.y, 2, 1e-12);
  // A tilted extrusion gives an orthonormal right-handed frame.
  OcsAxes ax = ocs_axes({1, 1, 1});
  EXPECT_NEAR(dot(ax.ax, ax.ay), 0, 1e-12);
  Vec3 z = cross(ax.ax, ax.ay);
  EXPECT_NEAR(length(z - normalized({1, 1, 1})), 0, 1e-12);
  EXPECT_NEAR(ax.ax.z, 0, 1e-12);  // x axis lies in the world XY plane

  BlockPlacement p;
  p.base_point = {1, 1, 0};
  p.insertion_point = {10, 20, 0};
  p.scale = {2, 3, 1};
  p.rotation_deg = 90;
  Matrix44 m = block_reference_matrix(p);
  Vec3 q = m.apply({2, 1, 0});  // (1,0) from the base, scaled (2,0), rotated (0,2)
  EXPECT_EQ(q, (Vec3{10, 22, 0}));
  // Multiple insert: spacing follows the rotation but is not scaled.
  p.rows = 3;
  p.columns = 4;
  p.row_spacing = 5;
  p.column_spacing = 7;
  // The input is the base point, so only the cell offset is seen. Row 1 and column 2 give (2 * 7,
  // 1 * 5) = (14, 5), which the 90 degree rotation turns into (-5, 14).
  Vec3 c = block_cell_matrix(p, 1, 2).apply({1, 1, 0});
  EXPECT_NEAR(c.x, 10 - 5, 1e-12);
  EXPECT_NEAR(c.y, 20 + 14, 1e-12);
  EXPECT_EQ(cell_handle("1A", 11), "1A#11");
  // plane_to_xy is the same map as applying the matrix and dropping z.
  Matrix44 tilt = ocs_matrix({0.3, -0.2, 0.9}) * m;
  // The plane's height matters: under a tilted matrix z = 4 adds a constant shift in x and y, so
  // the 2D map holds for that one plane only.
  Affine2 a = tilt.plane_to_xy(4.0);
  Vec2 viaA = a.apply({3, -2});
  Vec3 via4 = tilt.apply({3, -2, 4});
  EXPECT_NEAR(viaA.x, via4.x, 1e-12);
  EXPECT_NEAR(viaA.y, via4.y, 1e-12);
}

TEST(Colors, AciTableTrueColourAndTransparency) {
  struct Row {
    int index;
    Rgb8 rgb;
  };
  const Row rows[] = {{1, {255, 0, 0}},       {2, {255, 255, 0}}, {3, {0, 255, 0}},
                      {4, {0, 255, 255}},     {5, {0, 0, 255}},   {6, {255, 0, 255}},
                      {7, {255, 255, 255}},   {8, {65, 65, 65}},  {9, {128, 128, 128}},
                      {250, {51, 51, 51}},    {255, {255, 255, 255}}};
  for (const auto& r : rows) EXPECT_EQ(aci_rgb(r.index), r.rgb) << r.index;
  // Indices outside 0 to 255 have no table colour. 256 stands for "by layer" and has to be
  // resolved through the layer instead.
  EXPECT_FALSE(aci_rgb(256));
  EXPECT_FALSE(aci_rgb(-1));

  ColorInputs layer{1, std::nullopt};
  const Rgb red{1, 0, 0}, white{1, 1, 1}, green{0, 1, 0};
  struct Res {
    const char* name;
    ColorInputs e;
    const ColorInputs* layer;
    std::optional<Rgb> block;
    Rgb want;
  };
  // True colour 0 is black, so resolving must test whether a value is present and not whether it
  // is non-zero. By-block takes the enclosing block's colour and turns white without one; an index
  // such as 300 ends in the fallback colour.
  const Res res[] = {
      {"true colour wins", {3, 0xFF0000}, &layer, {}, red},
      {"true colour black", {3, 0}, &layer, {}, {0, 0, 0}},
      {"unreadable index", {std::nullopt, std::nullopt}, &layer, {}, kFallbackRgb},
      {"bylayer", {256, std::nullopt}, &layer, {}, red},
      {"bylayer, missing layer", {256, std::nullopt}, nullptr, {}, white},
      {"byblock inside block", {0, std::nullopt}, &layer, green, green},
      {"byblock at top level", {0, std::nullopt}, &layer, {}, white},
      {"index outside table", {300, std::nullopt}, &layer, {}, kFallbackRgb},
  };
  for (const auto& r : res) EXPECT_EQ(resolve_entity_rgb(r.e, r.layer, r.block), r.want) << r.name;
  ColorInputs byblock_layer{0, std::nullopt};
  EXPECT_EQ(resolve_layer_rgb(&byblock_layer), white);

  // The top byte 02 marks an explicit value and the low byte 7F is an opacity of 127, so the
  // transparency is 1 - 127/255, about 0.502.
  auto t = decode_transparency(0x0200007F);
  EXPECT_EQ(t.kind, Transparency::Kind::Value);
  EXPECT_NEAR(t.fraction, 1 - 127 / 255.0, 1e-15);
  EXPECT_EQ(decode_transparency(0x01000000).kind, Transparency::Kind::ByBlock);
  EXPECT_EQ(decode_transparency(std::nullopt).kind, Transparency::Kind::ByLayer);
  // The stored value has only 8 bits, so a round trip may be off by half a step: 0.25 comes back
  // as about 0.251.
  EXPECT_NEAR(decode_transparency(encode_transparency(0.25)).fraction, 0.25, 0.5 / 255);
}
