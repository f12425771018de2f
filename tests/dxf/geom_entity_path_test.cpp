// Curve paths of single entities in world coordinates: hatch loops, polylines in their 2D, 3D,
// mesh and polyface forms, clipped image and wipeout frames, and a table over the other entity
// kinds.
#include <gtest/gtest.h>

#include <cmath>

#include "cad_engine/dxf/geom_entity_path.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/reader.h"
#include "dxf_writer/dxf_writer.h"

using namespace velkora::dxf;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool near(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }

}  // namespace

TEST(EntityPath, HatchLoopsStaySeparateAndClockwiseArcsRunClockwise) {
  Entity h;
  h.kind = EntityKind::Hatch;
  h.type = "HATCH";
  HatchData hd;
  HatchBoundaryPath outer;
  outer.flags = 2;
  outer.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  HatchBoundaryPath hole;
  hole.flags = 0;
  hole.edges.push_back({HatchEdgeType::Line, HatchLineEdge{{4, 4}, {6, 4}}});
  hole.edges.push_back({HatchEdgeType::Arc, HatchArcEdge{{5, 4}, 1, 0, 180, true}});
  hd.paths = {outer, hole};
  h.data = hd;
  Path p;
  ASSERT_TRUE(entity_path(h, {}, p));
  auto lists = flatten_path_to_lists(p, 0.01);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].size(), 5u);
  EXPECT_TRUE(near(lists[0].back(), lists[0].front()));
  EXPECT_TRUE(near(lists[1].back(), lists[1].front()));

  // A clockwise edge stores mirrored angles: 0..90 stored means 0 down to -90.
  HatchBoundaryPath cw;
  cw.edges.push_back({HatchEdgeType::Arc, HatchArcEdge{{0, 0}, 1, 0, 90, false}});
  h.as<HatchData>()->paths = {cw};
  ASSERT_TRUE(entity_path(h, {}, p));
  auto arc = flatten_path_to_lists(p, 0.01).at(0);
  for (auto q : arc) EXPECT_LE(q.y, 1e-12);
  EXPECT_TRUE(near(arc[arc.size() - 2], {0, -1}));
}

TEST(EntityPath, PathTableOverEntityKinds) {
  auto make = [](EntityKind k, const char* type, EntityData data) {
    Entity e;
    e.kind = k;
    e.type = type;
    e.data = std::move(data);
    return e;
  };
  LwPolylineData lw;
  lw.vertices = {{0, 0, 0, 0, 1.0}, {10, 0, 0, 0, 0}, {10, 5, 0, 0, 0}};
  lw.flags = 1;
  SplineData fit;
  fit.fit_points = {{0, 0, 0}, {5, 5, 0}, {10, 0, 0}};
  CornersData solid;
  solid.corners = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{}};
  solid.corner_count = 3;
  struct Case {
    Entity e;
    bool has_path;
    std::size_t min_points;
  };
  const Case cases[] = {
      {make(EntityKind::Arc, "ARC", ArcData{{0, 0, 0}, 5, 350, 10, 0}), true, 2},
      {make(EntityKind::Ellipse, "ELLIPSE", EllipseData{{0, 0, 0}, {4, 0, 0}, 0.5, 0, kPi}), true, 5},
      {make(EntityKind::LwPolyline, "LWPOLYLINE", lw), true, 8},
      {make(EntityKind::Spline, "SPLINE", fit), true, 5},
      {make(EntityKind::Solid, "SOLID", solid), true, 4},
      {make(EntityKind::XLine, "XLINE", XLineData{}), false, 0},
      {make(EntityKind::Unknown, "3DSOLID", std::monostate{}), false, 0},
      {make(EntityKind::Circle, "CIRCLE", CircleData{{0, 0, 0}, 0.0, 0}), false, 0},
  };
  for (const auto& c : cases) {
    Path p;
    EXPECT_EQ(entity_path(c.e, {}, p), c.has_path) << c.e.type;
    if (!c.has_path) continue;
    auto lists = flatten_path_to_lists(p, 0.05);
    ASSERT_FALSE(lists.empty()) << c.e.type;
    EXPECT_GE(lists[0].size(), c.min_points) << c.e.type;
  }
  // An arc from 350 to 10 degrees passes 0, not 180.
  Path p;
  entity_path(cases[0].e, {}, p);
  auto arc_pts = flatten_path_to_lists(p, 0.05).at(0);
  for (auto q : arc_pts) EXPECT_GT(q.x, 4.9);
  // The fallback flattening of a spline with broken knots still draws its points.
  SplineData broken;
  broken.degree = 3;
  broken.control_points = {{0, 0, 0}, {1, 1, 0}};
  broken.knots = {0, 1};
  auto pts = flatten_entity_fallback(make(EntityKind::Spline, "SPLINE", broken), {}, 0.0);
  EXPECT_GE(pts.size(), 2u);
}

