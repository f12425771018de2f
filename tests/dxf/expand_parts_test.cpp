// Expansion of block references, multiple inserts and annotations into parts, checked through
// the world-space segments their paths flatten to.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/geom_entity_path.h"
#include "cad_engine/dxf/geom_flatten.h"

using namespace velkora::dxf;

namespace {

// The colour defaults to 256, the DXF index for BYLAYER, so a test that needs a BYBLOCK part has
// to pass 0 itself.
Entity line(Vec3 a, Vec3 b, int color = 256) {
  Entity e;
  e.kind = EntityKind::Line;
  e.type = "LINE";
  e.color = color;
  e.data = LineData{a, b, 0.0};
  return e;
}

Entity circle(Vec3 c, double r) {
  Entity e;
  e.kind = EntityKind::Circle;
  e.type = "CIRCLE";
  e.data = CircleData{c, r, 0.0};
  return e;
}

// Scale, rotation and row and column counts keep the InsertData defaults; tests change them
// afterwards through as<InsertData>(). The handle matters because the cells of a multiple insert
// build their own handles from it.
Entity insert(std::string block, Vec3 at, std::string handle = "A1") {
  Entity e;
  e.kind = EntityKind::Insert;
  e.type = "INSERT";
  e.handle = std::move(handle);
  InsertData d;
  d.block_name = std::move(block);
  d.insert = at;
  e.data = std::move(d);
  return e;
}

// Tests call build_indexes() after the last block has been added, once names, owners and entities
// are final, because references are resolved by name or by record handle.
Block& add_block(Document& doc, std::string name, std::vector<Entity> ents) {
  Block b;
  b.name = std::move(name);
  b.entities = std::move(ents);
  doc.blocks.push_back(std::move(b));
  return doc.blocks.back();
}

// Stores copies in arrival order, so parts can be read after the expansion has returned and can be
// picked by index where a test depends on the order.
struct Collect : PartSink {
  std::vector<std::pair<Entity, Matrix44>> parts;
  void part(const Entity& e, const Matrix44& m) override { parts.emplace_back(e, m); }
};

// A segment has a direction: a comes before b along the path, and the tests compare the two ends
// separately.
struct Seg {
  Vec2 a, b;
};

// The segments of a part (chord distance 0.01).
std::vector<Seg> segments_of(const Entity& e, const Matrix44& m) {
  std::vector<Seg> out;
  Path p;
  // An entity without a path gives an empty list, so callers that take a first segment either
  // assert the size first or use at(0), which throws instead of reading past the end.
  if (!entity_path(e, m, p)) return out;
  // Neighbours are joined within one list only, so no false segment bridges the gap between two
  // subpaths.
  for (const auto& l : flatten_path_to_lists(p, 0.01))
    for (std::size_t i = 1; i < l.size(); ++i) out.push_back({l[i - 1], l[i]});
  return out;
}

// Each call gets a fresh default budget, so one expansion cannot use up the allowance of the next.
// An ExpandError passes straight through to the caller's EXPECT_THROW.
std::vector<std::pair<Entity, Matrix44>> annotation_parts(const Document& doc, const Entity& e,
                                                          const Matrix44& m = {}) {
  Collect c;
  ExpansionBudget budget;
  expand_annotation(doc, e, m, c, budget);
  return c.parts;
}

int count_kind(const std::vector<std::pair<Entity, Matrix44>>& parts, EntityKind k) {
  int n = 0;
  for (const auto& [e, m] : parts) n += e.kind == k;
  return n;
}

// The tolerance is absolute and applies to each axis separately, which suits the small coordinates
// used here.
bool near(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }

}  // namespace

// The block part stays a circle paired with a matrix, and the scale is applied when its path is
// built. Its points therefore lie on the ellipse to rounding error, which a circle cut into chords
// beforehand or drawn with an averaged radius would not achieve for both axes.
TEST(ExpandInsert, CircleUnderNonUniformScaleIsTheExactEllipse) {
  Document doc;
  add_block(doc, "SYM", {circle({1, 0, 0}, 2)});
  doc.build_indexes();
  Entity ins = insert("SYM", {10, 10, 0});
  // as<InsertData>() gives access to the data held inside the entity, so this changes ins itself.
  // The circle's centre x becomes 10 + 2 * 1 = 12 and its x semi-axis 2 * 2 = 4, while y keeps 10
  // and 2.
  ins.as<InsertData>()->scale = {2, 1, 1};
  Collect c;
  ExpansionBudget budget;
  for_each_insert_cell(doc, ins, {}, budget, [&](const InsertCell& cell) {
    expand_block_cell(doc, ins, cell, {}, c, budget);
    return true;
  });
  ASSERT_EQ(c.parts.size(), 1u);
  auto segs = segments_of(c.parts[0].first, c.parts[0].second);
  // Guards the loop below, which would pass without checking anything if the part had no segments.
  ASSERT_GT(segs.size(), 8u);
  for (const auto& s : segs) {
    // Centre (12, 10), semi-axes 4 and 2.
    double ex = (s.a.x - 12) / 4, ey = (s.a.y - 10) / 2;
    EXPECT_NEAR(ex * ex + ey * ey, 1.0, 1e-12);
  }
}

