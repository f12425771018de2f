// Extraction of single entities: paths, outline edges, per-entity attributes, progress.
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/segment_kind.h"
#include "cad_engine/dxf/colors.h"
#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/reader.h"
#include "dxf_writer/dxf_writer.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

int next_handle = 0x100;

// Colour, layer and linetype keep the Entity defaults; tests that depend on them set them on the
// returned entity.
Entity make(EntityKind kind, const char* type, dxf::EntityData data) {
  Entity e;
  e.kind = kind;
  e.type = type;
  e.handle = std::to_string(++next_handle);
  e.data = std::move(data);
  return e;
}

Entity line(double x1, double y1, double x2, double y2) {
  dxf::LineData d;
  d.start = {x1, y1, 0};
  d.end = {x2, y2, 0};
  return make(EntityKind::Line, "LINE", d);
}

// Each input triple is x, y and bulge, with both widths left at zero. A bulge belongs to the edge
// that starts at its vertex, so the last vertex's bulge matters only when the polyline is closed.
Entity lwpolyline(std::vector<std::array<double, 3>> pts, bool closed) {
  dxf::LwPolylineData d;
  for (auto [x, y, bulge] : pts) d.vertices.push_back({x, y, 0, 0, bulge});
  d.flags = closed ? 1 : 0;
  return make(EntityKind::LwPolyline, "LWPOLYLINE", d);
}

// Expects one to four corners. Missing ones repeat the last: a triangle is stored with corner 4
// equal to corner 3 and a corner_count of 3. An empty list would make c.size() - 1 wrap round and
// index out of range.
Entity corners(EntityKind kind, const char* type, std::vector<std::array<double, 2>> c) {
  dxf::CornersData d;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& p = c[std::min(i, c.size() - 1)];
    d.corners[i] = {p[0], p[1], 0};
  }
  d.corner_count = static_cast<int>(c.size());
  return make(kind, type, d);
}

struct Extracted {
  ColoredSegmentColumns seg;
  GeometryLoadStats stats;
};

// Builds the indexes itself, so callers only fill the document. A test that calls a resolve
// function directly has to call build_indexes() on its own.
Extracted extract(dxf::Document& doc, ExtractOptions opt = {}) {
  doc.build_indexes();
  Extracted out;
  colored_segments_from_doc(doc, out.seg, out.stats, opt);
  return out;
}

// Relies on a new Document already having layout 0, which extraction uses as model space when no
// layout is named.
dxf::Document doc_with(std::vector<Entity> entities) {
  dxf::Document doc;
  doc.layouts[0].entities = std::move(entities);
  return doc;
}

struct Seg {
  double x1, y1, x2, y2;
};

// Copies the four coordinates out of the seven values per segment and leaves out the colour.
Seg seg(const ColoredSegmentColumns& s, std::size_t k) {
  return {s.xyrgb[7 * k], s.xyrgb[7 * k + 1], s.xyrgb[7 * k + 2], s.xyrgb[7 * k + 3]};
}

// The bulge limit lies between 1e-9 and 1e-7: the first polyline still counts as straight, while
// the second is flattened as a curve. That gives three fast polylines and one flattened entity.
TEST(Extract, StraightPolylinesAndBulgeThreshold) {
  auto doc = doc_with({lwpolyline({{0, 0, 1e-9}, {10, 0, 1e-9}, {10, 5, 0}}, false),
                       lwpolyline({{0, 0, 1e-7}, {10, 0, 0}}, false),
                       lwpolyline({{0, 0, 0}, {4, 0, 0}}, true),
                       lwpolyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, true)});
  auto r = extract(doc);
  EXPECT_EQ(r.stats.lwpolyline_fast, 3);
  EXPECT_EQ(r.stats.flatten_entities, 1);
  // 2 straight + (curve, at least one chord) + 1 for the closed two-vertex + 3 for the triangle.
  ASSERT_GE(r.seg.size(), 7u);
  const Seg closing = seg(r.seg, r.seg.size() - 1);
  EXPECT_EQ(closing.x1, 4);
  EXPECT_EQ(closing.y1, 3);
  EXPECT_EQ(closing.x2, 0);
  EXPECT_EQ(closing.y2, 0);
  // The triangle adds the last three segments, so the fourth from the end belongs to the closed
  // two-vertex polyline. It runs from x = 0 to x = 4, and no return edge is drawn over it.
  const Seg two = seg(r.seg, r.seg.size() - 4);
  EXPECT_EQ(two.x1, 0);
  EXPECT_EQ(two.x2, 4);
  EXPECT_EQ(two.y2, 0);
}

