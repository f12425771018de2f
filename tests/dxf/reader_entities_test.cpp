// Entity payloads, tables, blocks and layouts as the reader gives them, on drawings written with
// the test writer (so each fixture shows the data it checks).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cad_engine/dxf/reader.h"
#include "dxf_writer/dxf_writer.h"

namespace velkora::dxf {
namespace {

// Writes small drawings with DxfWriter, parses the text with read_bytes and compares the resulting
// document with the values that went in. Most tests reach model space through this helper, which
// picks an entity by its position, so the writing order fixes the indices and a missing entity
// throws instead of reading past the end. The references and pointers taken from a document point
// into it, so each test keeps the document in a local for as long as it uses them. Several tests
// add a plain entity after a complex one to show that the reader stops at the right record.
const Entity& only(const Document& doc, std::size_t i = 0) { return doc.modelspace().entities.at(i); }

TEST(ReaderEntities, CommonAttributes) {
  DxfWriter w(DxfVersion::R2000);
  // A negative layer colour means the layer is switched off: -3 reads back as off with colour
  // index 3. The true colour is stored beside the index and does not replace it.
  w.add_layer("KABLO", -3, "DASHED", 0x00FF00);
  w.add_linetype("DASHED", "dashes", {1.0, -0.5});
  EntityStyle s = EntityStyle::on("KABLO", 0, "HIDDEN");
  s.true_color = 0x000000;  // black, not "no colour"
  s.transparency = 0.5;
  w.line({1, 2, 3}, {4, 5, 6}, s);
  // With no style given, the entity must report defaults: layer "0", colour by layer, an empty
  // linetype name, and no value for true colour or transparency.
  w.circle({0, 0, 0}, 1);  // all defaults
  EntityStyle flipped;
  flipped.extrusion = Vec3{0, 0, -1};
  w.circle({5, 2, 0}, 1, flipped);
  const Document doc = read_bytes(w.text());

  const Entity& l = only(doc, 0);
  EXPECT_EQ(l.kind, EntityKind::Line);
  EXPECT_EQ(l.layer, "KABLO");
  EXPECT_EQ(l.linetype, "HIDDEN");
  EXPECT_EQ(l.color, kColorByBlock);
  ASSERT_TRUE(l.true_color.has_value());
  // Black has the value 0, so presence is checked before the components. Treating 0 as "not set"
  // would lose the colour.
  EXPECT_EQ(*l.true_color_rgb(), (std::array<int, 3>{0, 0, 0}));
  ASSERT_TRUE(l.transparency().has_value());
  // Transparency is stored in 8 bits and 0.5 falls between two steps, so the tolerance is one step
  // of 1/255.
  EXPECT_NEAR(*l.transparency(), 0.5, 1.0 / 255);
  EXPECT_EQ(l.owner, "1");
  EXPECT_EQ(l.as<LineData>()->start, (Vec3{1, 2, 3}));
  EXPECT_EQ(l.as<LineData>()->end, (Vec3{4, 5, 6}));
  // Asking for the wrong payload type yields a null pointer, which is why other tests assert the
  // pointer before they use it.
  EXPECT_EQ(l.as<CircleData>(), nullptr);

  const Entity& c = only(doc, 1);
  EXPECT_EQ(c.layer, "0");
  EXPECT_EQ(c.color, kColorByLayer);
  EXPECT_FALSE(c.true_color.has_value());
  EXPECT_FALSE(c.transparency().has_value());
  EXPECT_EQ(c.linetype, "");
  EXPECT_EQ(only(doc, 2).extrusion, (Vec3{0, 0, -1}));

  // Layer and linetype names are matched without regard to case, so "kablo" finds "KABLO".
  const Layer* layer = doc.layer("kablo");
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->is_off());
  EXPECT_EQ(layer->color_index(), 3);
  EXPECT_EQ(*layer->true_color_rgb(), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(layer->linetype, "DASHED");
  ASSERT_NE(doc.linetype("dashed"), nullptr);
  EXPECT_EQ(doc.linetype("DASHED")->pattern, (std::vector<double>{1.0, -0.5}));
}

TEST(ReaderEntities, CurvesAndPolylines) {
  // Both formats must give the same six entities in writing order. In R12 the vertices of a
  // polyline are records of their own, and counting them as entities would shift the indices used
  // below.
  for (DxfVersion v : {DxfVersion::R12, DxfVersion::R2000}) {
    SCOPED_TRACE(v == DxfVersion::R12 ? "R12" : "R2000");
    DxfWriter w(v);
    w.arc({1, 1, 0}, 2, 30, 120);
    w.ellipse({0, 0, 0}, {4, 0, 0}, 0.5, 0.25, 3.0);
    // The fifth value of a vertex is its bulge, which belongs to the segment that starts there.
    // The -0.25 on the last vertex therefore bends the closing segment back to the first one.
    w.lwpolyline({{0, 0}, {10, 0, 0, 0, 1.0}, {10, 10}, {0, 10, 0, 0, -0.25}}, true);
    w.polyline3d({{0, 0, 0}, {1, 1, 1}, {2, 0, 3}}, false);
    SplineData sp;
    sp.degree = 2;
    sp.knots = {0, 0, 0, 1, 1, 1};
    sp.weights = {1, 0.5, 1};
    sp.control_points = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    w.spline(sp);
    w.solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const Document doc = read_bytes(w.text());
    const auto& ms = doc.modelspace().entities;
    ASSERT_EQ(ms.size(), 6u);

    const auto* arc = ms[0].as<ArcData>();
    ASSERT_NE(arc, nullptr);
    // Arc angles stay in degrees as the file has them, while the ellipse parameters below are
    // radians. Code that handles both must not mix the units.
    EXPECT_EQ(arc->start_angle, 30.0);
    EXPECT_EQ(arc->end_angle, 120.0);
    const auto* el = ms[1].as<EllipseData>();
    ASSERT_NE(el, nullptr);
    EXPECT_EQ(el->ratio, 0.5);
    EXPECT_EQ(el->start_param, 0.25);
    EXPECT_EQ(el->end_param, 3.0);

    // R12 has no light-weight polyline: the writer uses POLYLINE with VERTEX records.
    if (v == DxfVersion::R2000) {
      const auto* lw = ms[2].as<LwPolylineData>();
      ASSERT_NE(lw, nullptr);
      EXPECT_TRUE(lw->closed());
      EXPECT_TRUE(lw->has_arc());
      ASSERT_EQ(lw->vertices.size(), 4u);
      EXPECT_EQ(lw->vertices[1].bulge, 1.0);
      EXPECT_EQ(lw->vertices[3].bulge, -0.25);
      EXPECT_EQ(lw->vertices[2].x, 10.0);
    } else {
      const auto* pl = ms[2].as<PolylineData>();
      ASSERT_NE(pl, nullptr);
      EXPECT_TRUE(pl->closed());
      EXPECT_TRUE(pl->is_2d());
      ASSERT_EQ(pl->vertices.size(), 4u);
      EXPECT_EQ(pl->vertices[1].bulge, 1.0);
    }
    const auto* p3 = ms[3].as<PolylineData>();
    // A 3D polyline uses the same payload type as the old 2D one, so only its flags tell them
    // apart. The z of each vertex must survive, as the 3 in the last location shows.
    ASSERT_NE(p3, nullptr);
    EXPECT_TRUE(p3->is_3d());
    ASSERT_EQ(p3->vertices.size(), 3u);
    EXPECT_EQ(p3->vertices[2].location, (Vec3{2, 0, 3}));

    const auto* s = ms[4].as<SplineData>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->degree, 2);
    // Knots and weights are compared exactly: 3 control points of degree 2 need 3 + 2 + 1 = 6
    // knots, and there is one weight per control point.
    EXPECT_EQ(s->knots, sp.knots);
    EXPECT_EQ(s->weights, sp.weights);
    EXPECT_TRUE(s->rational());
    EXPECT_EQ(s->control_points[1], (Vec3{1, 2, 0}));

    const auto* so = ms[5].as<CornersData>();
    ASSERT_NE(so, nullptr);
    // A triangle fills all four corner slots by repeating the third corner, so corner_count is
    // what tells it from a quadrilateral.
    EXPECT_EQ(so->corner_count, 3);
    EXPECT_EQ(so->corners[3], so->corners[2]);
  }
}

TEST(ReaderEntities, TextAndLongMText) {
  DxfWriter w(DxfVersion::R2000);
  TextOptions o;
  o.rotation = 30;
  o.halign = 1;
  o.valign = 2;
  // The alignment point is a second position that goes with the justification codes. The reader
  // reports its presence separately, since a point at the origin could not be told from a missing
  // one.
  o.align_point = Vec3{5, 5, 0};
  w.text({1, 2, 0}, 2.5, "Priz hattı", {}, o);
  std::string long_text;
  // The loop builds about 1350 characters, far more than the 250 that one text group holds, so the
  // writer has to split it. The accented letters make any loss at a split visible, and the
  // paragraph code stays in the text unchanged.
  for (int i = 0; i < 80; ++i) long_text += "satır ğüşiöç " + std::to_string(i) + "\\P";
  w.mtext({0, 0, 0}, 3, long_text, 40, {}, 5);
  const Document doc = read_bytes(w.text());
  const auto* t = only(doc, 0).as<TextData>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, "Priz hattı");
  EXPECT_EQ(t->rotation, 30.0);
  EXPECT_EQ(t->halign, 1);
  EXPECT_EQ(t->valign, 2);
  EXPECT_TRUE(t->has_align_point);
  EXPECT_EQ(t->align_point.x, 5.0);
  const auto* m = only(doc, 1).as<MTextData>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, long_text);  // joined from several group-3 chunks
  EXPECT_EQ(m->attachment, 5);
  EXPECT_EQ(m->reference_width, 40.0);
}