TEST(ExpandInsert, MultipleInsertCellsHaveTheirOwnHandlesAndPlaces) {
  Document doc;
  add_block(doc, "B", {line({0, 0, 0}, {1, 0, 0})});
  doc.build_indexes();
  Entity ins = insert("B", {100, 0, 0}, "2F");
  auto& d = *ins.as<InsertData>();
  d.row_count = 3;
  d.column_count = 4;
  d.row_spacing = 10;
  d.column_spacing = 20;
  d.scale = {3, 3, 1};  // spacing is not scaled
  EXPECT_EQ(insert_cell_count(ins), 12);
  // A set drops duplicates, so a size of 12 after 12 cells proves that every handle is distinct.
  std::set<std::string> handles;
  std::vector<Vec2> starts;
  ExpansionBudget budget;
  auto n = for_each_insert_cell(doc, ins, {}, budget, [&](const InsertCell& cell) {
    handles.insert(cell.handle);
    Collect c;
    expand_block_cell(doc, ins, cell, {}, c, budget);
    // The block's line starts at the block origin, so the start of its segment is the cell's own
    // insertion point. Cell 6 must land on (140, 10); if the spacing were multiplied by the scale
    // of 3 it would land on (220, 30).
    starts.push_back(segments_of(c.parts.at(0).first, c.parts.at(0).second).at(0).a);
    return true;
  });
  EXPECT_EQ(n, 12);
  EXPECT_EQ(handles.size(), 12u);
  // The suffix counts from 0 and is decimal, although the handle before it is hexadecimal: the
  // twelfth cell is #11, not #B.
  EXPECT_TRUE(handles.count("2F#0") && handles.count("2F#11"));
  // Cell k = row * 4 + column: cell 6 is row 1, column 2.
  EXPECT_TRUE(near(starts[6], {100 + 2 * 20, 10}));
  // A single reference keeps its own handle.
  Entity single = insert("B", {0, 0, 0}, "30");
  for_each_insert_cell(doc, single, {}, budget, [&](const InsertCell& cell) {
    EXPECT_EQ(cell.handle, "30");
    return true;
  });
}

// With extrusion (0, 0, -1) the arbitrary axis rule makes the object x axis world -X and keeps y.
// The same flip has to reach both a plain entity's path and a block reference's matrix.
TEST(ExpandInsert, ExtrusionMirrorsTheObjectCoordinates) {
  Entity c = circle({5, 2, 0}, 1);
  c.extrusion = {0, 0, -1};
  Path p;
  ASSERT_TRUE(entity_path(c, {}, p));
  // get_if returns null when the piece is not an arc, so the assertion must come before the centre
  // is read.
  auto* arc = std::get_if<ArcPiece>(&p.subpaths[0].pieces[0]);
  ASSERT_TRUE(arc);
  EXPECT_TRUE(near(arc->center, {-5, 2}));
  Document doc;
  add_block(doc, "B", {line({0, 0, 0}, {1, 0, 0})});
  doc.build_indexes();
  Entity ins = insert("B", {5, 2, 0});
  ins.extrusion = {0, 0, -1};
  Matrix44 m = block_reference_matrix(block_placement(doc, ins));
  EXPECT_TRUE(near(xy(m.apply({0, 0, 0})), {-5, 2}));
  // The block's own x axis is mirrored too: block point (1, 0) is (6, 2) in object coordinates and
  // (-6, 2) in the world.
  EXPECT_TRUE(near(xy(m.apply({1, 0, 0})), {-6, 2}));
}