TEST(Extract, SolidOutlineGoesRoundTheShapeNotAcrossIt) {
  // A rectangle as CAD programs store a SOLID: corners 1, 2, 3, 4 = bottom left, bottom right,
  // top left, top right. Its outline is 1-2-4-3; a cycle 1-2-3-4 would cross it diagonally.
  auto rect = corners(EntityKind::Solid, "SOLID", {{0, 0}, {10, 0}, {0, 5}, {10, 5}});
  auto tri = corners(EntityKind::Trace, "TRACE", {{20, 0}, {30, 0}, {25, 5}});
  auto face = corners(EntityKind::Face3d, "3DFACE", {{0, 10}, {10, 10}, {10, 15}, {0, 15}});
  auto mirrored = corners(EntityKind::Solid, "SOLID", {{1, 0}, {2, 0}, {1, 1}, {2, 1}});
  // Set after corners() because the helper leaves the default extrusion; the stored corners keep
  // their positive x values.
  mirrored.extrusion = {0, 0, -1};
  auto doc = doc_with({rect, tri, face, mirrored});
  auto r = extract(doc);
  // Despite its name this counts entities, not edges: two SOLIDs and one TRACE. The 3DFACE is not
  // included.
  EXPECT_EQ(r.stats.solid_trace_outline_edges, 3);
  // Segments follow entity order: 0 to 3 rectangle, 4 to 6 triangle, 7 to 10 face, 11 to 14
  // mirrored solid. The indexes below depend on it.
  ASSERT_EQ(r.seg.size(), 4u + 3u + 4u + 4u);
  // Works only because the rectangle is parallel to the axes: its real edges keep either x or y,
  // and a diagonal changes both.
  auto is_diagonal = [](Seg s) { return s.x1 != s.x2 && s.y1 != s.y2; };
  for (std::size_t k = 0; k < 4; ++k) EXPECT_FALSE(is_diagonal(seg(r.seg, k))) << k;
  // Edge 1 runs from corner 2 at (10, 0) to corner 4 at (10, 5). Taking the corners in stored
  // order would end it at (0, 5).
  EXPECT_EQ(seg(r.seg, 1).x1, 10);
  EXPECT_EQ(seg(r.seg, 1).y2, 5);
  // The three-corner TRACE: three edges, none of zero length.
  for (std::size_t k = 4; k < 7; ++k) {
    const Seg s = seg(r.seg, k);
    EXPECT_TRUE(s.x1 != s.x2 || s.y1 != s.y2);
  }
  // The 3DFACE keeps its cyclic order.
  EXPECT_EQ(seg(r.seg, 8).x1, 10);
  EXPECT_EQ(seg(r.seg, 8).x2, 10);
  EXPECT_EQ(seg(r.seg, 8).y2, 15);
  // SOLID corners are in the entity's own coordinates: extrusion (0, 0, -1) mirrors x.
  for (std::size_t k = 11; k < 15; ++k) EXPECT_LE(seg(r.seg, k).x1, -1.0);
}

TEST(Extract, PointIsACrossAndColumnsStayParallel) {
  dxf::PointData p;
  p.location = {3, 4, 0};
  auto doc = doc_with({make(EntityKind::Point, "POINT", p), line(0, 0, 1, 1)});
  auto r = extract(doc);
  ASSERT_EQ(r.seg.size(), 3u);
  const Seg h = seg(r.seg, 0), v = seg(r.seg, 1);
  // The arms reach 0.6 to each side: 3 - 0.6 = 2.4 and 3 + 0.6 = 3.6 across, 3.4 to 4.6 upwards.
  EXPECT_DOUBLE_EQ(h.x1, 2.4);
  EXPECT_DOUBLE_EQ(h.x2, 3.6);
  EXPECT_EQ(h.y1, 4);
  EXPECT_DOUBLE_EQ(v.y1, 3.4);
  EXPECT_DOUBLE_EQ(v.y2, 4.6);
  EXPECT_EQ(r.stats.line_fast, 1);
  // A segment is one row spread over several columns. A column that missed an append would shift
  // the attributes of all later segments.
  EXPECT_EQ(r.seg.linetype.size(), r.seg.size());
  EXPECT_EQ(r.seg.alpha.size(), r.seg.size());
  EXPECT_EQ(r.seg.handle.size(), r.seg.size());
  // The handle column names the producing reference, not the entity itself, so a top-level point
  // has an empty one although the entity carries a handle.
  EXPECT_EQ(r.seg.handles.table()[r.seg.handle[0]], "");
}

