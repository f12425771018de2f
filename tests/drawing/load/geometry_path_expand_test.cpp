// Block references and annotations: producer tags, BYBLOCK colours, multiple inserts, depth and
// work limits, with and without the block geometry cache.
#include <gtest/gtest.h>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/dxf/colors.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

// Shared by the helpers in this file, so entities and block records do not get the same generated
// handle. The increment comes first and std::to_string writes decimal, so the first handle is
// "513", not "201". Tests that check a handle overwrite the generated one.
int next_handle = 0x200;

// Colour 256 means BYLAYER and 0 means BYBLOCK. The default therefore keeps block colour
// inheritance out of a test unless it asks for it.
Entity make(EntityKind kind, const char* type, dxf::EntityData data, int color = 256) {
  Entity e;
  e.kind = kind;
  e.type = type;
  e.handle = std::to_string(++next_handle);
  e.color = color;
  e.data = std::move(data);
  return e;
}

Entity line(double x1, double y1, double x2, double y2, int color = 256) {
  dxf::LineData d;
  d.start = {x1, y1, 0};
  d.end = {x2, y2, 0};
  return make(EntityKind::Line, "LINE", d, color);
}

Entity insert(const std::string& block, double x, double y, int color = 256) {
  dxf::InsertData d;
  d.block_name = block;
  d.insert = {x, y, 0};
  return make(EntityKind::Insert, "INSERT", d, color);
}

// Registers the name twice, as a block with its contents and as a block record with its own
// handle. Lookup indexes are not touched here, so blocks have to be added before extract() builds
// them.
void add_block(dxf::Document& doc, const std::string& name, std::vector<Entity> entities) {
  dxf::Block b;
  b.name = name;
  b.entities = std::move(entities);
  doc.blocks.push_back(std::move(b));
  dxf::BlockRecord r;
  r.name = name;
  r.handle = std::to_string(++next_handle);
  doc.block_records.push_back(r);
}

struct Extracted {
  ColoredSegmentColumns seg;
  GeometryLoadStats stats;
  // Segments hold an index into a table of distinct strings, so reading a tag takes two steps:
  // segment to index, then index to text.
  std::string handle(std::size_t k) const { return seg.handles.table()[seg.handle[k]]; }
  std::string block(std::size_t k) const { return seg.blocks.table()[seg.block[k]]; }
  // Each segment takes seven values in xyrgb: x1, y1, x2, y2, r, g, b. The colour of segment 2 is
  // therefore at 18, 19 and 20.
  dxf::Rgb rgb(std::size_t k) const { return {seg.xyrgb[7 * k + 4], seg.xyrgb[7 * k + 5], seg.xyrgb[7 * k + 6]}; }
};

// Indexes are rebuilt on each call because the tests fill the document by hand. Columns and stats
// start empty each time, so one document can be extracted with and without the cache and the two
// results compared.
Extracted extract(dxf::Document& doc, bool cache) {
  doc.build_indexes();
  Extracted out;
  ExtractOptions opt;
  opt.use_block_cache = cache;
  colored_segments_from_doc(doc, out.seg, out.stats, opt);
  return out;
}

// The parameter is the use_block_cache setting; the expectations in each TEST_P must hold for both
// values.
class Expand : public ::testing::TestWithParam<bool> {};

TEST_P(Expand, TagsComeFromTheOutermostReference) {
  dxf::Document doc;
  add_block(doc, "INNER", {line(0, 0, 1, 0)});
  add_block(doc, "MID", {insert("INNER", 1, 0)});
  add_block(doc, "OUTER", {insert("MID", 1, 0)});
  Entity top = insert("OUTER", 10, 0);
  top.handle = "A1";
  // The plain line after the reference checks that producer tags do not leak from the expanded
  // block into the next top-level entity.
  doc.layouts[0].entities = {top, line(0, 5, 1, 5)};
  auto r = extract(doc, GetParam());
  ASSERT_EQ(r.seg.size(), 2u);
  EXPECT_EQ(r.handle(0), "A1");
  EXPECT_EQ(r.block(0), "OUTER");
  EXPECT_EQ(r.seg.xyrgb[0], 12.0);  // 10 + 1 + 1
  EXPECT_EQ(r.handle(1), "");
  EXPECT_EQ(r.block(1), "");
  // Nested references count as well: one each for OUTER, MID and INNER.
  EXPECT_EQ(r.stats.insert_count, 3);
  EXPECT_EQ(r.stats.insert_by_block_name.get("INNER"), 1);
}

