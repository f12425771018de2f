// The region store over a temporary program folder: the load rules, other drawings' entries,
// Turkish letters, unreadable stores and failed writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "cad_engine/takeoff/region_store.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"

namespace velkora::takeoff {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::entry_names;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(RegionRects, NormalisedOnceForEveryUser) {
  EXPECT_EQ(normalized_rect({10, 10, 0, 0}), (RegionRect{0, 0, 10, 10}));
  // Each axis is ordered on its own: here only x is swapped, 3 and 1, while y already runs from 0
  // to 10.
  EXPECT_EQ(normalized_rect({3, 0, 1, 10}), (RegionRect{1, 0, 3, 10}));
  // Ordering cannot repair a NaN coordinate, so such a rectangle is rejected as a whole.
  EXPECT_FALSE(usable_rect({0, 0, std::nan(""), 1}));
  // A region drawn from its top-right corner contains what the normalised one contains.
  const std::vector<RegionDef> regions = {{"A", {0, 0, 5, 5}}, {"B", {10, 10, 0, 0}}};
  const auto active = active_region_rect(regions, 1);
  ASSERT_TRUE(active);
  EXPECT_EQ(*active, (RegionRect{0, 0, 10, 10}));
  EXPECT_TRUE(point_in_rect(10, 0, *active));  // edges belong to it
  EXPECT_FALSE(point_in_rect(10.000001, 0, *active));
  // An index outside the list, below 0 or equal to its size of 2, means no active region and gives
  // no rectangle.
  EXPECT_FALSE(active_region_rect(regions, -1));
  EXPECT_FALSE(active_region_rect(regions, 2));
}

TEST(RegionRects, WholeNumbersAndSafeMultipliers) {
  // Fractions are cut towards zero, digits in a string are read, and true counts as 1. A list,
  // null, other text or a number beyond 64 bits such as 1e300 has no whole value. The safe
  // multiplier is the whole number when it is at least 1 and otherwise 1, so -2.9 gives -2 and
  // then 1.
  const struct {
    const char* json;
    std::optional<std::int64_t> whole;
    std::int64_t safe;
  } cases[] = {
      {"0", 0, 1},          {"-3", -3, 1},     {"\"abc\"", std::nullopt, 1}, {"2.9", 2, 2},
      {"1500", 1500, 1500}, {"\"7\"", 7, 7},   {"true", 1, 1},               {"null", std::nullopt, 1},
      {"[2]", std::nullopt, 1}, {"1e300", std::nullopt, 1}, {"-2.9", -2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const ordered_json v = platform::json_parse(c.json);
    EXPECT_EQ(whole_number_of(v), c.whole);
    EXPECT_EQ(safe_multiplier(v), c.safe);
  }
}

TEST(RegionStore, LoadRulesSkipOnlyTheBadElement) {
  TempDir dir;
  const fs::path store = region_store_path(dir.path());
  EXPECT_EQ(store.filename(), ".regions.json");
  const fs::path dwg = dir / "plan.dxf";
  // Three of the eight elements survive. A rectangle of three numbers or with a text in it, a
  // blank or missing name and a plain string each drop only their own element.
  ordered_json list = platform::json_parse(R"([
    {"name": "  Zemin  ", "rect": [0, 0, 10, 10], "floor_multiplier": 0},
    {"name": "Kat 1", "rect": [0, 0, 5, 5], "floor_multiplier": "abc", "apartment_multiplier": 2.9},
    {"name": "Üç", "rect": [1, 2, 3]},
    {"name": "Yazı", "rect": [0, "x", 1, 1]},
    {"name": "   ", "rect": [0, 0, 1, 1]},
    {"rect": [0, 0, 1, 1]},
    "not a record",
    {"name": "Çatı", "rect": [5, 5, 0, 0], "floor_multiplier": null, "apartment_multiplier": "7"}
  ])");
  ordered_json top = ordered_json::object();
  top[region_store_key(dwg)] = list;
  write_file(store, platform::json_dump(top));

  const std::vector<RegionDef> got = load_regions(store, dwg);
  ASSERT_EQ(got.size(), 3u);
  // A readable number below 1 is raised to 1, but a missing key leaves the multiplier unset, so
  // the two cases stay distinguishable after loading.
  EXPECT_EQ(got[0], (RegionDef{"Zemin", {0, 0, 10, 10}, 1, std::nullopt}));
  // "abc" has no whole value and leaves the multiplier unset without costing the region; 2.9 is
  // cut to 2.
  EXPECT_EQ(got[1], (RegionDef{"Kat 1", {0, 0, 5, 5}, std::nullopt, 2}));
  // Stored order is kept; users normalise through normalized_rect.
  EXPECT_EQ(got[2], (RegionDef{"Çatı", {5, 5, 0, 0}, std::nullopt, 7}));

  // No entry, no file, an unreadable file, a top level that is no object: no regions.
  EXPECT_TRUE(load_regions(store, dir / "other.dxf").empty());
  EXPECT_TRUE(load_regions(dir / "missing.json", dwg).empty());
  write_file(store, "{ torn");
  EXPECT_TRUE(load_regions(store, dwg).empty());
  write_file(store, "[1, 2]");
  EXPECT_TRUE(load_regions(store, dwg).empty());
}

TEST(RegionStore, WritesKeepOtherDrawingsAndTurkishLetters) {
  TempDir dir;
  const fs::path store = region_store_path(dir.path());
  const fs::path a = dir / "a.dxf", b = dir / "sub" / ".." / "b.dxf";
  save_regions(store, a, {{"Zemin Kat", {0, 0, 1, 1}, 2, 3}});
  // A's entry is kept as text before B is saved, to show that a save for one drawing leaves the
  // other's entry exactly as it was.
  const std::string a_entry_before = platform::json_dump(platform::json_parse(read_file(store))[region_store_key(a)]);

  save_regions(store, b, {{"çğıİöşü", {1.5, 0, 2, 1}}});
  const std::string text = read_file(store);
  EXPECT_NE(text.find("\"çğıİöşü\""), std::string::npos) << text;  // written raw, not escaped
  EXPECT_EQ(text.find("\\u"), std::string::npos);
  const ordered_json top = platform::json_parse(text);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(platform::json_dump(top[region_store_key(a)]), a_entry_before);
  // The key is the resolved path: "sub/.." is gone.
  EXPECT_TRUE(top.contains((dir.path() / "b.dxf").string()));
  // The file must equal its own parse written again, which fixes the indent and the key order of
  // the whole store.
  EXPECT_EQ(text, platform::json_dump(top, 2));  // indent 2, our writer's form

  // Rewriting A keeps its place first; an empty list is written as an entry.
  save_regions(store, a, {});
  const ordered_json again = platform::json_parse(read_file(store));
  // Key order is kept on a rewrite: A stays first although it was saved after B.
  EXPECT_EQ(again.begin().key(), region_store_key(a));
  EXPECT_EQ(again[region_store_key(a)], ordered_json::array());
  EXPECT_EQ(load_regions(store, b), (std::vector<RegionDef>{{"çğıİöşü", {1.5, 0, 2, 1}}}));

  // An entry with an empty list still counts as present, so the first removal returns true. The
  // second finds no key and returns false, and B's entry remains.
  EXPECT_TRUE(remove_regions(store, a));
  EXPECT_FALSE(remove_regions(store, a));
  EXPECT_EQ(platform::json_parse(read_file(store)).size(), 1u);
}

TEST(RegionStore, AnUnreadableStoreIsKeptBeforeItIsReplaced) {
  TempDir dir;
  const fs::path store = region_store_path(dir.path());
  // The text stops inside a rectangle, so it cannot be parsed, yet it still holds region data a
  // user may want back.
  const std::string torn = "{\"/x/a.dxf\": [{\"name\": \"A\", \"rect\": [0, 0, 1";
  write_file(store, torn);
  save_regions(store, dir / "b.dxf", {{"B", {0, 0, 1, 1}}});
  const auto names = entry_names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], ".regions.json");
  // rfind with position 0 tests for a prefix. What follows "bad-" is left open; the content check
  // below shows the old bytes were preserved.
  EXPECT_EQ(names[1].rfind(".regions.json.bad-", 0), 0u) << names[1];
  EXPECT_EQ(read_file(dir.path() / names[1]), torn);
  EXPECT_EQ(load_regions(store, dir / "b.dxf").size(), 1u);
}

TEST(RegionStore, AFailedWriteLeavesTheOldFileAsItWas) {
  TempDir dir;
  const fs::path store = region_store_path(dir.path());
  save_regions(store, dir / "a.dxf", {{"A", {0, 0, 1, 1}}});
  const std::string old = read_file(store);

  // The file size limit makes the write fail half way, as a full disk would.
  std::vector<RegionDef> many(2000, RegionDef{"Büyük bölge adı", {0, 0, 1, 1}, 1, 1});
  EXPECT_TRUE(test::error_of_write_with_file_limit(4096, [&] { save_regions(store, dir / "b.dxf", many); }));
  EXPECT_EQ(read_file(store), old);
  // Nothing else may stay in the folder after the failure, neither a partly written file nor a
  // "bad-" copy, since the old store was readable.
  EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{".regions.json"}));
}

}  // namespace
}  // namespace velkora::takeoff