TEST(Extract, LoopsOfOneEntityAreNotJoined) {
  // A hatch with an island: two square loops. No chord may run from one loop to the other.
  dxf::HatchData h;
  // The vertex list does not repeat the first corner; closed supplies the fourth edge, so two
  // loops make 8 segments.
  auto square = [](double a, double b) {
    dxf::HatchBoundaryPath loop;
    loop.flags = 2;
    loop.vertices = {{a, a, 0}, {b, a, 0}, {b, b, 0}, {a, b, 0}};
    loop.closed = true;
    return loop;
  };
  h.paths = {square(0, 10), square(4, 6)};
  auto doc = doc_with({make(EntityKind::Hatch, "HATCH", h)});
  auto r = extract(doc);
  ASSERT_EQ(r.seg.size(), 8u);
  // True only for points on the outline of the square, not inside it. A stray chord from (0, 0) to
  // (4, 4) has one end on each square, so it passes neither the outer nor the inner check.
  auto on_square = [](double x, double y, double a, double b) {
    return (x >= a && x <= b && y >= a && y <= b) &&
           (x == a || x == b || y == a || y == b);
  };
  for (std::size_t k = 0; k < r.seg.size(); ++k) {
    const Seg s = seg(r.seg, k);
    const bool outer = on_square(s.x1, s.y1, 0, 10) && on_square(s.x2, s.y2, 0, 10);
    const bool inner = on_square(s.x1, s.y1, 4, 6) && on_square(s.x2, s.y2, 4, 6);
    EXPECT_TRUE(outer || inner) << k;
  }
}

TEST(Extract, CurvesWithoutUsablePointsAreCounted) {
  dxf::CircleData zero;
  zero.radius = 0.0;
  dxf::PolylineData one;
  one.vertices.resize(1);
  one.vertices[0].location = {1, 1, 0};
  dxf::ArcData arc;
  arc.radius = 2;
  arc.start_angle = 0;
  arc.end_angle = 90;
  // The circle has no radius and the polyline a single vertex, so neither can give a segment; all
  // the segments checked below come from the arc.
  auto doc = doc_with({make(EntityKind::Circle, "CIRCLE", zero),
                       make(EntityKind::Polyline, "POLYLINE", one),
                       make(EntityKind::Arc, "ARC", arc)});
  auto r = extract(doc);
  // Entities are counted when flattening is tried, so the two that yield nothing are included.
  EXPECT_EQ(r.stats.flatten_entities, 3);
  // A curve without a segment may be counted as a failed path or as one with too few points. The
  // test fixes only the sum.
  EXPECT_EQ(r.stats.make_path_fail + r.stats.make_path_short_pts, 2);
  // The per-type table covers failed paths only; curves with too few points do not appear in it.
  EXPECT_EQ(r.stats.make_path_fail_by_type.get("CIRCLE") + r.stats.make_path_fail_by_type.get("POLYLINE"),
            r.stats.make_path_fail);
  // The quarter arc of radius 2 with chord distance 0.28 needs a few chords, all on the arc.
  ASSERT_GE(r.seg.size(), 2u);
  for (std::size_t k = 0; k < r.seg.size(); ++k) {
    const Seg s = seg(r.seg, k);
    EXPECT_NEAR(std::hypot(s.x1, s.y1), 2.0, 1e-9);
    EXPECT_NEAR(std::hypot(s.x2, s.y2), 2.0, 1e-9);
  }
}

