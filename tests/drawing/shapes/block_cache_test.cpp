// The block geometry cache against a small dispatcher for LINE entities, compared with the
// reader's own expansion of the same references.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/load/load_stats.h"
#include "cad_engine/drawing/shapes/block_cache.h"
#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/font_registry.h"
#include "platform/env.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

// Drawn in the block colour by default, so most test lines take their colour from the reference
// that places them.
Entity line(double x0, double y0, double x1, double y1, int color = dxf::kColorByBlock, std::string layer = "L1") {
  Entity e;
  e.kind = EntityKind::Line;
  e.type = "LINE";
  e.color = color;
  e.layer = std::move(layer);
  e.data = dxf::LineData{{x0, y0, 0}, {x1, y1, 0}};
  return e;
}

// An entity without data. The dispatcher below finds no line in it and emits nothing, but still
// counts the call.
Entity of_type(EntityKind kind, const char* type) {
  Entity e;
  e.kind = kind;
  e.type = type;
  return e;
}

// Its own handle "1F" differs from the "H1" that the tests pass when placing it, so a segment
// tagged from the wrong source is noticed.
Entity insert(const std::string& block, double x, double y, double sx = 1, double sy = 1, double rot = 0) {
  Entity e;
  e.kind = EntityKind::Insert;
  e.type = "INSERT";
  e.handle = "1F";
  dxf::InsertData d;
  d.block_name = block;
  d.insert = {x, y, 0};
  d.scale = {sx, sy, 1};
  d.rotation = rot;
  e.data = d;
  return e;
}

// Stands in for the extraction's dispatcher: LINE segments with BYBLOCK resolved to the block
// colour; ATTDEF skipped; an entity of type "BROKEN" fails.
struct LineDispatch {
  int calls = 0;
  void operator()(const Entity& e, const dxf::Matrix44& m, const dxf::Rgb& block_rgb, std::string_view handle,
                  std::string_view block, ColoredSegmentColumns& out) {
    // Counted before the failure and the early return, so the number also covers entities that
    // give no segments.
    ++calls;
    if (e.type == "BROKEN") throw std::runtime_error("broken entity");
    const auto* l = e.as<dxf::LineData>();
    // Anything that holds no line data, such as ATTDEF, ends here.
    if (l == nullptr) return;
    const dxf::Rgb c = e.color == dxf::kColorByBlock ? block_rgb : dxf::aci_or_fallback(e.color);
    const dxf::Vec3 a = m.apply(l->start), b = m.apply(l->end);
    // Names are interned in the tables of the output they are written to, so the same name can
    // have different indices in two outputs.
    out.push(a.x, a.y, b.x, b.y, c.r, c.g, c.b, out.layers.intern(e.layer), out.handles.intern(handle),
             out.blocks.intern(block), 2, 200);
  }
};

// A document, its cache and the counting dispatcher. The cache is built on this document and its
// callback keeps a pointer to the fixture, so a fixture must not be copied or moved once a block
// has been added.
struct Fixture {
  dxf::Document doc;
  LineDispatch dispatch;
  std::unique_ptr<BlockGeometryCache> cache;

  // Adds a block and returns the fixture for chaining. The cache is replaced each time, so entries
  // and build counts start again, while dispatch.calls keeps running.
  Fixture& block(const std::string& name, std::vector<Entity> es, dxf::Vec3 base = {}) {
    dxf::Block b;
    b.name = name;
    b.base_point = base;
    b.entities = std::move(es);
    doc.blocks.push_back(std::move(b));
    // Has to follow the change to the block list and come before the new cache, which looks blocks
    // up by name.
    doc.build_indexes();
    // The callback flattens in the block's own coordinates: identity matrix, a marker colour for
    // BYBLOCK and blank tags. The real position, colour, handle and block name belong to the
    // reference and are filled in when the cache places the entry.
    cache = std::make_unique<BlockGeometryCache>(doc, 0.28, [this](const Entity& e, double, ColoredSegmentColumns& out) {
      dispatch(e, dxf::Matrix44::identity(), BYBLOCK_SENTINEL, "", "", out);
    });
    return *this;
  }

