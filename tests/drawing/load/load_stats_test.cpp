/*
 * Checks the record of counters, tallies and warnings that a geometry load fills in. The tests
 * follow a record through its life: warnings are limited as they are added, the record is written
 * to ordered JSON and restored from it, and a short status text is derived from a few counters.
 * Restoring is deliberately more lenient than adding, so the two paths are tested with different
 * expectations.
 */
#include "cad_engine/drawing/load/load_stats.h"

#include <gtest/gtest.h>

namespace velkora {
namespace {

// Two separate limits are at work: 200 characters for one warning and 48 warnings for one record.
TEST(GeometryLoadStats, WarningsAreCappedAndCutByCodePoint) {
  GeometryLoadStats s;
  // 250 two-byte characters: the cut must count characters, not bytes, and never split one.
  std::string long_text;
  for (int i = 0; i < 250; ++i) long_text += "ş";
  s.add_warning(long_text);
  ASSERT_EQ(s.warnings.size(), 1u);
  // 200 characters of two bytes each.
  EXPECT_EQ(s.warnings[0].size(), 400u);
  EXPECT_EQ(s.warnings[0].substr(0, 2), "ş");
  // Adds w1 to w59 after the long text. That text takes the first of the 48 places, so w47 is the
  // last one kept and later warnings are dropped instead of pushing out earlier ones.
  for (int i = 1; i < 60; ++i) s.add_warning("w" + std::to_string(i));
  ASSERT_EQ(s.warnings.size(), 48u);
  EXPECT_EQ(s.warnings.back(), "w47");
}

// Fields that are not set here must still be written, as the key list shows with
// insert_depth_truncated and line_fast.
TEST(GeometryLoadStats, DictKeepsFieldOrderAndRoundTrips) {
  GeometryLoadStats s;
  s.modelspace_top_count = 3;
  s.entities_visited = 7;
  s.by_dxftype.add("LINE", 4);
  s.by_dxftype.add("ARC");
  s.by_dxftype.add("LINE");
  s.insert_count = 2;
  s.insert_by_block_name.add("KAPI", 12);
  s.insert_virtual_expand_fail = 1;
  s.make_path_fail_by_type.add("SPLINE");
  s.solid_trace_outline_edges = 5;
  s.add_warning("INSERT X: boom");

  const auto d = s.to_dict();
  std::vector<std::string> keys;
  // The JSON type is the ordered one, so iteration gives the keys in the order they were written;
  // a sorted map would hide a change of order.
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "modelspace_top_count", "entities_visited", "by_dxftype", "insert_count",
      "insert_by_block_name", "insert_virtual_expand_fail", "insert_depth_truncated",
      "make_path_fail", "make_path_short_pts", "make_path_fail_by_type", "line_fast",
      "lwpolyline_fast", "flatten_entities", "solid_trace_outline_edges", "warnings"};
  EXPECT_EQ(keys, expected);
  // Tallies keep first-appearance order.
  EXPECT_EQ(d["by_dxftype"].begin().key(), "LINE");
  // 4 from the first call and 1 from the call without a count.
  EXPECT_EQ(d["by_dxftype"]["LINE"], 5);

  // A stored report carries more keys than the record; they are ignored.
  auto report = d;
  report["layouts"] = nlohmann::ordered_json::array({nlohmann::ordered_json::array({"Model", 3})});
  report["dxf_meta"] = {{"dxfversion", "AC1015"}};
  report["recover_warnings"] = {"recover: x"};
  report["large_file_warning"] = "big";
  const auto back = GeometryLoadStats::from_dict(report);
  // Compared with the dictionary taken before the extra keys were added, so it fails if any of
  // them leaks into the restored record.
  EXPECT_EQ(back.to_dict(), d);
  EXPECT_EQ(back.by_dxftype, s.by_dxftype);
}

// A missing key or a null leaves a counter at 0, while the float 4.0 and the numeric string "12"
// are converted to whole numbers.
TEST(GeometryLoadStats, FromDictToleratesMissingAndOddValues) {
  EXPECT_EQ(GeometryLoadStats::from_dict(nlohmann::ordered_json::object()).status_hint(),
            "geometri yolu temiz");
  nlohmann::ordered_json d = {{"insert_count", 4.0}, {"line_fast", "12"}, {"make_path_fail", nullptr}};
  const auto s = GeometryLoadStats::from_dict(d);
  EXPECT_EQ(s.insert_count, 4);
  EXPECT_EQ(s.line_fast, 12);
  EXPECT_EQ(s.make_path_fail, 0);
  // The limits apply when adding, not when restoring.
  nlohmann::ordered_json many = {{"warnings", nlohmann::ordered_json::array()}};
  // Both figures are beyond the limits for adding: 60 warnings against 48, and 300 characters
  // against 200.
  for (int i = 0; i < 60; ++i) many["warnings"].push_back(std::string(300, 'x'));
  const auto r = GeometryLoadStats::from_dict(many);
  EXPECT_EQ(r.warnings.size(), 60u);
  EXPECT_EQ(r.warnings[0].size(), 300u);
}

// Each non-zero counter adds one part, in the fixed order of the Case fields, joined by "; ". Zero
// counters are left out, and with all four at zero the text for a clean load is returned.
TEST(GeometryLoadStats, StatusHintReadsOnlyTheFourCounters) {
  struct Case {
    std::int64_t expand_fail, depth, path_fail, short_pts;
    const char* hint;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "geometri yolu temiz"},
      {2, 0, 0, 0, "INSERT acilamadi 2"},
      {1, 3, 0, 5, "INSERT acilamadi 1; INSERT derinlik kesildi 3; kisa yol 5"},
      {0, 0, 7, 0, "make_path hata 7"},
  };
  for (const auto& c : cases) {
    GeometryLoadStats s;
    s.insert_virtual_expand_fail = c.expand_fail;
    s.insert_depth_truncated = c.depth;
    s.make_path_fail = c.path_fail;
    s.make_path_short_pts = c.short_pts;
    // Filled even in the all-zero row, which still has to give the clean text.
    s.make_path_fail_by_type.add("SPLINE", 9);  // never read by the hint
    EXPECT_EQ(s.status_hint(), c.hint);
  }
}

}  // namespace
}  // namespace velkora