TEST(Extract, LinetypeTable) {
  dxf::Document doc;
  dxf::Layer hidden;
  hidden.name = "GIZLI";
  hidden.linetype = "HIDDEN";
  doc.layers.push_back(hidden);
  // Needed here because resolve_linetype_id is called directly, without extract().
  doc.build_indexes();
  // Case does not matter ("dashed" gives 1), and variants with a trailing 2 get an id of their
  // family. Names that match no family, such as "ACAD_ISO02W100", give 0, the same as
  // "Continuous".
  const std::pair<const char*, int> names[] = {
      {"DASHDOT", 3}, {"HIDDEN2", 1}, {"BORDER", 1}, {"DIVIDE2", 2}, {"PHANTOM2", 4},
      {"ACAD_ISO02W100", 0}, {"BYBLOCK", 0}, {"CENTER", 3}, {"dashed", 1}, {"DOT", 2},
      {"Continuous", 0}};
  for (const auto& [name, id] : names) {
    Entity e = line(0, 0, 1, 0);
    e.linetype = name;
    EXPECT_EQ(resolve_linetype_id(e, doc), id) << name;
  }
  // With no linetype set, the entity takes that of its layer, here "HIDDEN" and so 1. An explicit
  // "BYLAYER" must act the same, and a layer that does not exist falls back to 0.
  Entity bylayer = line(0, 0, 1, 0);
  bylayer.layer = "GIZLI";
  EXPECT_EQ(resolve_linetype_id(bylayer, doc), 1);
  bylayer.linetype = "BYLAYER";
  EXPECT_EQ(resolve_linetype_id(bylayer, doc), 1);
  bylayer.layer = "YOK";
  EXPECT_EQ(resolve_linetype_id(bylayer, doc), 0);
}

TEST(Extract, AlphaTable) {
  struct Case {
    std::optional<double> transparency;
    int alpha;
  };
  // Alpha is the opaque share on a scale of 0 to 255. Transparency 0.25 leaves 0.75 * 255 =
  // 191.25, expected as 191; 0.5 leaves 127.5, expected as 128. A missing value and an explicit
  // 0.0 are both fully opaque.
  const Case cases[] = {{std::nullopt, 255}, {0.0, 255}, {0.5, 128}, {0.25, 191}, {1.0, 0}};
  for (const auto& c : cases) {
    Entity e = line(0, 0, 1, 0);
    // The entity holds the encoded DXF integer, not the fraction, so the test value goes through
    // the encoder first.
    if (c.transparency) e.transparency_raw = static_cast<std::int32_t>(dxf::encode_transparency(*c.transparency));
    EXPECT_EQ(resolve_alpha(e), c.alpha);
  }
  Entity bylayer = line(0, 0, 1, 0);
  bylayer.transparency_raw = 0;  // BYLAYER: the layer's transparency is not consulted
  EXPECT_EQ(resolve_alpha(bylayer), 255);
}