  // The reference placed from the cache; nullopt when declined.
  std::optional<ColoredSegmentColumns> cached(const Entity& ins, dxf::Rgb rgb = {0, 1, 0}) {
    ColoredSegmentColumns out;
    if (!cache->try_emit(ins, out, rgb, "H1", "BLK")) {
      // A declined reference must leave the output untouched, since the caller then expands it in
      // the ordinary way and half-written segments would appear twice.
      EXPECT_EQ(out.size(), 0u);
      return std::nullopt;
    }
    return out;
  }

  // The same reference expanded by the reader, each part dispatched with its world matrix.
  ColoredSegmentColumns expanded(const Entity& ins, dxf::Rgb rgb = {0, 1, 0}) {
    // The reference result for the cache: both ways go through the same dispatcher, so a
    // difference can only come from placing, colouring or tagging.
    ColoredSegmentColumns out;
    struct Sink : dxf::PartSink {
      Fixture* f;
      ColoredSegmentColumns* out;
      dxf::Rgb rgb;
      void part(const Entity& e, const dxf::Matrix44& m) override { f->dispatch(e, m, rgb, "H1", "BLK", *out); }
    } sink;
    sink.f = this;
    sink.out = &out;
    sink.rgb = rgb;
    // A new budget for each call, so that one expansion cannot use up the limit of the next.
    dxf::ExpansionBudget budget;
    const auto identity = dxf::Matrix44::identity();
    dxf::for_each_insert_cell(doc, ins, identity, budget, [&](const dxf::InsertCell& cell) {
      dxf::expand_block_cell(doc, ins, cell, identity, sink, budget);
      // True asks for the next cell; a reference with rows and columns has several.
      return true;
    });
    return out;
  }
};

// Compares two outputs segment by segment, in order. A tiny tolerance is allowed because a cached
// entry is shifted after flattening, while the reader applies one combined matrix.
void expect_same_segments(const ColoredSegmentColumns& a, const ColoredSegmentColumns& b, const std::string& what) {
  // Ends only this helper, not the calling test. It keeps the loops below from indexing past the
  // shorter output.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.xyrgb.size(); ++i) EXPECT_NEAR(a.xyrgb[i], b.xyrgb[i], 1e-12) << what << " value " << i;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares the names behind the indices, not the indices, which depend on the order in which
    // each output interned them.
    EXPECT_EQ(a.layers.table()[a.layer[i]], b.layers.table()[b.layer[i]]) << what;
    EXPECT_EQ(a.handles.table()[a.handle[i]], b.handles.table()[b.handle[i]]) << what;
    EXPECT_EQ(a.blocks.table()[a.block[i]], b.blocks.table()[b.block[i]]) << what;
    EXPECT_EQ(a.linetype[i], b.linetype[i]) << what;
    EXPECT_EQ(a.alpha[i], b.alpha[i]) << what;
  }
}

// The whole extraction of `doc` with the block geometry cache and without it.
struct Extracted {
  ColoredSegmentColumns on, off;
  GeometryLoadStats st_on, st_off;
};
// Both runs use the same options apart from the cache switch, and each fills its own columns and
// counters.
Extracted extract_with_and_without_cache(const dxf::Document& doc) {
  Extracted x;
  ExtractOptions o;
  colored_segments_from_doc(doc, x.on, x.st_on, o);
  o.use_block_cache = false;
  colored_segments_from_doc(doc, x.off, x.st_off, o);
  return x;
}

// The base point (1, 1) is subtracted before scaling and placing: the corner (0, 0) lands at (9,
// 4) in the plain case, and at (5, 3) for the x mirror placed at (4, 4). Turns of 360 and -360
// degrees count as no rotation and share the entry of the plain reference.
TEST(BlockCache, EligibleReferencesMatchTheReadersExpansion) {
  Fixture f;
  f.block("SYM", {line(0, 0, 2, 0), line(2, 0, 2, 1, 1, "RED"), of_type(EntityKind::Attdef, "ATTDEF")}, {1, 1, 0});
  struct Case {
    const char* name;
    Entity ins;
  };
  const std::vector<Case> cases{{"plain", insert("SYM", 10, 5)},
                                {"second reference", insert("SYM", -3, 7)},
                                {"mirrored in x", insert("SYM", 4, 4, -1, 1)},
                                {"mirrored in y", insert("SYM", 4, 4, 1, -1)},
                                {"rotation 360", insert("SYM", 1, 2, 1, 1, 360)},
                                {"rotation -360", insert("SYM", 1, 2, 1, 1, -360)}};
  for (const Case& c : cases) {
    const auto got = f.cached(c.ins);
    ASSERT_TRUE(got.has_value()) << c.name;
    expect_same_segments(*got, f.expanded(c.ins), c.name);
  }
  // One build per key: scale 1 and the two mirrored keys, each flattening the block's three
  // entities once.
  EXPECT_EQ(f.cache->builds(), 3u);
  // 9 + 18 = 27. A higher number would mean that the plain entry was flattened again for one of
  // the three later references that share it.
  EXPECT_EQ(f.dispatch.calls, 3 * 3 + 6 * 3);  // builds + the reference expansions above
}