TEST_P(Expand, ByBlockColourTable) {
  const dxf::Rgb red{1, 0, 0}, blue{0, 0, 1}, white{1, 1, 1};
  dxf::Document doc;
  add_block(doc, "B", {line(0, 0, 1, 0, 0), line(0, 1, 1, 1, 3)});
  add_block(doc, "P", {insert("B", 0, 0, 0)});
  // Every reference ends in block B, which yields two segments, so even indexes are the BYBLOCK
  // line and odd ones the green line with its own colour 3.
  doc.layouts[0].entities = {insert("B", 0, 0, 1), insert("P", 0, 0, 5), insert("B", 0, 0, 0)};
  auto r = extract(doc, GetParam());
  ASSERT_EQ(r.seg.size(), 6u);
  EXPECT_EQ(r.rgb(0), red);     // BYBLOCK line in a red reference
  EXPECT_EQ(r.rgb(1), (dxf::Rgb{0, 1, 0}));  // own colour kept
  EXPECT_EQ(r.rgb(2), blue);    // through a BYBLOCK reference inside a blue one
  EXPECT_EQ(r.rgb(4), white);   // BYBLOCK reference at top level
}

TEST_P(Expand, MultipleInsertCells) {
  dxf::Document doc;
  add_block(doc, "C", {line(0, 0, 1, 0)});
  Entity m = insert("C", 0, 0);
  m.handle = "M1";
  auto& d = *m.as<dxf::InsertData>();
  d.row_count = 3;
  d.column_count = 4;
  d.row_spacing = 10;
  d.column_spacing = 20;
  doc.layouts[0].entities = {m};
  auto r = extract(doc, GetParam());
  EXPECT_EQ(r.stats.insert_count, 1);
  // The reference itself counts once, but the per-name count goes up by one for each cell, 3 * 4 =
  // 12.
  EXPECT_EQ(r.stats.insert_by_block_name.get("C"), 12);
  ASSERT_EQ(r.seg.size(), 12u);
  for (std::size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(r.handle(k), "M1#" + std::to_string(k));
    EXPECT_EQ(r.block(k), "C");
    // Cells are numbered along a row first. Cell 5 is column 1, row 1, so its line starts at (20,
    // 10) and its handle is "M1#5".
    EXPECT_DOUBLE_EQ(r.seg.xyrgb[7 * k], 20.0 * static_cast<double>(k % 4));
    EXPECT_DOUBLE_EQ(r.seg.xyrgb[7 * k + 1], 10.0 * static_cast<double>(k / 4));
  }
}

TEST_P(Expand, DepthLimitAndBlankNames) {
  dxf::Document doc;
  // The block contains itself, so each level draws one line and opens the next; only the depth
  // limit ends it.
  add_block(doc, "S", {line(0, 0, 1, 0), insert("S", 0, 0)});
  add_block(doc, "  ", {line(0, 0, 0, 1)});
  Entity blank = insert("  ", 0, 0);
  blank.handle = "B1";
  doc.layouts[0].entities = {insert("S", 0, 0), blank};
  auto r = extract(doc, GetParam());
  // Lines at depths 1..64 are drawn; the two parts at depth 65 are dropped.
  EXPECT_EQ(r.stats.insert_depth_truncated, 2);
  // 64 lines from S plus one from the blank-named block, which puts the blank one at index 64.
  ASSERT_EQ(r.seg.size(), 65u);
  EXPECT_EQ(r.handle(64), "B1");
  // A name of spaces still finds its block by the stored text, and only the reported tag turns
  // into "?".
  EXPECT_EQ(r.block(64), "?");
  EXPECT_EQ(r.stats.insert_by_block_name.get("?"), 1);
}

TEST_P(Expand, DimensionPartsTakeItsTagsAndColour) {
  dxf::Document doc;
  add_block(doc, "*D1", {line(0, 0, 5, 0, 0)});
  dxf::DimensionData dd;
  dd.block_name = "*D1";
  Entity dim = make(EntityKind::Dimension, "DIMENSION", dd, 1);
  dim.handle = "D9";
  // The block takes a copy of the dimension, handle "D9" included. The second segment must still
  // report "W1", because the outermost producer wins.
  add_block(doc, "W", {dim});
  Entity in_block = insert("W", 100, 0);
  in_block.handle = "W1";
  doc.layouts[0].entities = {dim, in_block};
  auto r = extract(doc, GetParam());
  ASSERT_EQ(r.seg.size(), 2u);
  EXPECT_EQ(r.handle(0), "D9");
  EXPECT_EQ(r.block(0), "DIMENSION");
  // A red dimension's BYBLOCK parts are red, also at top level.
  EXPECT_EQ(r.rgb(0), (dxf::Rgb{1, 0, 0}));
  EXPECT_EQ(r.handle(1), "W1");
  EXPECT_EQ(r.block(1), "W");
  EXPECT_EQ(r.seg.xyrgb[7], 100.0);
}

TEST_P(Expand, MissingBlockIsAWarningNotAFailure) {
  dxf::Document doc;
  doc.layouts[0].entities = {insert("YOK", 0, 0), line(0, 0, 1, 1)};
  auto r = extract(doc, GetParam());
  EXPECT_EQ(r.seg.size(), 1u);
  EXPECT_EQ(r.stats.insert_virtual_expand_fail, 1);
  ASSERT_FALSE(r.stats.warnings.empty());
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // reason text after it open.
  EXPECT_EQ(r.stats.warnings.back().rfind("INSERT YOK: ", 0), 0u);
  EXPECT_EQ(r.stats.status_hint(), "INSERT acilamadi 1");
}