TEST(Extract, ColourTable) {
  dxf::Document doc;
  dxf::Layer green;
  green.name = "YESIL";
  green.color = 3;
  doc.layers.push_back(green);
  dxf::Layer truecolor;
  truecolor.name = "TC";
  truecolor.color = 1;
  // Differs from the layer's index colour 1 (red), so the BYLAYER case shows which of the two
  // wins: blue, the true colour.
  truecolor.true_color = 0x0000FF;
  doc.layers.push_back(truecolor);
  doc.build_indexes();
  struct Case {
    const char* name;
    std::string layer;
    int color;
    std::optional<std::int32_t> true_color;
    std::optional<dxf::Rgb> block;
    dxf::Rgb expected;
  };
  const dxf::Rgb white{1, 1, 1};
  // The order of precedence is true colour, then the index, where 256 goes to the layer and 0 to
  // the block colour. Black is a separate case because its value is 0: a check for non-zero
  // instead of presence would fall through to index 1 and give red.
  const Case cases[] = {
      {"true colour red", "0", 5, 0xFF0000, std::nullopt, {1, 0, 0}},
      {"true colour black wins over the index", "0", 1, 0x000000, std::nullopt, {0, 0, 0}},
      {"BYLAYER", "YESIL", 256, std::nullopt, std::nullopt, {0, 1, 0}},
      {"BYLAYER on a true-colour layer", "TC", 256, std::nullopt, std::nullopt, {0, 0, 1}},
      {"BYLAYER on a missing layer", "YOK", 256, std::nullopt, std::nullopt, white},
      {"BYBLOCK at top level", "0", 0, std::nullopt, std::nullopt, white},
      {"BYBLOCK in a block", "0", 0, std::nullopt, dxf::Rgb{0.5, 0.5, 0}, {0.5, 0.5, 0}},
      {"index outside the table", "0", 300, std::nullopt, std::nullopt, {0.86, 0.86, 0.9}},
      {"index 1", "0", 1, std::nullopt, std::nullopt, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    Entity e = line(0, 0, 1, 0);
    e.layer = c.layer;
    e.color = c.color;
    e.true_color = c.true_color;
    const dxf::Rgb got = rgb_for_entity(doc, e, c.block);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // The extraction resolves the same colours (it caches layer lookups).
  Entity a = line(0, 0, 1, 0);
  a.layer = "YESIL";
  Entity b = line(0, 0, 1, 0);
  b.layer = " YESIL ";  // trimmed for the layer text, looked up as stored for the colour
  auto d2 = doc_with({a, b});
  // Only the layer list is copied; extract() builds the indexes of the new document.
  d2.layers = doc.layers;
  auto r = extract(d2);
  EXPECT_EQ(r.seg.layers.table()[r.seg.layer[0]], "YESIL");
  // Equal indexes show that the name is trimmed before it goes into the string table, so both
  // spellings share one entry.
  EXPECT_EQ(r.seg.layer[0], r.seg.layer[1]);
  // Value 5 is the green part of the first segment, which comes from layer "YESIL".
  EXPECT_EQ(r.seg.xyrgb[5], 1.0);
}

TEST(Extract, ProgressSteps) {
  struct Case {
    int entities;
    std::vector<long long> calls;
  };
  std::vector<long long> every400;
  // The loop already ends with 20000 and the next line adds it again: the last regular step and
  // the closing call both report the total.
  for (long long n = 400; n <= 20000; n += 400) every400.push_back(n);
  every400.push_back(20000);
  // No entities means no call at all. 300 entities are reported in steps of 256 and then once at
  // the end; 20000 are reported every 400, which is a fiftieth of the total.
  const Case cases[] = {{0, {}}, {300, {256, 300}}, {20000, every400}};
  for (const auto& c : cases) {
    std::vector<Entity> ents;
    for (int i = 0; i < c.entities; ++i) ents.push_back(line(i, 0, i, 1));
    auto doc = doc_with(std::move(ents));
    std::vector<long long> calls;
    ExtractOptions opt;
    opt.progress = [&](long long done, long long total) {
      EXPECT_EQ(total, c.entities);
      calls.push_back(done);
    };
    auto r = extract(doc, opt);
    EXPECT_EQ(calls, c.calls) << c.entities;
    EXPECT_EQ(r.stats.modelspace_top_count, c.entities);
  }
}

TEST(Extract, LayoutChoice) {
  dxf::Document doc;
  doc.layouts[0].entities = {line(0, 0, 1, 0)};
  dxf::Layout paper;
  paper.name = "Plan";
  paper.block_name = "*Paper_Space";
  paper.entities = {line(0, 0, 2, 0), line(0, 0, 3, 0)};
  doc.layouts.push_back(paper);
  // Model space has one line and the paper layout two, so the count alone tells which layout was
  // read. Model names match in any case, and an unknown name falls back to model space instead of
  // failing.
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {std::nullopt, 1}, {"MODEL", 1}, {"modelspace", 1}, {"Yok", 1}, {"Plan", 2}};
  for (const auto& [name, count] : cases) {
    ExtractOptions opt;
    opt.layout_name = name;
    auto r = extract(doc, opt);
    EXPECT_EQ(r.seg.size(), count) << name.value_or("null");
    EXPECT_EQ(r.stats.modelspace_top_count, static_cast<std::int64_t>(count));
  }
}

// Every segment says what drew it: line work, text (glyphs or box), a point's cross or a fill's
// outline. Each entity below stands on a layer of its own, so that its segments can be found.
TEST(Extract, EverySegmentCarriesTheKindOfWhatDrewIt) {
  // Has to come before extraction, because glyph outlines are taken from the fonts in this folder.
  dxf::set_font_folder(test::source_dir() / "assets" / "fonts");
  // The drawing is written as DXF text and read back, so the kinds are checked on entities as the
  // reader delivers them.
  dxf::DxfWriter w;
  w.begin_block("LAMBA");
  w.circle({0, 0, 0}, 5, dxf::EntityStyle::on("B_CIRCLE"));
  // An attribute definition is only a template inside the block. It must draw nothing; the text
  // shown comes from the ATTRIB on the reference.
  w.attdef({0, 6, 0}, 2.5, "NO", "L1", dxf::EntityStyle::on("B_ATTDEF"));
  w.end_block();
  w.begin_block("*D1");
  w.line({0, -2, 0}, {10, -2, 0}, dxf::EntityStyle::on("D_LINE"));
  w.mtext({5, -1, 0}, 2.5, "10", 0.0, dxf::EntityStyle::on("D_TEXT"));
  w.solid({{0, -2, 0}, {1, -1.8, 0}, {1, -2.2, 0}}, dxf::EntityStyle::on("D_ARROW"));
  w.end_block();
  w.line({0, 0, 0}, {10, 0, 0}, dxf::EntityStyle::on("LINE"));
  w.lwpolyline({{0, 0, 0, 0, 0.5}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, 0}}, false, dxf::EntityStyle::on("PLINE"));
  w.arc({0, 0, 0}, 5, 0, 90, dxf::EntityStyle::on("ARC"));
  w.text({0, 20, 0}, 2.5, "NYM 3x2.5", dxf::EntityStyle::on("TEXT"));
  w.mtext({0, 30, 0}, 2.5, "A\\PB", 0.0, dxf::EntityStyle::on("MTEXT"));
  w.point({5, 5, 0}, dxf::EntityStyle::on("POINT"));
  w.solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, dxf::EntityStyle::on("SOLID"));
  w.solid({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, dxf::EntityStyle::on("TRACE"), "TRACE");
  w.solid({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, dxf::EntityStyle::on("FACE"), "3DFACE");
  dxf::HatchBoundaryPath dot;
  dot.flags = 1 | 2;
  dot.has_bulge = true;
  // Two vertices with bulge 1 are two half circles, which together form a full circle of radius 1
  // around (0, 40).
  dot.vertices = {{-1, 40, 1.0}, {1, 40, 1.0}};
  w.hatch({dot}, dxf::EntityStyle::on("HATCH"));
  w.insert("LAMBA", {50, 50, 0}, {}, {}, {{"NO", "L7", {50, 56, 0}, 2.5, dxf::EntityStyle::on("ATTRIB")}});
  dxf::DimensionData dd;
  dd.text_midpoint = {5, -1, 0};
  dd.dim_type = 32;
  dd.defpoints[0] = {0, -2, 0};
  dd.defpoints[1] = {10, -2, 0};
  dd.defpoints_present = 3;
  w.dimension("*D1", dd);
  const std::map<std::string, std::uint8_t> expected{
      {"LINE", SEGMENT_LINE_WORK},  {"PLINE", SEGMENT_LINE_WORK},  {"ARC", SEGMENT_LINE_WORK},
      {"B_CIRCLE", SEGMENT_LINE_WORK}, {"D_LINE", SEGMENT_LINE_WORK}, {"TEXT", SEGMENT_TEXT},
      {"MTEXT", SEGMENT_TEXT},      {"ATTRIB", SEGMENT_TEXT},      {"D_TEXT", SEGMENT_TEXT},
      {"POINT", SEGMENT_POINT},     {"SOLID", SEGMENT_FILL},       {"TRACE", SEGMENT_FILL},
      {"FACE", SEGMENT_FILL},       {"HATCH", SEGMENT_FILL},       {"D_ARROW", SEGMENT_FILL},
  };
  dxf::Document doc = dxf::read_bytes(w.text());
  for (const bool glyphs : {true, false}) {
    // Glyphs or boxes, each with and without the block cache, make four runs over one document;
    // the kinds must be the same in all of them.
    for (const bool block_cache : {true, false}) {
      SCOPED_TRACE(std::string(glyphs ? "glyphs" : "boxes") + (block_cache ? ", block cache" : ", no block cache"));
      ExtractOptions o;
      o.glyph_text = glyphs;
      o.use_block_cache = block_cache;
      const Extracted out = extract(doc, o);
      ASSERT_EQ(out.seg.kind.size(), out.seg.size());
      // Collects every kind seen on a layer, so a single wrong segment among many correct ones
      // makes the set differ.
      std::map<std::string, std::set<int>> kinds;
      for (std::size_t k = 0; k < out.seg.size(); ++k)
        kinds[out.seg.layers.table()[out.seg.layer[k]]].insert(out.seg.kind[k]);
      for (const auto& [layer, kind] : expected) {
        // Looking up a layer that drew nothing creates an empty set, which does not equal the
        // one-element set. An entity that vanished therefore fails here too.
        EXPECT_EQ(kinds[layer], std::set<int>{kind}) << layer;
      }
      // Uses count() because operator[] would add the entry. The loop above only adds expected
      // layers, and this one is not among them.
      EXPECT_EQ(kinds.count("B_ATTDEF"), 0u);
    }
  }
}

}  // namespace
}  // namespace velkora