TEST(BlockCache, MultipleInsertCellsArePlacedLikeTheReader) {
  Fixture f;
  f.block("SYM", {line(0, 0, 1, 0)});
  Entity ins = insert("SYM", 0, 0);
  // Points into the entity's own data, so the assignments below change the reference itself.
  auto& d = *ins.as<dxf::InsertData>();
  d.row_count = 2;
  d.column_count = 3;
  d.row_spacing = 5;
  d.column_spacing = 7;
  ColoredSegmentColumns got;
  // Rows outside, columns inside: the segments are compared by position, so this has to match the
  // order in which the reader visits the cells. The last cell, row 1 and column 2, is shifted by
  // (14, 5).
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      ASSERT_TRUE(f.cache->try_emit(ins, got, {0, 1, 0}, "H1", "BLK", std::make_pair(r, c)));
  expect_same_segments(got, f.expanded(ins), "2 x 3 cells");
}

// Each row breaks one condition for using the cache. Only scales of 1 or -1 without a turn
// qualify, and a half turn is refused even though mirroring in both axes would give the same
// picture. A block that contains another reference or a dimension is refused as a whole.
TEST(BlockCache, DeclinedReferencesAndBlocks) {
  Fixture f;
  f.block("SYM", {line(0, 0, 1, 0)})
      .block("*U12", {line(0, 0, 1, 0)})
      .block("NEST", {line(0, 0, 1, 0), insert("SYM", 0, 0)})
      .block("DIM", {of_type(EntityKind::Dimension, "DIMENSION")})
      .block("BAD", {line(0, 0, 1, 0), of_type(EntityKind::Unknown, "BROKEN")})
      .block("EMPTY", {});
  const std::vector<std::pair<const char*, Entity>> declined{
      {"scale 2", insert("SYM", 0, 0, 2, 2)},      {"rotation 90", insert("SYM", 0, 0, 1, 1, 90)},
      {"rotation 180", insert("SYM", 0, 0, 1, 1, 180)}, {"anonymous", insert("*U12", 0, 0)},
      {"nested insert", insert("NEST", 0, 0)},     {"dimension", insert("DIM", 0, 0)},
      {"failing entity", insert("BAD", 0, 0)},     {"no entities", insert("EMPTY", 0, 0)},
      {"missing block", insert("NOPE", 0, 0)},     {"blank name", insert("", 0, 0)}};
  // The fixture also checks for each of these that nothing was written.
  for (const auto& [name, ins] : declined) EXPECT_FALSE(f.cached(ins).has_value()) << name;
  // The failed build is remembered: a second reference does not try again.
  const int calls = f.dispatch.calls;
  EXPECT_FALSE(f.cached(insert("BAD", 5, 5)).has_value());
  EXPECT_EQ(f.dispatch.calls, calls);
  // A failed build is reported as a null entry, not as an exception.
  EXPECT_EQ(f.cache->get_or_build("BAD", 1, 1), nullptr);
}

// Unlike the block with no entities at all, this one is accepted. The caller must treat it as
// placed and not expand it, although no segment was written.
TEST(BlockCache, AttributeDefinitionsOnlyIsAnEmptyPlacedEntry) {
  Fixture f;
  f.block("TAGS", {of_type(EntityKind::Attdef, "ATTDEF")});
  const auto got = f.cached(insert("TAGS", 3, 3));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), 0u);
}