// Each pass through LOOP yields one line and two more references to LOOP, so the expansion tree
// never ends by itself. Running out of budget must stop it quietly and leave a warning, whereas a
// missing block is an error that throws.
TEST(ExpandInsert, SelfReferencingBlockEndsOnTheBudget) {
  Document doc;
  add_block(doc, "LOOP", {line({0, 0, 0}, {1, 1, 0}), insert("LOOP", {1, 0, 0}, "L1"),
                          insert("LOOP", {0, 1, 0}, "L2")});
  add_block(doc, "MISSING_REF", {insert("NOPE", {0, 0, 0})});
  doc.build_indexes();
  // The walk goes depth first through the first nested reference, so the call stack can grow as
  // deep as the budget allows. Raising this limit raises the stack use as well.
  ExpansionBudget budget(5000);
  std::size_t lines = 0;
  // A walker like the extraction's, without a depth limit: only the budget stops it.
  std::function<void(const Entity&, const Matrix44&)> walk = [&](const Entity& e, const Matrix44& m) {
    if (e.kind != EntityKind::Insert) {
      ++lines;
      return;
    }
    for_each_insert_cell(doc, e, m, budget, [&](const InsertCell& cell) {
      // A local struct cannot use the enclosing function's local variables, so the recursive
      // walker is handed over as a pointer. It outlives the sink, which exists for one cell only.
      struct Sink : PartSink {
        std::function<void(const Entity&, const Matrix44&)>* w;
        void part(const Entity& p, const Matrix44& pm) override { (*w)(p, pm); }
      } sink;
      sink.w = &walk;
      expand_block_cell(doc, e, cell, m, sink, budget);
      return true;
    });
  };
  walk(insert("LOOP", {0, 0, 0}), {});
  EXPECT_TRUE(budget.exhausted());
  EXPECT_GT(lines, 0u);
  EXPECT_NE(budget.warning().find("5000"), std::string::npos);

  // A 32767 x 32767 multiple insert stops on the budget too, long before its billion cells.
  Entity huge = insert("MISSING_REF", {0, 0, 0}, "H");
  huge.as<InsertData>()->row_count = 32767;
  huge.as<InsertData>()->column_count = 32767;
  ExpansionBudget small(1000);
  // The callback expands nothing, so the budget is spent on visiting cells alone and the
  // unresolved NOPE inside the block plays no part.
  auto cells = for_each_insert_cell(doc, huge, {}, small, [](const InsertCell&) { return true; });
  EXPECT_EQ(cells, 1000);
  EXPECT_TRUE(small.exhausted());
  // A single refusal means the walk gave up at the first denied cell instead of asking again for
  // each of the remaining ones.
  EXPECT_EQ(small.refused(), 1u);

  ExpansionBudget fresh;
  Collect c;
  Entity bad = insert("NOPE", {0, 0, 0});
  InsertCell cell;
  EXPECT_THROW(expand_block_cell(doc, bad, cell, {}, c, fresh), ExpandError);
  EXPECT_TRUE(fresh.warning().empty());
}

TEST(ExpandAnnotation, DimensionExpandsToItsBlockAtTopLevelAndInsideABlock) {
  Document doc;
  Entity l1 = line({0, 0, 0}, {10, 0, 0}, /*BYBLOCK*/ 0);
  // Parts keep the order of the block's entities, so index 0 below is the BYBLOCK line from (0, 0)
  // to (10, 0).
  add_block(doc, "*D1", {l1, line({0, 0, 0}, {0, 5, 0})});
  Entity dim;
  dim.kind = EntityKind::Dimension;
  dim.type = "DIMENSION";
  dim.handle = "D1";
  dim.color = 3;
  DimensionData dd;
  dd.block_name = "*D1";
  dim.data = dd;
  add_block(doc, "HOLDER", {dim});
  doc.build_indexes();

  auto top = annotation_parts(doc, dim);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].first.color, 3);  // BYBLOCK part takes the dimension's colour
  auto s = segments_of(top[0].first, top[0].second);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(near(s[0].b, {10, 0}));

  // Inside a block reference: the dimension arrives as a block part with the reference's matrix.
  Entity ins = insert("HOLDER", {100, 50, 0});
  ins.as<InsertData>()->rotation = 90;
  Collect c;
  ExpansionBudget budget;
  for_each_insert_cell(doc, ins, {}, budget, [&](const InsertCell& cell) {
    expand_block_cell(doc, ins, cell, {}, c, budget);
    return true;
  });
  // Expanding the block does not open the dimension inside it. It arrives as one part, and the
  // caller passes it on to expand_annotation together with the matrix it came with.
  ASSERT_EQ(c.parts.size(), 1u);
  auto inner = annotation_parts(doc, c.parts[0].first, c.parts[0].second);
  ASSERT_EQ(inner.size(), 2u);
  auto si = segments_of(inner[0].first, inner[0].second);
  EXPECT_TRUE(near(si[0].a, {100, 50}));
  // The 90 degree rotation turns (10, 0) into (0, 10), and the insertion point moves that to (100,
  // 60). Dropping the part's matrix would leave the line at the origin.
  EXPECT_TRUE(near(si[0].b, {100, 60}));

  Entity lost = dim;
  lost.as<DimensionData>()->block_name = "*D404";
  EXPECT_THROW(annotation_parts(doc, lost), ExpandError);
}

