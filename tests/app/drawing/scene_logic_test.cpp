// The scene's pure parts: the layer and region filter, the payload parsers, the lookup indexes
// and the report lines of the summary box.
#include <gtest/gtest.h>

#include <memory>

#include "app/drawing/drawing_info.h"
#include "app/drawing/scene_analysis.h"
#include "app/drawing/scene_install.h"
#include "app/drawing/scene_state.h"
#include "app/drawing/view_filter.h"
#include "platform/json_text.h"

using namespace velkora;
using namespace velkora::app;
using nlohmann::ordered_json;

namespace {

// Goes through a JSON array so that the text columns come out of string_column_from_json rather
// than a hand-filled table and ids.
StringColumnPtr column(std::initializer_list<const char*> texts) {
  ordered_json list = ordered_json::array();
  for (const char* t : texts) list.push_back(t);
  return string_column_from_json(list);
}

// Four segments on two layers: A holds 0 and 2, B holds 1 and 3. Segment 3 crosses x = 10.
SceneState four_segment_scene() {
  SceneState s;
  // Seven doubles per segment: both end points as x, y pairs, then three more values. Every
  // per-segment column below needs one entry per row here, in the same order.
  s._norm_buf_full = std::make_shared<const std::vector<double>>(std::vector<double>{
      0, 0, 1, 1, 1, 0, 0,   //
      2, 2, 3, 3, 0, 1, 0,   //
      4, 4, 5, 5, 0, 0, 1,   //
      6, 6, 12, 6, 1, 1, 1});
  s._layer_per_segment = column({"A", "B", "A", "B"});
  s._layer_id_map = {{"A", 0}, {"B", 1}};
  // Must agree with the names and the id map above: A, B, A, B under A = 0 and B = 1 gives 0, 1,
  // 0, 1.
  s._layer_id_per_seg = std::make_shared<const TextIds>(TextIds{0, 1, 0, 1});
  s._layer_visible = {{"A", true}, {"B", true}};
  // H1 owns two segments that are not neighbours and segment 1 has no handle, which gives the
  // handle indexes both a grouping and a blank to deal with.
  s._seg_handles_full = column({"H1", "", "H1", "H2"});
  s._seg_blocks_full = column({"LAMP", "", "LAMP", "SOCKET"});
  // Each linetype is the segment's index plus one, so a filtered linetype tells which segment it
  // came from.
  s._linetype_per_seg_full = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
  // Two fill triangles: one inside (0..10), one with a vertex at x = 20.
  s._fill_buf_full = std::make_shared<const std::vector<double>>(std::vector<double>{
      1, 1, 2, 1, 1, 2, 0.5, 0.5, 0.5,  //
      1, 1, 20, 1, 1, 2, 0.5, 0.5, 0.5});
  return s;
}

// A null global_indices means that nothing was filtered out. It is expanded here to 0..n_all-1, so
// that such a run compares with an expected list like any other; n_all has to be the scene's full
// segment count.
std::vector<int> indices(const FilterOutput& out, std::size_t n_all) {
  if (!out.global_indices) {
    std::vector<int> all(n_all);
    for (std::size_t i = 0; i < n_all; ++i) all[i] = static_cast<int>(i);
    return all;
  }
  return *out.global_indices;
}

}  // namespace