TEST(ReaderEntities, BlocksInsertsAndAttributes) {
  DxfWriter w(DxfVersion::R2000);
  // The base point is off the origin so that it can be told from a default of zero.
  w.begin_block("PRIZ", {1, 1, 0});
  w.circle({0, 0, 0}, 1, EntityStyle::on("0", 0));
  w.attdef({0, 2, 0}, 1, "NO", "P?");
  w.end_block();
  InsertOptions grid;
  grid.rows = 3;
  grid.columns = 4;
  grid.row_spacing = 10;
  grid.column_spacing = 20;
  grid.rotation = 90;
  grid.scale = {-1, 2, 1};
  // The reference spells the block name in lower case although the block is defined in capitals.
  // The insert keeps the spelling it was given, so finding the block depends on the lookup
  // ignoring case.
  const std::string h = w.insert("priz", {5, 6, 0}, grid, EntityStyle::on("PRIZ"),
                                 {{"NO", "P1", {5, 8, 0}, 1, {}}, {"TIP", "TOPRAKLI", {5, 9, 0}, 1, {}}});
  w.line({0, 0, 0}, {1, 1, 0});
  const Document doc = read_bytes(w.text());

  const Block* b = doc.block("Priz");  // block names are found without case
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->base_point, (Vec3{1, 1, 0}));
  // The block owns its circle and attribute definition; neither its end record nor these two
  // entities may turn up in model space.
  ASSERT_EQ(b->entities.size(), 2u);
  EXPECT_EQ(b->entities[1].kind, EntityKind::Attdef);
  EXPECT_EQ(b->entities[1].as<TextData>()->tag, "NO");

  ASSERT_EQ(doc.modelspace().entities.size(), 2u);  // ATTRIB and SEQEND belong to the INSERT
  const Entity& ins = only(doc, 0);
  EXPECT_EQ(ins.handle, h);
  const auto* d = ins.as<InsertData>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->block_name, "priz");
  EXPECT_EQ(d->row_count, 3);
  EXPECT_EQ(d->column_count, 4);
  // The count is rows times columns, 3 * 4 = 12. The file still holds one insert, and the cells
  // are not expanded by the reader.
  EXPECT_EQ(d->cell_count(), 12);
  EXPECT_EQ(d->row_spacing, 10.0);
  EXPECT_EQ(d->column_spacing, 20.0);
  EXPECT_EQ(d->rotation, 90.0);
  // The negative x scale mirrors the block and must be kept with its sign.
  EXPECT_EQ(d->scale, (Vec3{-1, 2, 1}));
  ASSERT_EQ(d->attribs.size(), 2u);
  EXPECT_EQ(d->attribs[1].kind, EntityKind::Attrib);
  EXPECT_EQ(d->attribs[1].as<TextData>()->tag, "TIP");
  EXPECT_EQ(d->attribs[1].as<TextData>()->text, "TOPRAKLI");
  EXPECT_FALSE(d->seqend_handle.empty());
  // Lookup by handle reaches layout entities, block entities and attributes.
  EXPECT_EQ(doc.entity_by_handle(h), &ins);
  EXPECT_EQ(doc.entity_by_handle(d->attribs[0].handle), &d->attribs[0]);
  EXPECT_EQ(doc.entity_by_handle(b->entities[0].handle), &b->entities[0]);
  EXPECT_EQ(doc.entity_by_handle("FFFFFF"), nullptr);
  EXPECT_EQ(only(doc, 1).type, "LINE");
}