// Four vertices make three line parts, and the arrowhead is a separate solid. All of them take
// over the leader's layer.
TEST(ExpandAnnotation, LeaderGivesItsSegmentsAndAnArrowhead) {
  Document doc;
  DimStyle ds;
  ds.name = "STANDARD";
  ds.dimasz = 2.5;
  doc.dimstyles.push_back(ds);
  doc.build_indexes();
  Entity e;
  e.kind = EntityKind::Leader;
  e.type = "LEADER";
  e.layer = "NOTES";
  LeaderData d;
  d.vertices = {{0, 0, 0}, {10, 10, 0}, {20, 10, 0}, {30, 10, 0}};
  e.data = d;
  auto parts = annotation_parts(doc, e);
  EXPECT_EQ(count_kind(parts, EntityKind::Line), 3);
  ASSERT_EQ(count_kind(parts, EntityKind::Solid), 1);
  for (const auto& [p, m] : parts) {
    EXPECT_EQ(p.layer, "NOTES");
    if (p.kind == EntityKind::Solid) {
      auto pts = corner_world_points(p, m);
      EXPECT_TRUE(near(pts[0], {0, 0}));  // the tip sits on the first vertex
      // The tip is at the origin, so half the length of the sum of the two base corners is the
      // distance from the tip to the middle of the base, which has to equal the arrow size of 2.5.
      double back = std::hypot(pts[1].x + pts[2].x, pts[1].y + pts[2].y) / 2;
      EXPECT_NEAR(back, 2.5, 1e-9);
    }
  }
  e.as<LeaderData>()->arrowhead = false;
  EXPECT_EQ(annotation_parts(doc, e).size(), 3u);
  // One vertex cannot form a segment, so the leader is rejected rather than expanded to nothing.
  e.as<LeaderData>()->vertices.resize(1);
  EXPECT_THROW(annotation_parts(doc, e), ExpandError);
}

TEST(ExpandAnnotation, MultileaderWithTextOrBlockContent) {
  Document doc;
  add_block(doc, "TAG", {circle({0, 0, 0}, 1)});
  // The content refers to its block by the handle of the block record, not by name. This owner
  // value links the block to the record below.
  doc.blocks.back().owner = "BR1";
  BlockRecord rec;
  rec.name = "TAG";
  rec.handle = "BR1";
  doc.block_records.push_back(rec);
  doc.build_indexes();

  Entity e;
  e.kind = EntityKind::MLeader;
  e.type = "MULTILEADER";
  e.handle = "ML";
  MLeaderData d;
  d.dogleg_length = 4;
  d.context.arrow_size = 1;
  d.context.has_mtext = true;
  d.context.text = "Pano\\PA1";
  d.context.text_height = 2.5;
  d.context.text_location = {24, 10, 0};
  MLeaderLeader leader;
  leader.last_leader_point = Vec3{20, 10, 0};
  leader.dogleg_vector = Vec3{1, 0, 0};
  // Both dogleg lengths are 4, so the result is the same whichever one is used: from the landing
  // at (20, 10) along (1, 0) to (24, 10).
  leader.dogleg_length = 4;
  MLeaderLine ll;
  ll.vertices = {{0, 0, 0}, {10, 10, 0}};
  leader.lines.push_back(ll);
  d.context.leaders.push_back(leader);
  e.data = d;

  auto parts = annotation_parts(doc, e);
  // Two leader pieces (arrow point, vertex, landing), the dogleg, the arrowhead, the text.
  EXPECT_EQ(count_kind(parts, EntityKind::Line), 3);
  EXPECT_EQ(count_kind(parts, EntityKind::Solid), 1);
  ASSERT_EQ(count_kind(parts, EntityKind::MText), 1);
  for (const auto& [p, m] : parts) {
    if (p.kind == EntityKind::MText) {
      // The paragraph code \P reaches the text part unparsed; splitting it into lines is left to
      // whoever draws the part.
      EXPECT_EQ(p.as<MTextData>()->text, "Pano\\PA1");
    }
  }
  // The dogleg is searched for among the line parts, so the test does not depend on the order in
  // which they are emitted.
  bool dogleg = false;
  for (const auto& [p, m] : parts)
    if (p.kind == EntityKind::Line) {
      auto s = segments_of(p, m).at(0);
      dogleg |= near(s.a, {20, 10}) && near(s.b, {24, 10});
    }
  EXPECT_TRUE(dogleg);

  // A reference into the entity's data: switching from text to block content here leaves the
  // leader lines as they were.
  auto& ctx = e.as<MLeaderData>()->context;
  ctx.has_mtext = false;
  ctx.has_block = true;
  ctx.block_record_handle = "BR1";
  ctx.block_position = {30, 10, 0};
  ctx.block_scale = {2, 2, 2};
  auto bparts = annotation_parts(doc, e);
  ASSERT_EQ(count_kind(bparts, EntityKind::Insert), 1);
  for (const auto& [p, m] : bparts)
    if (p.kind == EntityKind::Insert) {
      // The block content stays an insert, so its own placement is applied first and the part's
      // matrix after it. Block point (1, 0) is scaled to (2, 0) and moved by (30, 10) to (32, 10).
      Matrix44 bm = m * block_reference_matrix(block_placement(doc, p));
      EXPECT_TRUE(near(xy(bm.apply({1, 0, 0})), {32, 10}));
      EXPECT_EQ(p.as<InsertData>()->block_name, "TAG");
    }
  ctx.block_record_handle = "GONE";
  EXPECT_THROW(annotation_parts(doc, e), ExpandError);
}