INSTANTIATE_TEST_SUITE_P(CacheOnAndOff, Expand, ::testing::Bool());

TEST(ExpandBudget, BranchingSelfReferenceStopsAtTheBudget) {
  // Each level references the block twice: 2^64 parts without a bound.
  dxf::Document doc;
  add_block(doc, "T", {line(0, 0, 1, 0), insert("T", 1, 0), insert("T", 0, 1)});
  doc.build_indexes();
  ColoredSegmentColumns seg;
  GeometryLoadStats stats;
  dxf::ExpansionBudget budget(5000);
  // The dispatcher is driven directly so that the test can pass its own small budget and inspect
  // it afterwards.
  EntityDispatcher d(doc, seg, &stats, FLATTEN_DISTANCE, nullptr, true, &budget);
  d.process_entity(insert("T", 0, 0), ProducerContext{});
  EXPECT_TRUE(budget.exhausted());
  EXPECT_LE(seg.size(), 5000u);
  // The lower bound shows that drawing went on until the budget ran out, instead of the whole
  // reference being refused at the start.
  EXPECT_GT(seg.size(), 100u);
}

TEST(ExpandCache, AttributesFollowCachedReferencesToo) {
  // A reference the cache can serve and one it cannot (rotated): both show their visible
  // attribute, whichever path placed the block.
  auto with_attribs = [](Entity ref) {
    auto& d = *ref.as<dxf::InsertData>();
    for (bool invisible : {false, true}) {
      dxf::TextData t;
      t.text = invisible ? "GIZLI" : "L1";
      t.height = 2.5;
      // The attribute has its own position beside the reference, at (50, 5) for the second one,
      // and is not part of the block's contents.
      t.insert = {ref.as<dxf::InsertData>()->insert.x, 5, 0};
      t.attribute_flags = invisible ? 1 : 0;
      Entity a = make(EntityKind::Attrib, "ATTRIB", t);
      d.attribs.push_back(a);
    }
    return ref;
  };
  dxf::Document doc;
  add_block(doc, "A", {line(0, 0, 1, 0)});
  Entity plain = with_attribs(insert("A", 0, 0));
  Entity turned = with_attribs(insert("A", 50, 0));
  turned.as<dxf::InsertData>()->rotation = 90;
  doc.layouts[0].entities = {plain, turned};
  auto cached = extract(doc, true);
  auto expanded = extract(doc, false);
  // Each reference carries one hidden and one visible attribute. A count of 2, not 4, shows that
  // the hidden ones are left out.
  EXPECT_EQ(cached.stats.by_dxftype.get("ATTRIB"), 2);
  EXPECT_EQ(expanded.stats.by_dxftype.get("ATTRIB"), 2);
  ASSERT_EQ(cached.seg.size(), expanded.seg.size());
  for (std::size_t k = 0; k < cached.seg.size(); ++k) EXPECT_EQ(cached.handle(k), expanded.handle(k));
}

TEST(ExpandCache, CachedAndExpandedReferencesAgree) {
  // Mirrored, rotated and scaled references: the cache serves some, the reader the rest; the
  // segments must be the same either way.
  dxf::Document doc;
  // The second line is BYBLOCK, so the comparison below also covers colours inherited from the
  // four differently coloured references.
  add_block(doc, "K", {line(0, 0, 2, 0), line(2, 0, 2, 1, 0)});
  std::vector<Entity> ents;
  for (int i = 0; i < 4; ++i) {
    // Reference 0 stays untransformed as the baseline; 1 is mirrored in x, 2 is turned by 90
    // degrees and 3 is doubled in size.
    Entity e = insert("K", i * 10.0, 0, i + 1);
    auto& d = *e.as<dxf::InsertData>();
    if (i == 1) d.scale = {-1, 1, 1};
    if (i == 2) d.rotation = 90;
    if (i == 3) d.scale = {2, 2, 1};
    ents.push_back(e);
  }
  doc.layouts[0].entities = ents;
  auto cached = extract(doc, true);
  auto plain = extract(doc, false);
  ASSERT_EQ(cached.seg.size(), plain.seg.size());
  // Compares coordinates and colours value by value. This relies on both routes emitting segments
  // in the same order; the tolerance allows for rounding in the transforms.
  for (std::size_t i = 0; i < cached.seg.xyrgb.size(); ++i)
    EXPECT_NEAR(cached.seg.xyrgb[i], plain.seg.xyrgb[i], 1e-9) << i;
  for (std::size_t k = 0; k < cached.seg.size(); ++k) EXPECT_EQ(cached.handle(k), plain.handle(k));
}

}  // namespace
}  // namespace velkora