TEST(ReaderEntities, HatchBoundaryPathsAndPatternData) {
  DxfWriter w(DxfVersion::R2000);
  HatchBoundaryPath poly;
  // Flag 2 marks a polyline loop, whose data is a vertex list with bulges; the second path lacks
  // it and is a list of typed edges. The reader has to choose the layout from this flag before it
  // reads on.
  poly.flags = 1 | 2;
  poly.vertices = {{0, 0, 0}, {10, 0, 0.5}, {10, 10, 0}, {0, 10, 0}};
  HatchBoundaryPath edges;
  edges.flags = 16;
  edges.edges.push_back({HatchEdgeType::Line, HatchLineEdge{{0, 0}, {5, 0}}});
  edges.edges.push_back({HatchEdgeType::Arc, HatchArcEdge{{5, 2}, 2, 270, 90, false}});
  edges.edges.push_back({HatchEdgeType::Ellipse, HatchEllipseEdge{{2, 4}, {3, 0}, 0.5, 0, 180, true}});
  HatchSplineEdge se;
  se.degree = 3;
  // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Both counts are checked below
  // because a wrong one would make the reader take following values as part of the edge.
  se.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  se.control_points = {{0, 4}, {0, 3}, {0, 1}, {0, 0}};
  edges.edges.push_back({HatchEdgeType::Spline, se});
  w.hatch({poly, edges}, {}, "ANSI31");  // a pattern hatch: its definition lines follow the paths
  w.line({0, 0, 0}, {3, 3, 0});
  const Document doc = read_bytes(w.text());
  ASSERT_EQ(doc.modelspace().entities.size(), 2u);
  const auto* h = only(doc, 0).as<HatchData>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->pattern_name, "ANSI31");
  // A named pattern is not a solid fill, and its definition lines are read in addition to the two
  // boundary paths.
  EXPECT_FALSE(h->solid_fill);
  EXPECT_EQ(h->pattern_lines.size(), 1u);
  ASSERT_EQ(h->paths.size(), 2u);
  ASSERT_TRUE(h->paths[0].is_polyline());
  ASSERT_EQ(h->paths[0].vertices.size(), 4u);
  EXPECT_EQ(h->paths[0].vertices[1].bulge, 0.5);
  const auto& e = h->paths[1].edges;
  ASSERT_EQ(e.size(), 4u);
  const auto* arc = std::get_if<HatchArcEdge>(&e[1].data);
  ASSERT_NE(arc, nullptr);
  // The edge keeps its stored angle of 270 although it runs clockwise. Turning it into a real
  // direction is left to the code that builds curves, which must use the angle and this flag
  // together.
  EXPECT_FALSE(arc->ccw);
  EXPECT_EQ(arc->start_angle, 270.0);
  const auto* ell = std::get_if<HatchEllipseEdge>(&e[2].data);
  ASSERT_NE(ell, nullptr);
  EXPECT_EQ(ell->ratio, 0.5);
  const auto* spl = std::get_if<HatchSplineEdge>(&e[3].data);
  ASSERT_NE(spl, nullptr);
  EXPECT_EQ(spl->control_points.size(), 4u);
  EXPECT_EQ(spl->knots.size(), 8u);
  // Nothing of the hatch leaks into the next entity.
  EXPECT_EQ(only(doc, 1).as<LineData>()->end.x, 3.0);
}