// Both references use the same cached entry, so this fails if the first colour is stored in the
// entry. Numbers 4 to 6 are the colour of the first segment, and 11 to 13 (7 + 4 onwards) that of
// the second.
TEST(BlockCache, ByblockSegmentsTakeTheReferenceColour) {
  Fixture f;
  f.block("SYM", {line(0, 0, 1, 0), line(0, 0, 0, 1, 5)});
  for (const dxf::Rgb rgb : {dxf::Rgb{0, 1, 0}, dxf::Rgb{1, 0, 0}}) {
    const auto got = f.cached(insert("SYM", 0, 0), rgb);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((std::array<double, 3>{got->xyrgb[4], got->xyrgb[5], got->xyrgb[6]}),
              (std::array<double, 3>{rgb.r, rgb.g, rgb.b}));
    EXPECT_EQ((std::array<double, 3>{got->xyrgb[11], got->xyrgb[12], got->xyrgb[13]}),
              (std::array<double, 3>{0, 0, 1}));  // its own colour, ACI 5
  }
}

// Runs the real extraction instead of the small dispatcher, with a block that also holds an arc, a
// polyline and a text, and compares the result with the cache on and off.
TEST(BlockCache, ExtractionGivesTheSameSegmentsWithAndWithoutTheCache) {
  dxf::Document doc;
  dxf::Block b;
  b.name = "SYM";
  // Not zero, so that a base point left out or applied twice would move the segments.
  b.base_point = {0.5, -0.25, 0};
  b.entities.push_back(line(0, 0, 2, 0));
  Entity arc;
  arc.kind = EntityKind::Arc;
  arc.type = "ARC";
  arc.color = 3;
  arc.data = dxf::ArcData{{1, 1, 0}, 1.5, 10, 250};
  b.entities.push_back(arc);
  Entity poly;
  poly.kind = EntityKind::LwPolyline;
  poly.type = "LWPOLYLINE";
  poly.layer = "P";
  dxf::LwPolylineData pd;
  pd.vertices = {{0, 0, 0, 0, 0.5}, {3, 0, 0, 0, 0}, {3, 2, 0, 0, -1.0}};
  pd.flags = 1;
  poly.data = pd;
  b.entities.push_back(poly);
  Entity label;
  label.kind = EntityKind::Text;
  label.type = "TEXT";
  dxf::TextData td;
  td.text = "S1";
  td.insert = {0.2, 0.3, 0};
  td.height = 0.8;
  td.rotation = 30;
  label.data = td;
  b.entities.push_back(label);
  doc.blocks.push_back(b);
  // Must be set before the extraction, because the label is drawn from font outlines and its
  // segments are part of the comparison.
  dxf::set_font_folder(test::source_dir() / "assets" / "fonts");
  auto& model = doc.layouts.front().entities;
  const std::vector<Entity> refs{insert("SYM", 10, 10), insert("SYM", -5, 3, -1, 1), insert("SYM", 7, -2, 1, -1, 360),
                                 insert("SYM", 7, -2, 1, 1, 90)};  // the last one is expanded either way
  for (std::size_t i = 0; i < refs.size(); ++i) {
    Entity r = refs[i];
    r.handle = "R" + std::to_string(i);
    // A different handle and colour for each reference makes swapped tags or a reused BYBLOCK
    // colour visible.
    r.color = static_cast<int>(i) + 1;
    model.push_back(r);
  }
  // Needed after the blocks and references have been added directly to the document, and before
  // the extraction looks them up.
  doc.build_indexes();
  const Extracted x = extract_with_and_without_cache(doc);
  // Guards against a comparison of two empty or nearly empty results, which would pass without
  // proving anything.
  ASSERT_GT(x.on.size(), 40u);  // the label is drawn as glyphs
  expect_same_segments(x.on, x.off, "cache on / off");
}