TEST(ExpandAnnotation, ThreeElementMultilineWithCaps) {
  Document doc;
  MLineStyle st;
  st.name = "TRIPLE";
  st.handle = "S1";
  st.flags = 16 | 256;  // square caps at both ends
  st.elements = {{0.5, 1, "BYLAYER"}, {0.0, 2, "BYLAYER"}, {-0.5, 3, "BYLAYER"}};
  doc.mlinestyles.push_back(st);
  doc.build_indexes();
  Entity e;
  e.kind = EntityKind::MLine;
  e.type = "MLINE";
  MLineData d;
  d.style_handle = "S1";
  d.style_name = "TRIPLE";
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}}) {
    MLineVertex v;
    v.location = p;
    // The first parameter of each element is its distance along the vertex's miter vector, here
    // equal to the offset in the style.
    v.element_params = {{0.5}, {0.0}, {-0.5}};
    d.vertices.push_back(v);
  }
  // Miters: perpendicular at the ends, the bisector (scaled to keep the offset) at the corner.
  d.vertices[0].direction = {1, 0, 0};
  d.vertices[0].miter = {0, 1, 0};
  d.vertices[1].direction = {0, 1, 0};
  // This miter has length √2, not 1. The 0.5 element then sits at (10, 0) + 0.5 * (-1, 1) = (9.5,
  // 0.5), exactly 0.5 from both legs; a unit miter would pull it in to about 0.35.
  d.vertices[1].miter = {-1, 1, 0};
  d.vertices[2].direction = {0, 1, 0};
  d.vertices[2].miter = {-1, 0, 0};
  e.data = d;
  auto parts = annotation_parts(doc, e);
  // Parts come element by element, two segments each, and then the caps: 0 and 1 have colour 1, 4
  // and 5 colour 3, and the start cap is part 6.
  ASSERT_EQ(parts.size(), 3u * 2 + 2);
  EXPECT_EQ(parts[0].first.color, 1);
  EXPECT_EQ(parts[4].first.color, 3);
  auto top = segments_of(parts[0].first, parts[0].second).at(0);
  EXPECT_TRUE(near(top.a, {0, 0.5}));
  EXPECT_TRUE(near(top.b, {9.5, 0.5}));
  auto cap = segments_of(parts[6].first, parts[6].second).at(0);
  EXPECT_TRUE(near(cap.a, {0, -0.5}));
  EXPECT_TRUE(near(cap.b, {0, 0.5}));
  // Closed: a closing piece per element and no caps.
  e.as<MLineData>()->flags = 2;
  // Three elements times three sides make nine; the style still asks for caps, but a closed
  // multiline has no ends to put them on.
  EXPECT_EQ(annotation_parts(doc, e).size(), 9u);
}