TEST(ReaderEntities, AnnotationsKeepTheirGeometryData) {
  DxfWriter w(DxfVersion::R2000);
  w.begin_block("*D1");
  w.line({0, 0, 0}, {10, 0, 0});
  w.end_block();
  DimensionData dd;
  dd.defpoint = {10, 0, 0};
  dd.text_midpoint = {5, 1, 0};
  dd.dim_type = 32;
  dd.defpoints[0] = {0, -2, 0};
  dd.defpoints[1] = {10, -2, 0};
  // This is a bit mask: 3 sets bits 0 and 1, so defpoints[0] and defpoints[1] are present. They
  // correspond to groups 13 and 14, which is why asking for 14 gives (10, -2, 0) and asking for 15
  // gives nothing.
  dd.defpoints_present = 3;
  w.dimension("*D1", dd);
  w.leader({{0, 0, 0}, {5, 5, 0}, {8, 5, 0}});
  w.mline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, 2.0);
  // A multileader with text content, written as raw tags in the nested form newer files use.
  w.raw_entity("MULTILEADER",
               {{100, "AcDbMLeader"}, {300, "CONTEXT_DATA{"}, {40, "1.0"}, {10, "8"}, {20, "6"}, {30, "0"},
                {41, "2.5"}, {290, "1"}, {304, "Priz\\Phatt\\U+0131"}, {12, "9"}, {22, "6"}, {32, "0"},
                {302, "LEADER{"}, {290, "1"}, {291, "1"}, {10, "8"}, {20, "6"}, {30, "0"}, {11, "1"}, {21, "0"},
                {31, "0"}, {40, "2"}, {304, "LEADER_LINE{"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "4"}, {20, "3"},
                {30, "0"}, {91, "0"}, {305, "}"}, {303, "}"}, {301, "}"}, {340, "AB"}, {170, "1"}, {172, "2"},
                {10, "1"}, {20, "1"}, {30, "1"}});
  const Document doc = read_bytes(w.text());
  const auto& ms = doc.modelspace().entities;
  // The line drawn inside "*D1" belongs to that block, so only the four annotations count here.
  ASSERT_EQ(ms.size(), 4u);

  const auto* dim = ms[0].as<DimensionData>();
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->block_name, "*D1");
  EXPECT_EQ(dim->defpoint_n(14), (Vec3{10, -2, 0}));
  EXPECT_FALSE(dim->defpoint_n(15).has_value());
  ASSERT_NE(doc.block(dim->block_name), nullptr);
  // The leading asterisk makes a block anonymous. The dimension reaches its drawn geometry by this
  // name.
  EXPECT_TRUE(doc.block("*D1")->is_anonymous());

  const auto* ld = ms[1].as<LeaderData>();
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(ld->vertices.size(), 3u);
  EXPECT_TRUE(ld->arrowhead);

  const auto* ml = ms[2].as<MLineData>();
  ASSERT_NE(ml, nullptr);
  EXPECT_EQ(ml->scale, 2.0);
  ASSERT_EQ(ml->vertices.size(), 3u);
  EXPECT_EQ(ml->vertices[2].location, (Vec3{10, 5, 0}));
  // There is one parameter list per line element of the style, here two parallel lines, at each
  // vertex.
  EXPECT_EQ(ml->vertices[0].element_params.size(), 2u);

  const Entity& mle = ms[3];
  EXPECT_EQ(mle.kind, EntityKind::MLeader);
  const auto* m = mle.as<MLeaderData>();
  ASSERT_NE(m, nullptr);
  // The escape \U+0131 becomes the letter it names, but the paragraph code \P is formatting and
  // stays for whoever lays out the text.
  EXPECT_EQ(m->context.text, "Priz\\Phattı");
  EXPECT_EQ(m->context.text_location, (Vec3{9, 6, 0}));
  ASSERT_EQ(m->context.leaders.size(), 1u);
  EXPECT_EQ(m->context.leaders[0].last_leader_point, (Vec3{8, 6, 0}));
  ASSERT_EQ(m->context.leaders[0].lines.size(), 1u);
  // The meaning of group 10 depends on the nesting. Inside the line section it is a vertex and
  // occurs twice, in the leader section it is the last leader point, and after the context has
  // closed it is the block scale.
  EXPECT_EQ(m->context.leaders[0].lines[0].vertices.size(), 2u);
  EXPECT_EQ(m->content_type, 2);
  EXPECT_EQ(m->style_handle, "AB");
  EXPECT_EQ(m->block_scale, (Vec3{1, 1, 1}));  // the entity-level 10 after the context
}