TEST(BlockCache, NestedReferencesOfUnitPlacementAreServedWithUnchangedSegments) {
  // DOOR holds two plain references of LEAF (one mirrored) and one turned by 90 degrees;
  // LEAF is two lines and an arc. The plan places DOOR twice at unit scale and once rotated.
  dxf::Document doc;
  dxf::Block leaf;
  leaf.name = "LEAF";
  leaf.base_point = {0.25, 0.5, 0};
  leaf.entities = {line(0, 0, 0.9, 0), line(0.9, 0, 0.9, 2.1, 5)};
  Entity swing;
  swing.kind = EntityKind::Arc;
  swing.type = "ARC";
  swing.data = dxf::ArcData{{0, 0, 0}, 0.9, 0, 90};
  leaf.entities.push_back(swing);
  doc.blocks.push_back(leaf);
  dxf::Block door;
  door.name = "DOOR";
  // DOOR contains references, so it cannot be cached as a whole. The cache can only help one level
  // down, where its LEAF references are expanded.
  door.entities = {insert("LEAF", 0.1, 0.3), insert("LEAF", 3.7, 0.3, -1, 1), insert("LEAF", 1, 1, 1, 1, 90),
                   line(0, 0, 4, 0)};
  doc.blocks.push_back(door);
  auto& model = doc.layouts.front().entities;
  // Values such as 0.1, -20.7 and 7.9 have no exact binary form, so a different order of additions
  // would show up in the last bits.
  const std::vector<Entity> refs{insert("DOOR", 1000.125, -20.7), insert("DOOR", 0.3, 7.9, 1, -1),
                                 insert("DOOR", 5, 5, 1, 1, 30)};
  for (std::size_t i = 0; i < refs.size(); ++i) {
    Entity r = refs[i];
    r.handle = "D" + std::to_string(i);
    model.push_back(r);
  }
  doc.build_indexes();
  const Extracted x = extract_with_and_without_cache(doc);
  const ColoredSegmentColumns& on = x.on;
  const ColoredSegmentColumns& off = x.off;
  const GeometryLoadStats& st_on = x.st_on;
  const GeometryLoadStats& st_off = x.st_off;

  // The same segments to the last bit, in the same order, with the top-level tags.
  ASSERT_EQ(on.size(), off.size());
  // Stricter than the helper's tolerance: segments served from the cache must round exactly as
  // expanded ones do.
  EXPECT_EQ(on.xyrgb, off.xyrgb);
  expect_same_segments(on, off, "nested cache on / off");
  // Segments of a nested LEAF carry the handle of the DOOR reference in the plan, not that of the
  // LEAF reference inside the block.
  EXPECT_EQ(on.handles.table()[on.handle.front()], "D0");

  // Without the cache every reference is expanded: 3 DOORs, 9 LEAF references, 3 DOOR lines and
  // 9 x 3 LEAF entities. With it, the four LEAFs inside the two unit DOORs are placed whole
  // (their 12 entities not dispatched); the turned LEAFs and the turned DOOR's LEAFs are not.
  EXPECT_EQ(st_off.entities_visited, 3 + 9 + 3 + 27);
  // 42 entities without the cache and 30 with it: four LEAFs of three entities each are saved.
  EXPECT_EQ(st_on.entities_visited, st_off.entities_visited - 12);
  // Each of the four placed LEAFs holds two lines that no longer pass through the line path.
  EXPECT_EQ(st_on.line_fast, st_off.line_fast - 8);
  // One arc for each of the nine LEAFs, less the four placed from the cache.
  EXPECT_EQ(st_on.by_dxftype.get("ARC"), 9 - 4);
  // A reference served from the cache is still counted as a reference; only the entities inside it
  // are skipped.
  EXPECT_EQ(st_on.insert_count, st_off.insert_count);
}

TEST(BlockCache, SwitchAndKeys) {
  // Remembers the caller's setting, as the variable belongs to the whole process and would
  // otherwise affect tests that run later.
  const auto saved = platform::env_get("QIRANA_DISABLE_BLOCK_CACHE");
  const std::vector<std::pair<const char*, bool>> cases{{"1", true}, {" 1 ", true}, {"true", false},
                                                        {"yes", false}, {"0", false}, {"", false}};
  // Only "1" switches the cache off, with surrounding blanks ignored; words such as "true" leave
  // it on.
  for (const auto& [value, off] : cases) {
    platform::env_set("QIRANA_DISABLE_BLOCK_CACHE", value);
    EXPECT_EQ(block_cache_disabled(), off) << '"' << value << '"';
  }
  // An unset variable must behave like an empty one: the cache stays on.
  platform::env_unset("QIRANA_DISABLE_BLOCK_CACHE");
  EXPECT_FALSE(block_cache_disabled());
  if (saved) platform::env_set("QIRANA_DISABLE_BLOCK_CACHE", *saved);

  // Scales become whole numbers in steps of 1/10000 for use as keys. The sign is kept, so mirrored
  // references get their own entry, and 1.00004 gives 10000.4, which rounds to the key of scale 1.
  EXPECT_EQ(quantize_scale(1.0), 10000);
  EXPECT_EQ(quantize_scale(-1.0), -10000);
  EXPECT_EQ(quantize_scale(0.5), 5000);
  EXPECT_EQ(quantize_scale(1.00004), 10000);
}

}  // namespace
}  // namespace velkora