TEST(EntityPath, PolylinesIn2D3DMeshAndPolyfaceForms) {
  auto poly = [](int flags, std::vector<PolylineVertex> vs) {
    Entity e;
    e.kind = EntityKind::Polyline;
    e.type = "POLYLINE";
    PolylineData d;
    d.flags = flags;
    d.vertices = std::move(vs);
    e.data = std::move(d);
    return e;
  };
  auto v = [](double x, double y, double z = 0, double bulge = 0, int flags = 0) {
    PolylineVertex pv;
    pv.location = {x, y, z};
    pv.bulge = bulge;
    pv.flags = flags;
    return pv;
  };
  Path p;
  // 2D with a half-circle bulge, in an OCS mirrored by extrusion (0, 0, -1).
  Entity two_d = poly(0, {v(0, 0, 0, 1.0), v(10, 0)});
  two_d.extrusion = {0, 0, -1};
  ASSERT_TRUE(entity_path(two_d, {}, p));
  auto half = flatten_path_to_lists(p, 0.01).at(0);
  EXPECT_TRUE(near(half.front(), {0, 0}));
  EXPECT_TRUE(near(half.back(), {-10, 0}));
  for (auto q : half) EXPECT_NEAR(std::hypot(q.x + 5, q.y), 5, 1e-9);
  // 3D polyline: world points, z dropped; the spline frame (flag 16) is not drawn.
  ASSERT_TRUE(entity_path(poly(8 | 1, {v(0, 0, 5), v(4, 0, 1), v(4, 4, 2), v(9, 9, 9, 0, 16)}), {}, p));
  auto three = flatten_path_to_lists(p, 0.01).at(0);
  EXPECT_EQ(three.size(), 4u);
  EXPECT_TRUE(near(three.back(), {0, 0}));
  // A 2 x 3 mesh: 2 rows and 3 columns of edges.
  std::vector<PolylineVertex> mesh;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) mesh.push_back(v(j, i, 0, 0, 64));
  Entity m = poly(16, mesh);
  m.as<PolylineData>()->m_count = 2;
  m.as<PolylineData>()->n_count = 3;
  ASSERT_TRUE(entity_path(m, {}, p));
  EXPECT_EQ(p.subpaths.size(), 5u);
  // Polyface: one quad face whose third edge is hidden (negative index starts it).
  std::vector<PolylineVertex> pf{v(0, 0, 0, 0, 192), v(1, 0, 0, 0, 192), v(1, 1, 0, 0, 192), v(0, 1, 0, 0, 192)};
  PolylineVertex face = v(0, 0, 0, 0, 128);
  face.face_indices = {1, 2, -3, 4};
  pf.push_back(face);
  ASSERT_TRUE(entity_path(poly(64, pf), {}, p));
  EXPECT_EQ(p.subpaths.size(), 3u);
}

namespace {

// The closed frame of an IMAGE or WIPEOUT read from its group codes: insert 10/20, pixel
// vectors 11/21 and 12/22, size 13/23, clip type 71 and clip vertices 14/24.
std::vector<Vec2> image_frame(const char* type, Vec2 insert, Vec2 u, Vec2 v, Vec2 size, int clip_type,
                              const std::vector<Vec2>& clip) {
  auto num = [](double x) { return std::to_string(x); };
  std::vector<std::pair<int, std::string>> tags{
      {100, "AcDbRasterImage"}, {90, "0"},
      {10, num(insert.x)}, {20, num(insert.y)}, {30, "0"},
      {11, num(u.x)}, {21, num(u.y)}, {31, "0"},
      {12, num(v.x)}, {22, num(v.y)}, {32, "0"},
      {13, num(size.x)}, {23, num(size.y)},
      {70, "7"}, {280, "1"}, {71, std::to_string(clip_type)}, {91, std::to_string(clip.size())}};
  for (Vec2 c : clip) {
    tags.push_back({14, num(c.x)});
    tags.push_back({24, num(c.y)});
  }
  DxfWriter w(DxfVersion::R2000);
  w.raw_entity(type, tags);
  const Document doc = read_bytes(w.text());
  Path p;
  if (!entity_path(doc.modelspace().entities.at(0), {}, p)) return {};
  auto lists = flatten_path_to_lists(p, 0.01);
  return lists.empty() ? std::vector<Vec2>{} : lists.front();
}

}  // namespace

TEST(EntityPath, ClippedImageAndWipeoutFramesCountPixelRowsFromTheTop) {
  struct Case {
    const char* what;
    const char* type;
    Vec2 insert, u, v, size;
    int clip_type;
    std::vector<Vec2> clip;
    std::vector<Vec2> corners;  // the frame's corners in order, without the closing point
  };
  const Case cases[] = {
      // A strip along the bottom of a unit wipeout: rows 0.3 .. 0.5 from the top are the
      // lowest fifth of the frame.
      {"wipeout rectangle", "WIPEOUT", {0, 0}, {100, 0}, {0, 100}, {1, 1}, 1,
       {{-0.5, 0.3}, {0.5, 0.5}},
       {{0, 20}, {100, 20}, {100, 0}, {0, 0}}},
      // The top ten rows of the left half of a 100 x 50 image.
      {"image rectangle", "IMAGE", {200, 0}, {1, 0}, {0, 1}, {100, 50}, 1,
       {{-0.5, -0.5}, {49.5, 9.5}},
       {{200, 50}, {250, 50}, {250, 40}, {200, 40}}},
      // A triangle in the image's top-left corner, not symmetric about its centre line.
      {"image polygon", "IMAGE", {0, 0}, {1, 0}, {0, 1}, {100, 50}, 2,
       {{-0.5, -0.5}, {19.5, -0.5}, {-0.5, 9.5}},
       {{0, 50}, {20, 50}, {0, 40}}},
      // No clip: the whole image, which is symmetric either way.
      {"unclipped image", "IMAGE", {10, 10}, {2, 0}, {0, 2}, {4, 3}, 1, {},
       {{10, 10}, {18, 10}, {18, 16}, {10, 16}}},
  };
  for (const Case& c : cases) {
    const auto pts = image_frame(c.type, c.insert, c.u, c.v, c.size, c.clip_type, c.clip);
    ASSERT_EQ(pts.size(), c.corners.size() + 1) << c.what;
    for (std::size_t i = 0; i < c.corners.size(); ++i)
      EXPECT_TRUE(near(pts[i], c.corners[i])) << c.what << " corner " << i << ": " << pts[i].x << ", " << pts[i].y;
    EXPECT_TRUE(near(pts.back(), pts.front())) << c.what << ": frame is closed";
  }
}