TEST(ViewFilter, LayerAndRegionCases) {
  struct Case {
    const char* name;
    bool a_visible, b_visible;
    std::optional<Rect> region;  // stored corners, possibly swapped
    // Indexes into the full scene; the handles below run parallel to them.
    std::vector<int> kept;
    std::vector<std::string> handles;
    // Follows the region alone: hiding layers leaves both triangles in place, even when no segment
    // is left.
    std::size_t fill_triangles;
  };
  // A region keeps only what lies wholly inside. Segment 3 runs from x = 6 to x = 12, so the 0..10
  // box drops it although one end is inside, and the vertex at x = 20 drops the second triangle.
  // Layer and region combine: with B hidden as well, 0 and 2 remain.
  const std::vector<Case> cases = {
      {"all visible", true, true, std::nullopt, {0, 1, 2, 3}, {"H1", "", "H1", "H2"}, 2},
      {"B hidden", true, false, std::nullopt, {0, 2}, {"H1", "H1"}, 2},
      {"all hidden", false, false, std::nullopt, {}, {}, 2},
      {"region", true, true, Rect{0, 0, 10, 10}, {0, 1, 2}, {"H1", "", "H1"}, 1},
      {"region swapped corners", true, true, Rect{10, 10, 0, 0}, {0, 1, 2}, {"H1", "", "H1"}, 1},
      {"region and B hidden", true, false, Rect{10, 0, 0, 10}, {0, 2}, {"H1", "H1"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that no region or visibility carries over from the row before.
    SceneState s = four_segment_scene();
    s._layer_visible = {{"A", c.a_visible}, {"B", c.b_visible}};
    if (c.region) {
      // Adding a definition does not select it; the active index does.
      s._region_defs.push_back({"Kat", *c.region});
      s._region_active_idx = 0;
    }
    FilterRun run = run_filter(s);
    ASSERT_TRUE(run.out);
    EXPECT_EQ(run.total, 4u);
    EXPECT_EQ(run.visible, c.kept.size());
    EXPECT_EQ(run.out->lines->size(), c.kept.size() * 7);
    EXPECT_EQ(indices(*run.out, 4), c.kept);
    // Asserted rather than expected, because the loop below indexes the handles up to this size.
    ASSERT_EQ(run.out->handles->size(), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(run.out->handles->at(i), c.handles[i]);
    ASSERT_TRUE(run.out->linetypes);
    // With B hidden the kept segments are 0 and 2, so the linetypes must be 1 and 3.
    for (std::size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ((*run.out->linetypes)[i], static_cast<std::uint8_t>(c.kept[i] + 1));
    // Nine doubles per triangle: three x, y corners and three more values.
    EXPECT_EQ(run.out->fill->size(), c.fill_triangles * 9);
    EXPECT_EQ(run.out->alphas, nullptr);  // the scene has none
  }
}

TEST(ViewFilter, AllVisibleSharesTheSceneBuffersAndTheMemoAnswersRepeats) {
  SceneState s = four_segment_scene();
  FilterRun first = run_filter(s);
  // These compare addresses, not contents: with nothing to drop, the filter must hand out the
  // scene's own buffers instead of equal copies.
  EXPECT_EQ(first.out->lines.get(), s._norm_buf_full.get());
  EXPECT_EQ(first.out->handles.get(), s._seg_handles_full.get());
  EXPECT_EQ(first.out->fill.get(), s._fill_buf_full.get());
  EXPECT_EQ(first.out->linetypes.get(), s._linetype_per_seg_full.get());
  EXPECT_FALSE(first.reused);

  FilterRun again = run_filter(s);
  EXPECT_TRUE(again.reused);
  EXPECT_EQ(again.out.get(), first.out.get());

  // The flag is changed in place and nobody tells the filter, so the memo has to notice the new
  // visibility by itself. Segments 1 and 3 remain.
  s._layer_visible["A"] = false;
  FilterRun changed = run_filter(s);
  EXPECT_FALSE(changed.reused);
  EXPECT_EQ(changed.visible, 2u);
}

TEST(ViewFilter, SceneWithoutLayerNamesShowsEverything) {
  SceneState s = four_segment_scene();
  s._layer_per_segment = nullptr;
  s._layer_id_map.clear();
  s._layer_id_per_seg = nullptr;
  // A is switched off on purpose: with no names to tie segments to layers, the flag must have no
  // effect.
  s._layer_visible = {{"A", false}};
  FilterRun run = run_filter(s);
  EXPECT_EQ(run.visible, 4u);
  // The count that bypasses the memo has to agree with the filter run.
  EXPECT_EQ(visible_count_without_memo(s), 4u);
}

TEST(ViewFilter, NoSceneGivesNothing) {
  SceneState s;
  // An empty scene yields a null output, so callers must test it before reading any buffer.
  FilterRun run = run_filter(s);
  EXPECT_FALSE(run.out);
  EXPECT_EQ(run.total, 0u);
}

TEST(SceneParsers, SegmentTags) {
  // The handle list sets the length, and a null handle becomes an empty text so that later entries
  // keep their positions.
  auto [h1, b1] = _parse_segment_tags_payload(
      ordered_json::parse(R"({"handles": ["1A", null, "2B"], "blocks": ["X", ""]})"));
  ASSERT_EQ(h1->size(), 3u);
  EXPECT_EQ(h1->at(0), "1A");
  EXPECT_EQ(h1->at(1), "");
  ASSERT_EQ(b1->size(), 3u);  // a "blocks" list one short: every block name empty
  EXPECT_EQ(b1->at(0), "");

  // A payload of the wrong shape gives empty columns, not null ones, so the result can be read
  // without a check.
  auto [h2, b2] = _parse_segment_tags_payload(ordered_json::parse(R"({"handles": 5})"));
  EXPECT_EQ(h2->size(), 0u);
  EXPECT_EQ(b2->size(), 0u);
  auto [h3, b3] = _parse_segment_tags_payload(ordered_json::array());
  EXPECT_EQ(h3->size(), 0u);
}

TEST(SceneParsers, InsertListSkipsBadItemsKeepingOrder) {
  // A2 goes for its non-numeric x, the 7 for not being an object and A3 for its missing block and
  // y. A missing handle is no reason to drop an item: the SOCKET stays with an empty one.
  auto refs = _parse_inserts_norm_list(ordered_json::parse(R"([
      {"handle": "A1", "block": "LAMP", "x": 1.5, "y": 2},
      {"handle": "A2", "block": "LAMP", "x": "abc", "y": 2},
      7,
      {"handle": "A3", "x": 3},
      {"block": "SOCKET", "x": -1, "y": -2}])"));
  ASSERT_EQ(refs->size(), 2u);
  EXPECT_EQ((*refs)[0].handle, "A1");
  EXPECT_DOUBLE_EQ((*refs)[0].x, 1.5);
  EXPECT_EQ((*refs)[1].handle, "");
  EXPECT_EQ((*refs)[1].block, "SOCKET");
  EXPECT_EQ(_parse_inserts_norm_list(ordered_json::object())->size(), 0u);
}

TEST(SceneParsers, FingerprintsDropDegenerateAndUnreadable) {
  auto map = _parse_fingerprints_map(ordered_json::parse(R"({
      "EMPTY": [[0,0,0,0,0,0,0], [], [], [], [], []],
      "SHORT_ZERO": [[0,0,0,0,0,0,0], []],
      "LINE": [[1,0,0,0,0,0,0], [], [], [2.5], [], []],
      "ZERO_WITH_RADIUS": [[0,0,0,0,0,0,0], [], [1.0], [], [], []],
      "ONE_PART": [[1,0,0,0,0,0,0]],
      "NOT_A_LIST": 3,
      "BAD_COUNT": [["x",0,0,0,0,0,0], [], [], [], [], []]})"));
  // Zero counts drop an entry only when its lists are empty too: the 1.0 in the third part saves
  // ZERO_WITH_RADIUS. ONE_PART has a non-zero count but too few parts.
  EXPECT_EQ(map.size(), 2u);
  EXPECT_TRUE(map.count("LINE"));
  EXPECT_TRUE(map.count("ZERO_WITH_RADIUS"));
  EXPECT_TRUE(_parse_fingerprints_map(ordered_json::array()).empty());
}

TEST(SceneParsers, FingerprintsAreSharedNotCopied) {
  // From a cache text: handles with the same written fingerprint share one; 1 and 1.0 compare
  // equal but are written apart, so they stay apart.
  const auto from_text = _parse_fingerprints_map(ordered_json::parse(R"({
      "A": [[1,0,0,0,0,0,0], 1.0, [], [2.5], [], []],
      "B": [[1,0,0,0,0,0,0], 1.0, [], [2.5], [], []],
      "C": [[1,0,0,0,0,0,0], 1, [], [2.5], [], []]})"));
  ASSERT_EQ(from_text.size(), 3u);
  EXPECT_EQ(from_text.at("A").get(), from_text.at("B").get());
  EXPECT_NE(from_text.at("A").get(), from_text.at("C").get());
  // The integer 1 must come back as 1, not 1.0, so sharing may not replace one spelling with the
  // other.
  EXPECT_EQ(platform::json_dump(*from_text.at("C"), -1), "[[1, 0, 0, 0, 0, 0, 0], 1, [], [2.5], [], []]");

  // From the worker's map: the handles point at the map's own fingerprints.
  InsertFingerprintMap shared;
  const auto line = std::make_shared<const ordered_json>(ordered_json::parse("[[1,0,0,0,0,0,0],1.0,[],[2.5],[],[]]"));
  // The 1.0 in second place does not count as content: with zero counts and empty lists, H2 is
  // dropped.
  const auto empty = std::make_shared<const ordered_json>(ordered_json::parse("[[0,0,0,0,0,0,0],1.0,[],[],[],[]]"));
  // H1 and H3 hold the same object, and H4's null pointer must be skipped without being read.
  shared.entries = {{"H1", line}, {"H2", empty}, {"H3", line}, {"H4", nullptr}};
  const auto from_map = _parse_fingerprints_map(shared);
  ASSERT_EQ(from_map.size(), 2u);
  EXPECT_EQ(from_map.at("H1").get(), line.get());
  EXPECT_EQ(from_map.at("H3").get(), line.get());
}

TEST(SceneIndexes, HandleIndexesAndCentres) {
  SceneState s = four_segment_scene();
  _rebuild_handle_indexes(s);
  EXPECT_EQ(s._handle_to_seg_indices.size(), 2u);
  // Segment indexes are listed in ascending order under their handle.
  EXPECT_EQ(s._handle_to_seg_indices["H1"], (SegIndexList{0, 2}));
  EXPECT_EQ(s._handle_to_bbox_center.size(), 2u);
  EXPECT_DOUBLE_EQ(s._handle_to_bbox_center["H1"].first, 2.5);  // union box 0..5
  // H2 has only segment 3, whose ends both lie at y = 6.
  EXPECT_DOUBLE_EQ(s._handle_to_bbox_center["H2"].second, 6.0);
  EXPECT_FALSE(s._handle_to_seg_indices.count(""));
}

// Layers are numbered by name in character-code order. A table already in that order lends its
// ids as the numbers; any other table is renumbered, at the width its size needs.
TEST(SceneIndexes, LayerNumbersPerSegment) {
  struct Case {
    const char* what;
    std::vector<std::string> table;
    std::vector<std::uint32_t> ids;
    // The expected number for each segment. For the table Z, A, Z the names sort to A = 0 and Z =
    // 1, so ids 0, 1, 2, 1 become 1, 0, 1, 0 and both Z entries share a number.
    std::vector<std::uint32_t> numbers;
    bool shares_ids;
  };
  std::vector<Case> cases = {
      {"sorted", {"A", "B", "C"}, {2, 0, 1, 2}, {2, 0, 1, 2}, true},
      {"unsorted with a repeated name", {"Z", "A", "Z"}, {0, 1, 2, 1}, {1, 0, 1, 0}, false},
      {"three hundred in reverse", {}, {}, {}, false},
  };
  // The reference stays valid because the vector does not grow after this point.
  Case& reverse = cases.back();
  for (int t = 0; t < 300; ++t) reverse.table.push_back("L" + std::to_string(999 - t));  // L999 down to L700
  // Id 0 is L999, the last name in order, so it becomes 299, while id 299 is L700 and becomes 0.
  // Id 44 becomes 255, the largest value one byte holds; 299 needs more.
  for (std::uint32_t t : {0u, 299u, 44u, 0u}) {
    reverse.ids.push_back(t);
    reverse.numbers.push_back(299 - t);
  }
  for (const Case& c : cases) {
    auto col = std::make_shared<StringColumn>();
    col->table = c.table;
    col->ids = c.ids;
    SceneInput in;
    // Only the row count matters here, so the geometry is all zeros, seven per segment.
    in.arr = F64Array::from_vector(std::vector<double>(c.ids.size() * 7, 0.0));
    in.layers = col;
    const SceneAnalysis a = analyse_scene(in);
    ASSERT_TRUE(a.layer_id_per_seg) << c.what;
    // Copied into plain 32-bit values so that the comparison does not depend on the stored width.
    EXPECT_EQ(std::vector<std::uint32_t>(a.layer_id_per_seg->begin(), a.layer_id_per_seg->end()), c.numbers)
        << c.what;
    // Sharing means pointing at the column's own ids member, so the addresses are compared.
    EXPECT_EQ(a.layer_id_per_seg.get() == &col->ids, c.shares_ids) << c.what;
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(a.layer_id_map.at(c.table[c.ids[i]]), static_cast<std::int32_t>(c.numbers[i])) << c.what << " " << i;
  }
}

TEST(SceneIndexes, RegionCachesCountEdgesAndRebuildOnlyOnChange) {
  SceneState s = four_segment_scene();
  // The blanks around INS1 must be gone in the resulting set, and INS2 lies just 0.1 beyond the
  // edge.
  s._insert_refs = std::make_shared<const std::vector<InsertRef>>(
      std::vector<InsertRef>{{" INS1 ", "LAMP", 3.0, 0.0}, {"INS2", "LAMP", 3.1, 0.0}});
  // x from 1 to 3: segment 0 touches the edge at x = 1, INS1 lies on the edge at x = 3.
  s._region_defs.push_back({"Kat", Rect{3, 0, 1, 10}});
  s._region_active_idx = 0;
  _ensure_region_caches(s);
  ASSERT_TRUE(s._region_insert_handle_set);
  // Segment 1 is inside as well but has no handle, so it adds nothing; H1 comes in through segment
  // 0 alone.
  EXPECT_EQ(*s._region_insert_handle_set, (std::unordered_set<std::string>{"H1", "INS1"}));

  // Holding the old set keeps its address in use, so the later inequality check cannot be fooled
  // by a new set allocated in the same place.
  auto first = s._region_insert_handle_set;
  _ensure_region_caches(s);
  EXPECT_EQ(s._region_insert_handle_set.get(), first.get());  // same key: no work
  // Clearing the key forces a rebuild although the region itself is unchanged.
  s._region_filter_key.reset();
  _ensure_region_caches(s);
  EXPECT_NE(s._region_insert_handle_set.get(), first.get());

  s._region_active_idx = -1;
  _ensure_region_caches(s);
  // No active region gives a null set, which stays distinct from a region that holds no handles.
  EXPECT_EQ(s._region_insert_handle_set, nullptr);
}

TEST(SceneState, ClearKeepsOnlyTheGeneralMultipliers) {
  SceneState s = four_segment_scene();
  s._general_floor_mult = 3;
  s._region_defs.push_back({"Kat", Rect{0, 0, 1, 1}});
  s._region_active_idx = 0;
  s._last_ins_units = "mm";
  clear_scene_fields(s);
  EXPECT_EQ(s._norm_buf_full, nullptr);
  EXPECT_TRUE(s._region_defs.empty());
  // The index has to be reset along with the list, or it would point into an empty one.
  EXPECT_EQ(s._region_active_idx, -1);
  EXPECT_EQ(s._last_ins_units, "—");
  EXPECT_EQ(s._general_floor_mult, 3);
}

TEST(QaSuffix, CleanHintAddsNothing) {
  EXPECT_EQ(_qa_status_suffix(nullptr), "");
  EXPECT_EQ(_qa_status_suffix(std::make_shared<const ordered_json>(ordered_json::object())), "");
  // The total decides: with make_path_fail at 0, the two IMAGE failures by type add no suffix.
  auto clean = std::make_shared<const ordered_json>(ordered_json::parse(
      R"({"make_path_fail": 0, "make_path_fail_by_type": {"IMAGE": 2}})"));
  EXPECT_EQ(_qa_status_suffix(clean), "");
  auto dirty = std::make_shared<const ordered_json>(ordered_json::parse(R"({"make_path_fail": 3})"));
  // The suffix carries its own leading separator, so it can be appended directly to a status text.
  EXPECT_EQ(_qa_status_suffix(dirty), " | QA: make_path hata 3");
}

TEST(DrawingInfoLines, MetaAndSkipTable) {
  struct Case {
    const char* report;
    const char* meta;
    const char* skip;
  };
  // Unknown values drop out one by one: a release of "?" loses its brackets and a layer count of
  // -1 its part, while a block count of 0 is still printed. An empty version shows as "?", but an
  // empty dxf_meta gives no line at all. The skip line leaves out SPLINE and types with a zero
  // count.
  const Case cases[] = {
      {R"({"dxf_meta": {"dxfversion": "AC1015", "acad_release": "R2000", "layer_count": 12, "block_count": 3}})",
       "DXF: AC1015 (R2000) · 12 katman · 3 blok", ""},
      {R"({"dxf_meta": {"dxfversion": "AC1009", "acad_release": "?", "layer_count": -1, "block_count": 0}})",
       "DXF: AC1009 · 0 blok", ""},
      {R"({"dxf_meta": {"dxfversion": ""}})", "DXF: ?", ""},
      {R"({"dxf_meta": {}, "make_path_fail_by_type": {"IMAGE": 2, "SPLINE": 5, "WIPEOUT": 1, "MESH": 0}})",
       "", "Atlanan: 2 IMAGE, 1 WIPEOUT"},
      {R"({"make_path_fail_by_type": {"SPLINE": 5}})", "", ""},
      {R"({})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const ordered_json rep = ordered_json::parse(c.report);
    EXPECT_EQ(meta_line(&rep).toStdString(), c.meta);
    EXPECT_EQ(skip_line(&rep).toStdString(), c.skip);
  }
  EXPECT_TRUE(meta_line(nullptr).isEmpty());
}
