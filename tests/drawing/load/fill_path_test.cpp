// Fill triangulation: the plane geometry on small named outlines, a random property test against
// the even-odd rule, and the fills of written drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "cad_engine/drawing/load/fill_path.h"
#include "cad_engine/drawing/load/fill_path_triangulate.h"
#include "cad_engine/dxf/document.h"

namespace velkora::fill {
namespace {

// Signed area, half the cross product of two edges: positive for counter-clockwise corners and
// negative for clockwise ones. For (0,0), (4,0), (4,2) it is 0.5 * (4 * 2 - 4 * 0) = 4.
double tri_area(const FillTriangle9& t) {
  return 0.5 * ((t.x2 - t.x1) * (t.y3 - t.y1) - (t.x3 - t.x1) * (t.y2 - t.y1));
}

// Absolute areas are summed, so orientation plays no part, while overlapping triangles count twice
// and push the sum above the area of the outline.
double total_area(const std::vector<FillTriangle9>& tris) {
  double s = 0.0;
  for (const auto& t : tris) s += std::abs(tri_area(t));
  return s;
}

// How many triangles cover p strictly (points on shared edges are avoided by the callers).
int coverage(const std::vector<FillTriangle9>& tris, Pt p) {
  int n = 0;
  // Slivers of practically no area are skipped: point_in_triangle counts the boundary as inside,
  // so a flat triangle could otherwise claim points along its line.
  for (const auto& t : tris)
    if (std::abs(tri_area(t)) > 1e-12 && point_in_triangle(p, {t.x1, t.y1}, {t.x2, t.y2}, {t.x3, t.y3})) ++n;
  return n;
}

// Counter-clockwise from the lower left corner, without repeating the first point; tests that need
// the other orientation reverse it themselves.
Outline square(double x0, double y0, double size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

const Rgb3 kRed{1.0, 0.0, 0.0};

TEST(FillOutline, DedupeDropsRepeatsAndTheClosingPoint) {
  // Three points have to go: (0, 1e-10) is close enough to its predecessor to count as a repeat,
  // the second (1, 1) is an exact one, and the last closes the ring. That leaves (0,0), (1,0),
  // (1,1).
  const Outline in{{0, 0}, {0, 1e-10}, {1, 0}, {1, 1}, {1, 1}, {0, 0}};
  const Outline out = dedupe_consecutive(in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].x, 1.0);
  EXPECT_EQ(out[2].y, 1.0);
}

TEST(FillOutline, ConvexityIgnoresCollinearTurns) {
  // The point (1, 0) lies on the straight edge from (0,0) to (2,0) and makes a turn of zero, which
  // must not count as a change of direction. The L shape below turns the other way at (1, 1).
  EXPECT_TRUE(polygon_is_convex({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}));
  EXPECT_FALSE(polygon_is_convex({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
}

TEST(FillOutline, PointInTriangleCountsTheBoundary) {
  const Pt a{0, 0}, b{2, 0}, c{0, 2};
  EXPECT_TRUE(point_in_triangle({1, 0}, a, b, c));
  EXPECT_TRUE(point_in_triangle({0, 0}, a, b, c));
  EXPECT_TRUE(point_in_triangle({0.5, 0.5}, a, b, c));
  // The slanted edge is x + y = 2. The point (0.5, 0.5) is within it, whereas (1.5, 1.5) sums to 3
  // and lies beyond.
  EXPECT_FALSE(point_in_triangle({1.5, 1.5}, a, b, c));
}

TEST(FillPolygon, RectangleIsFannedFromItsFirstPoint) {
  std::vector<FillTriangle9> out;
  // The closing point is removed first, leaving four corners. A convex outline of n points fans
  // into n - 2 triangles, here two, and both start at (0, 0).
  triangulate_outlines({dedupe_consecutive({{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}})}, kRed, out);
  ASSERT_EQ(out.size(), 2u);
  for (const auto& t : out) {
    EXPECT_EQ(t.x1, 0.0);
    EXPECT_EQ(t.y1, 0.0);
    EXPECT_EQ(t.r, 1.0);
  }
  EXPECT_DOUBLE_EQ(total_area(out), 8.0);
}

TEST(FillPolygon, ConcaveOutlinesAreClippedToTheirArea) {
  struct Case {
    const char* name;
    Outline pts;
    std::size_t triangles;
    double area;
  };
  // A simple outline of n points gives n - 2 triangles: 4 for the six-point L, 6 for the
  // eight-point U. The areas are 2 * 2 - 1 = 3 for the L and 3 * 3 - 1 * 2 = 7 for the U.
  const std::vector<Case> cases{
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3.0},
      {"L shape clockwise", {{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}, 4, 3.0},
      {"U shape", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 6, 7.0},
  };
  for (const Case& c : cases) {
    std::vector<FillTriangle9> out;
    emit_polygon(c.pts, kRed, out);
    EXPECT_EQ(out.size(), c.triangles) << c.name;
    EXPECT_NEAR(total_area(out), c.area, 1e-12) << c.name;
    // This holds for the clockwise L as well, so the output orientation does not depend on how the
    // outline was given.
    for (const auto& t : out) EXPECT_GT(tri_area(t), 0.0) << c.name << ": clipped counter-clockwise";
  }
}

TEST(FillPolygon, SquareWithHoleLeavesTheHoleOpen) {
  // Given in either orientation and in either order, the hole stays a hole.
  for (bool reverse_hole : {false, true}) {
    Outline hole = square(3, 3, 4);
    if (reverse_hole) std::reverse(hole.begin(), hole.end());
    for (bool hole_first : {false, true}) {
      // Nesting has to be found from the geometry, since neither position in the list nor
      // orientation tells which outline is the hole.
      std::vector<Outline> outlines{square(0, 0, 10), hole};
      if (hole_first) std::swap(outlines[0], outlines[1]);
      std::vector<FillTriangle9> out;
      triangulate_outlines(outlines, kRed, out);
      // The 10 x 10 square minus the 4 x 4 hole: 100 - 16 = 84.
      EXPECT_NEAR(total_area(out), 84.0, 1e-9);
      // The probes use uneven coordinates to stay off the edges between triangles, where a point
      // would be counted twice.
      EXPECT_EQ(coverage(out, {5.1, 4.9}), 0);
      EXPECT_EQ(coverage(out, {1.3, 1.7}), 1);
      EXPECT_EQ(coverage(out, {8.6, 5.3}), 1);
    }
  }
}

TEST(FillPolygon, IslandInsideAHoleIsFilledAndOutsideOutlinesStandAlone) {
  std::vector<FillTriangle9> out;
  // Outer 20x20, hole 10x10, island 4x4 in the hole, and a separate 2x2 square far away.
  triangulate_outlines({square(7, 7, 4), square(100, 0, 2), square(0, 0, 20), square(5, 5, 10)}, kRed, out);
  // Filling alternates with nesting depth: the outer square is filled, the hole is open, and the
  // island inside it is filled again. The separate square adds its own 4, so the sum is 320.
  EXPECT_NEAR(total_area(out), 400.0 - 100.0 + 16.0 + 4.0, 1e-9);
  EXPECT_EQ(coverage(out, {9.3, 8.1}), 1);   // island
  EXPECT_EQ(coverage(out, {6.1, 5.9}), 0);   // hole
  EXPECT_EQ(coverage(out, {101.1, 0.9}), 1); // separate square
  // The separate square is emitted before the outer boundary with its holes.
  EXPECT_EQ(out.front().x1 >= 100.0, true);
}

TEST(FillPolygon, NonFiniteBoundaryIsLeftOut) {
  std::vector<FillTriangle9> out;
  // One infinite coordinate discards its whole loop. The hole disappears and the square is filled
  // completely, giving 100 rather than a partly cut shape.
  triangulate_outlines({square(0, 0, 10), {{3, 3}, {7, 3}, {7, INFINITY}, {3, 7}}}, kRed, out);
  EXPECT_NEAR(total_area(out), 100.0, 1e-9);
}

TEST(FillPolygon, TwoDisjointBoundariesEmitTheSmallerFirst) {
  std::vector<FillTriangle9> out;
  // The larger square is passed first, so the expected order can only come from sorting by size.
  // Each square gives two triangles, which puts the start of the larger one at index 2.
  triangulate_outlines({square(0, 0, 5), square(10, 0, 1)}, kRed, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].x1, 10.0);
  EXPECT_EQ(out[2].x1, 0.0);
}

TEST(FillPolygon, DegenerateInputGivesNothing) {
  std::vector<FillTriangle9> out;
  triangulate_outlines({}, kRed, out);
  triangulate_outlines({{{0, 0}, {1, 1}}}, kRed, out);
  emit_polygon({}, kRed, out);
  // A single NaN coordinate rules out the outline, even though its other points are finite.
  triangulate_outlines({{{0, 0}, {NAN, 0}, {1, 1}}}, kRed, out);
  // An outer boundary of two points encloses nothing, and its hole must not then be filled in its
  // place.
  emit_polygon_with_holes({{0, 0}, {1, 0}}, {square(0, 0, 1)}, kRed, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(ear_clip({}).empty());
}

// A star-shaped outline around (cx, cy): random radii at increasing angles, never self-crossing.
Outline random_star(std::mt19937& rng, double cx, double cy, double rmin, double rmax, int n) {
  std::uniform_real_distribution<double> radius(rmin, rmax);
  std::uniform_real_distribution<double> jitter(0.1, 0.9);
  Outline pts;
  for (int i = 0; i < n; ++i) {
    // Point i stays within its own slot of the circle, between 0.1 and 0.9 of its width. The
    // angles therefore rise strictly, with at least a fifth of a slot between neighbours.
    const double ang = 2 * std::numbers::pi * (i + jitter(rng)) / n;
    const double r = radius(rng);
    pts.push_back({cx + r * std::cos(ang), cy + r * std::sin(ang)});
  }
  return pts;
}

TEST(FillPolygon, RandomOutlinesWithHolesMatchTheEvenOddRule) {
  // The fixed seed gives the same engine sequence on each run, so a failing round can be
  // reproduced from its printed number.
  std::mt19937 rng(20261221);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 60; ++round) {
    // unit stays below 1, so the outline gets between 5 and 34 points.
    const int n = 5 + static_cast<int>(unit(rng) * 30);
    Outline outer = random_star(rng, 0, 0, 60, 100, n);
    // Odd rounds turn the outer boundary clockwise, and holes are reversed at random below, which
    // covers the mixes of orientation.
    if (round % 2) std::reverse(outer.begin(), outer.end());
    // Up to three holes on a ring well inside the outer boundary's smallest radius.
    const int nholes = round % 4;
    std::vector<Outline> outlines{outer};
    double expected = std::abs(signed_area(outer));
    for (int h = 0; h < nholes; ++h) {
      // The centres lie 30 from the origin and 120 degrees apart, so about 52 from each other.
      // With radii of at most 12 the holes cannot overlap, and their areas can simply be
      // subtracted.
      const double ang = 2 * std::numbers::pi * h / 3;
      Outline hole = random_star(rng, 30 * std::cos(ang), 30 * std::sin(ang), 5, 12, 4 + h * 3);
      if (unit(rng) < 0.5) std::reverse(hole.begin(), hole.end());
      expected -= std::abs(signed_area(hole));
      outlines.push_back(hole);
    }
    std::vector<FillTriangle9> out;
    triangulate_outlines(outlines, kRed, out);
    // The area is checked before the probes: scattered points could miss a thin gap or overlap,
    // but the sum would not. The tolerance scales with the size of the outer boundary.
    ASSERT_NEAR(total_area(out), expected, 1e-7 * std::abs(signed_area(outer))) << "round " << round;
    for (int probe = 0; probe < 200; ++probe) {
      // Probes cover -110 to 110 on both axes, beyond the largest radius of 100, so points outside
      // the drawing are tested too.
      const Pt p{unit(rng) * 220 - 110, unit(rng) * 220 - 110};
      int crossings = 0;
      for (const Outline& o : outlines) crossings += point_in_polygon(p, o) ? 1 : 0;
      // Inside the outer boundary only, the count is 1 and exactly one triangle must cover the
      // point. Inside a hole as well it is 2, and none may.
      ASSERT_EQ(coverage(out, p), crossings % 2) << "round " << round << " probe " << p.x << "," << p.y;
    }
  }
}

// ---- fills of drawings -----------------------------------------------------------------------

using dxf::Entity;
using dxf::EntityKind;

// Corners are stored in the order given, which for a SOLID is not the order around its outline;
// callers pass them in stored order.
Entity solid(std::vector<dxf::Vec3> corners, int color = 1) {
  Entity e;
  e.kind = EntityKind::Solid;
  e.type = "SOLID";
  e.color = color;
  dxf::CornersData c;
  for (std::size_t i = 0; i < corners.size() && i < 4; ++i) c.corners[i] = corners[i];
  // With three corners the fourth slot repeats the third, while corner_count still says three.
  if (corners.size() == 3) c.corners[3] = corners[2];
  c.corner_count = static_cast<int>(corners.size());
  e.data = c;
  return e;
}

dxf::HatchBoundaryPath poly_loop(std::vector<std::pair<double, double>> pts) {
  dxf::HatchBoundaryPath p;
  // In DXF, flag value 2 marks a boundary path as a polyline, which matches the vertices filled in
  // here.
  p.flags = 2;
  for (auto [x, y] : pts) p.vertices.push_back({x, y, 0.0});
  return p;
}

dxf::HatchBoundaryPath square_loop(double x, double y, double s) {
  return poly_loop({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
}

Entity hatch(std::vector<dxf::HatchBoundaryPath> loops, int color = 3, std::string pattern = "SOLID") {
  Entity e;
  e.kind = EntityKind::Hatch;
  e.type = "HATCH";
  e.color = color;
  dxf::HatchData h;
  h.pattern_name = std::move(pattern);
  // This reads the stored name because pattern has just been moved from and no longer holds a
  // dependable value.
  h.solid_fill = h.pattern_name == "SOLID";
  h.paths = std::move(loops);
  e.data = h;
  return e;
}

// The defaults give a single cell with colour 256, BYLAYER. Rows and columns are separate from
// their spacings, so a grid needs all four values.
Entity insert(const std::string& block, double x, double y, int color = 256, int rows = 1, int cols = 1,
              double row_sp = 0, double col_sp = 0) {
  Entity e;
  e.kind = EntityKind::Insert;
  e.type = "INSERT";
  e.handle = "A0";
  e.color = color;
  dxf::InsertData d;
  d.block_name = block;
  d.insert = {x, y, 0};
  d.row_count = rows;
  d.column_count = cols;
  d.row_spacing = row_sp;
  d.column_spacing = col_sp;
  e.data = d;
  return e;
}

// Builds a document in memory without going through a file. block() and model() append and return
// the object for chaining; fills() comes last and produces the triangles.
struct Drawing {
  dxf::Document doc;
  Drawing& block(const std::string& name, std::vector<Entity> es) {
    dxf::Block b;
    b.name = name;
    b.entities = std::move(es);
    doc.blocks.push_back(std::move(b));
    return *this;
  }
  Drawing& model(std::vector<Entity> es) {
    // Entities go into the first layout, which a default-constructed Document is expected to have
    // already.
    for (auto& e : es) doc.layouts.front().entities.push_back(std::move(e));
    return *this;
  }
  std::vector<FillTriangle9> fills(std::vector<std::string>* failures = nullptr) {
    // The indexes are built here, once the blocks and entities are in place, so that they cover
    // what the earlier calls appended.
    doc.build_indexes();
    return fill_triangles_from_doc(doc, failures);
  }
};

TEST(FillDrawing, SolidCornersRunOneTwoFourThree) {
  Drawing d;
  // Stored 1, 2, 3, 4 as (0,0), (1,0), (0,1), (1,1): the unit square.
  auto tris = d.model({solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})}).fills();
  ASSERT_EQ(tris.size(), 2u);
  // The fan starts at corner 1 and runs 1, 2, 4 and then 1, 4, 3. Following the stored order
  // instead would give a self-crossing bow tie.
  EXPECT_EQ((std::array<double, 6>{tris[0].x1, tris[0].y1, tris[0].x2, tris[0].y2, tris[0].x3, tris[0].y3}),
            (std::array<double, 6>{0, 0, 1, 0, 1, 1}));
  EXPECT_EQ((std::array<double, 6>{tris[1].x1, tris[1].y1, tris[1].x2, tris[1].y2, tris[1].x3, tris[1].y3}),
            (std::array<double, 6>{0, 0, 1, 1, 0, 1}));
  EXPECT_DOUBLE_EQ(total_area(tris), 1.0);
  EXPECT_EQ(tris[0].r, 1.0);  // ACI 1, red
  EXPECT_EQ(tris[0].g, 0.0);
}

TEST(FillDrawing, SolidEdgeCases) {
  struct Case {
    const char* name;
    Entity e;
    std::size_t triangles;
    double area;
  };
  // The extrusion (0, 0, -1) mirrors x on the way to world coordinates. The area stays 1, so the
  // position is checked separately after the loop.
  Entity mirrored = solid({{5, 2, 0}, {6, 2, 0}, {5, 3, 0}, {6, 3, 0}});
  mirrored.extrusion = {0, 0, -1};
  Entity trace = solid({{0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}});
  trace.kind = EntityKind::Trace;
  trace.type = "TRACE";
  std::vector<Case> cases;
  cases.push_back({"three corners", solid({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}), 1, 2.0});
  cases.push_back({"two corners", solid({{0, 0, 0}, {2, 0, 0}}), 0, 0.0});
  cases.push_back({"trace", trace, 2, 4.0});
  cases.push_back({"extrusion -z", mirrored, 2, 1.0});
  for (Case& c : cases) {
    // Each case gets its own drawing, so triangles of one case cannot add to the count of the
    // next.
    Drawing d;
    const auto tris = d.model({c.e}).fills();
    EXPECT_EQ(tris.size(), c.triangles) << c.name;
    EXPECT_NEAR(total_area(tris), c.area, 1e-12) << c.name;
  }
  Drawing d;
  const auto tris = d.model({mirrored}).fills();
  ASSERT_FALSE(tris.empty());
  EXPECT_EQ(tris[0].x1, -5.0);  // OCS (5, 2) under extrusion (0, 0, -1) is world (-5, 2)
  EXPECT_EQ(tris[0].y1, 2.0);
}

TEST(FillDrawing, HatchBoundariesAndHoles) {
  Drawing rect;
  auto tris = rect.model({hatch({poly_loop({{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}})}, 3, "ANSI31")}).fills();
  ASSERT_EQ(tris.size(), 2u);  // a pattern hatch is filled solid; the closing point counts once
  EXPECT_EQ(tris[0].g, 1.0);   // ACI 3, green
  EXPECT_DOUBLE_EQ(total_area(tris), 8.0);

  // Three loops in a single hatch: the second is a hole in the first, and the third lies apart and
  // is filled by itself, so 100 - 16 + 1 = 85.
  Drawing holed;
  tris = holed.model({hatch({square_loop(0, 0, 10), square_loop(3, 3, 4), square_loop(20, 0, 1)})}).fills();
  EXPECT_NEAR(total_area(tris), 84.0 + 1.0, 1e-9);
  EXPECT_EQ(coverage(tris, {5.2, 4.9}), 0);

  Drawing none;
  EXPECT_TRUE(none.model({hatch({})}).fills().empty());
}

TEST(FillDrawing, BlockReferencesPlaceAndColourTheirFills) {
  Drawing d;
  // The SOLID is BYBLOCK, so it takes its colour from the reference that places it rather than
  // from the block.
  d.block("RED", {solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, dxf::kColorByBlock)});
  // The inner reference is BYBLOCK too, so colour passes through two levels: colour 5 on OUTER
  // reaches RED's solid, which ends up blue at x = 0 + 10.
  d.block("OUTER", {insert("RED", 10, 0, dxf::kColorByBlock)});
  const auto tris = d.model({insert("RED", 100, 0, 1),                 // red reference
                             insert("OUTER", 0, 0, 5),                 // blue, passes its colour on
                             solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, dxf::kColorByBlock),  // top level
                             insert("RED", 0, 50, 1, 2, 3, 10, 20)})   // 2 x 3 cells
                        .fills();
  // Output follows the order of the entities: indexes 0 and 1 belong to the first reference, 2 and
  // 3 to OUTER, 4 to the top-level triangle, and from 5 on come six cells of two triangles each.
  ASSERT_EQ(tris.size(), 2u + 2u + 1u + 12u);
  EXPECT_EQ(tris[0].x1, 100.0);
  EXPECT_EQ(tris[0].r, 1.0);
  EXPECT_EQ(tris[2].x1, 10.0);
  EXPECT_EQ(tris[2].b, 1.0);  // ACI 5
  EXPECT_EQ(tris[2].r, 0.0);
  EXPECT_EQ(tris[4].r, 1.0);  // BYBLOCK at top level is white
  EXPECT_EQ(tris[4].g, 1.0);
  std::vector<std::pair<double, double>> cells;
  // Each cell contributes two triangles that both start at its corner, so taking every second one
  // yields one position per cell.
  for (std::size_t i = 5; i < tris.size(); i += 2) cells.emplace_back(tris[i].x1, tris[i].y1);
  // Columns run fastest: x advances by the column spacing of 20 across a row before y rises by the
  // row spacing of 10.
  EXPECT_EQ(cells, (std::vector<std::pair<double, double>>{{0, 50}, {20, 50}, {40, 50}, {0, 60}, {20, 60}, {40, 60}}));
}

TEST(FillDrawing, NestingDepthLimit) {
  // N nested references down to a block holding a SOLID: its content lies at depth N.
  auto nested = [](int levels) {
    Drawing d;
    d.block("L0", {solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})});
    // Block L(i) refers to L(i-1). Together with the reference in the model this makes exactly as
    // many references as levels, so 64 is the deepest content still filled and 65 is dropped.
    for (int i = 1; i < levels; ++i) d.block("L" + std::to_string(i), {insert("L" + std::to_string(i - 1), 0, 0)});
    d.model({insert("L" + std::to_string(levels - 1), 0, 0)});
    return d.fills().size();
  };
  EXPECT_EQ(nested(64), 2u);
  EXPECT_EQ(nested(65), 0u);
}

TEST(FillDrawing, MissingBlockAndEmptyDrawing) {
  Drawing d;
  std::vector<std::string> failures;
  // The broken reference comes first on purpose, which shows that it is skipped without ending the
  // pass over the remaining entities.
  const auto tris = d.model({insert("NOPE", 0, 0), solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})}).fills(&failures);
  EXPECT_EQ(tris.size(), 1u);  // the fill after the broken reference is still made
  EXPECT_TRUE(failures.empty());  // a missing block is reported by the line extraction already
  Drawing empty;
  EXPECT_TRUE(empty.fills().empty());
}

}  // namespace
}  // namespace velkora::fill