TEST(ReaderEntities, LayoutsInTabOrderWithTheirEntities) {
  for (DxfVersion v : {DxfVersion::R12, DxfVersion::R2000}) {
    SCOPED_TRACE(v == DxfVersion::R12 ? "R12" : "R2000");
    DxfWriter w(v);
    w.line({0, 0, 0}, {1, 0, 0});
    EntityStyle plan;
    plan.layout = "Plan";
    w.add_layout("Plan");
    w.circle({0, 0, 0}, 1, plan);
    w.circle({0, 0, 0}, 2, plan);
    // R12 has a single paper space, so a second layout is added only for R2000.
    if (v == DxfVersion::R2000) {
      w.add_layout("Kesit");
      EntityStyle kesit;
      kesit.layout = "Kesit";
      w.point({1, 1, 0}, kesit);
    }
    // Written after the paper space entities on purpose: it must still join the first line in
    // model space, giving two entities there.
    w.line({0, 0, 0}, {2, 0, 0});
    const Document doc = read_bytes(w.text());
    ASSERT_GE(doc.layouts.size(), 2u);
    EXPECT_TRUE(doc.layouts[0].is_model);
    EXPECT_EQ(doc.modelspace().entities.size(), 2u);
    // R12 has no place to store a layout name, so "Plan" is lost and the reader supplies
    // "Layout1". In R2000 the names come back in the order they were added, after the model tab.
    const std::vector<std::string> expected =
        v == DxfVersion::R12 ? std::vector<std::string>{"Model", "Layout1"}
                             : std::vector<std::string>{"Model", "Plan", "Kesit"};
    EXPECT_EQ(doc.layout_names(), expected);
    const Layout* paper = doc.layout(expected[1]);
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->entities.size(), 2u);
    EXPECT_TRUE(paper->entities[0].paperspace);
    if (v == DxfVersion::R2000) {
      EXPECT_EQ(doc.layout("kesit")->entities.size(), 1u);
      // Model space can also be found by name without regard to case, and it is the same object
      // that modelspace() returns.
      EXPECT_EQ(doc.layout("MODEL"), &doc.modelspace());
    }
    EXPECT_EQ(doc.layout("nope"), nullptr);
  }
}

TEST(ReaderEntities, UnknownTypesAreKeptByName) {
  DxfWriter w(DxfVersion::R2000);
  w.raw_entity("ACAD_PROXY_ENTITY", {{90, "498"}});
  w.raw_entity("HELIX", {{10, "0"}, {20, "0"}});
  w.raw_entity("XLINE", {{100, "AcDbXline"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "0"}, {21, "1"}, {31, "0"}});
  const Document doc = read_bytes(w.text());
  // Types without a payload still take their place in the list, so a caller can report them by
  // name and positions stay in step with the file.
  ASSERT_EQ(doc.modelspace().entities.size(), 3u);
  EXPECT_EQ(only(doc, 0).type, "ACAD_PROXY_ENTITY");
  EXPECT_EQ(only(doc, 0).kind, EntityKind::Unknown);
  EXPECT_EQ(only(doc, 1).type, "HELIX");
  // The direction comes from groups 11, 21 and 31, while 10, 20 and 30 hold the point the line
  // passes through.
  EXPECT_EQ(only(doc, 2).as<XLineData>()->direction, (Vec3{0, 1, 0}));
}

}  // namespace
}  // namespace velkora::dxf
