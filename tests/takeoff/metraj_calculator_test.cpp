// The takeoff calculation over hand-made groups and regions: quantities per kind, multipliers,
// assignment to regions, rounding, totals, overflow and the JSON form.
#include <gtest/gtest.h>

#include "cad_engine/takeoff/metraj_calculator.h"
#include "platform/json_text.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using nlohmann::ordered_json;

// The kind stays at its default, which the results report as "symbol". The quantity is the number
// of handles; the points serve only to find the centre.
MetrajGroup symbol(const std::string& name, std::vector<std::string> handles, std::vector<PointXY> points = {},
                   std::optional<std::int64_t> region = std::nullopt) {
  MetrajGroup g;
  g.name = name;
  g.handles = std::move(handles);
  g.points = std::move(points);
  g.region_idx = region;
  return g;
}

// Handles and points stay empty, so the quantity comes from length_m and the centre can only come
// from the rows of the segment buffer that segs names.
MetrajGroup cable(const std::string& name, double metres, std::vector<std::int64_t> segs = {},
                  std::optional<std::int64_t> region = std::nullopt) {
  MetrajGroup g;
  g.kind = "cable";
  g.name = name;
  g.length_m = metres;
  g.seg_idx = std::move(segs);
  g.region_idx = region;
  return g;
}

// Two calls give overlapping names: handles(3) is H0 to H2 and handles(5) repeats them. Handles
// are not deduplicated across groups, so the two together count 8.
std::vector<std::string> handles(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("H" + std::to_string(i));
  return out;
}

// Indent -1 puts the JSON on one line, so the expected strings also pin the key order and whether
// a number is written as an integer or a float.
std::string dump(const CalculatedResults& r) { return platform::json_dump(to_json(r), -1); }

TEST(MetrajCalculator, EmptyInputGivesEmptyResults) {
  // A region that no group falls into gets no record, and the totals stay an empty object instead
  // of being left out.
  EXPECT_EQ(dump(build_calculated_results({}, {{"A", {0, 0, 1, 1}}}, nullptr, nullptr)),
            R"({"regions": [], "totals": {}})");
}

TEST(MetrajCalculator, QuantitiesPerKindWithTheirUnitsAndNumberKinds) {
  const std::vector<RegionDef> regions = {{"Tip Kat", {0, 0, 100, 100}, 12, 4}};
  MetrajGroup copies, segments;
  copies.kind = segments.kind = "exploded";
  copies.name = "Priz · 3 kopya";
  // A component count above zero is the quantity, so this group counts 3 "kopya" and its 15
  // segments are ignored.
  copies.component_count = 3;
  copies.seg_idx = std::vector<std::int64_t>(15, 0);
  segments.name = "Kutu";
  // With a count of 0 the quantity falls back to the segment indices: 17, in the unit "segment".
  segments.component_count = 0;
  segments.seg_idx = std::vector<std::int64_t>(17, 0);
  MetrajGroup other = symbol("Özel", handles(2));
  // A kind with no rule of its own keeps its text in the results and is counted by handles in
  // "adet".
  other.kind = "marker";
  std::vector<MetrajGroup> groups = {
      symbol("Lamba", handles(3)), symbol("Lamba", handles(5)), cable("Kablo", 12.34), copies, segments, other,
  };
  // None of these groups has a centre, so without the index they would all land in Genel and miss
  // the 12 × 4 multipliers.
  for (auto& g : groups) g.region_idx = 0;
  const CalculatedResults r = build_calculated_results(groups, regions, nullptr, nullptr);
  // Items stand in the order their names first appear. Lamba merges two groups: (3 + 5) × 12 × 4 =
  // 384, an integer. Kablo stays a double and is not rounded, so 12.34 × 48 prints as
  // 592.3199999999999.
  EXPECT_EQ(dump(r),
            R"({"regions": [{"region_idx": 0, "name": "Tip Kat", "rect": [0.0, 0.0, 100.0, 100.0], )"
            R"("floor_multiplier": 12, "apartment_multiplier": 4, "items": {)"
            R"("Lamba": {"kind": "symbol", "raw": 8, "unit": "adet", "floor": 12, "apt": 4, "final": 384}, )"
            R"("Kablo": {"kind": "cable", "raw": 12.34, "unit": "m", "floor": 12, "apt": 4, "final": 592.3199999999999}, )"
            R"("Priz · 3 kopya": {"kind": "exploded", "raw": 3, "unit": "kopya", "floor": 12, "apt": 4, "final": 144}, )"
            R"("Kutu": {"kind": "exploded", "raw": 17, "unit": "segment", "floor": 12, "apt": 4, "final": 816}, )"
            R"("Özel": {"kind": "marker", "raw": 2, "unit": "adet", "floor": 12, "apt": 4, "final": 96}}}], )"
            R"("totals": {"Lamba": {"kind": "symbol", "unit": "adet", "total": 384}, )"
            R"("Kablo": {"kind": "cable", "unit": "m", "total": 592.3199999999999}, )"
            R"("Priz · 3 kopya": {"kind": "exploded", "unit": "kopya", "total": 144}, )"
            R"("Kutu": {"kind": "exploded", "unit": "segment", "total": 816}, )"
            R"("Özel": {"kind": "marker", "unit": "adet", "total": 96}}})");
}

TEST(MetrajCalculator, GroupsGoToTheirRegionThenByCentreThenToGenel) {
  // Segments: one inside A at (1, 1)-(2, 2), one far away.
  const F64Array buf = test::flat7({{1, 1, 2, 2}, {50, 50, 52, 52}});
  const std::vector<RegionDef> regions = {
      {"A", {0, 0, 5, 5}},        // symbol centre (5, 0) lies on its edge
      {"B", {5, -1, 8, 1}, 2, 3}, // also holds (5, 0), but A comes first
      {"Ters", {10, 10, 0, 0}},   // stored reversed
  };
  // The centre of a group without points is the mean of the handles found here: (6, 0) and (8, 0)
  // give (7, 0), and "missing" is left out of the mean.
  const InsertXyMap xy = {{"I1", {6, 0}}, {"I2", {8, 0}}};
  std::vector<MetrajGroup> groups = {
      symbol("Edge", {"a", "b"}, {{0, 0}, {10, 0}}),            // centre (5, 0) -> A
      symbol("Made in B", {"c"}, {{1, 1}}, 1),                   // its own region wins
      symbol("By handles", {"I1", "I2", "missing"}),            // centre (7, 0) from the map -> B
      symbol("Bad index", {"d"}, {{20, 20}}, 7),                 // out of range -> by centre -> Genel
      cable("Outside", 2.0, {5, -1, 99}),                        // no index inside the buffer -> Genel
      cable("Inside", 1.5, {0, 0}),                              // centre (1.5, 1.5) -> A
  };
  const auto assigned = assign_groups_to_regions(groups, regions, buf, &xy);
  // Keys are region indices, with -1 for Genel; values are positions in groups, in input order.
  // Group 1 sits under region 1 although its point (1, 1) lies in A.
  EXPECT_EQ(assigned, (std::map<std::int64_t, std::vector<std::size_t>>{{-1, {3, 4}}, {0, {0, 5}}, {1, {1, 2}}}));

  // A reversed rectangle holds (5, 5) and is reported normalised.
  groups = {symbol("Mid", {"m"}, {{5, 5}}, 2)};
  // The index 2 decides here. By centre alone (5, 5) would go to A, whose corner it is. The
  // general multipliers {3, 0} play no part because nothing falls to Genel.
  const CalculatedResults r = build_calculated_results(groups, regions, buf, nullptr, {3, 0});
  ASSERT_EQ(r.regions.size(), 1u);
  EXPECT_EQ(r.regions[0].rect, (RegionRect{0, 0, 10, 10}));
}

TEST(MetrajCalculator, GenelComesLastWithTheGeneralMultipliersAndTotalsSum) {
  // An empty name is reported as "Region " plus the index counted from one, so index 0 reads
  // "Region 1".
  const std::vector<RegionDef> regions = {{"", {0, 0, 10, 10}, 12, 4}, {"Boş", {100, 100, 110, 110}}};
  const std::vector<MetrajGroup> groups = {
      symbol("Priz", {"x"}, {{50, 50}}),  // outside every region
      symbol("Priz", {"y"}, {{1, 1}}),
  };
  const CalculatedResults r = build_calculated_results(groups, regions, nullptr, nullptr, {2, 0});
  ASSERT_EQ(r.regions.size(), 2u);  // the region without groups has no record
  EXPECT_EQ(r.regions[0].name, "Region 1");
  EXPECT_EQ(r.regions[1].name, "Genel");
  EXPECT_EQ(r.regions[1].region_idx, -1);
  EXPECT_FALSE(r.regions[1].rect);
  EXPECT_EQ(r.regions[1].floor_multiplier, 2);
  EXPECT_EQ(r.regions[1].apartment_multiplier, 1);  // 0 counts as 1
  ASSERT_EQ(r.totals.size(), 1u);
  // The total adds the finals of both records, each with its own multipliers: 1 × 12 × 4 = 48 in
  // the region and 1 × 2 × 1 = 2 in Genel.
  EXPECT_EQ(std::get<std::int64_t>(r.totals[0].total), 48 + 2);
}

TEST(MetrajCalculator, NamesMixingKindsRoundFinalsHalfToEven) {
  // A symbol item that a cable group of the same name turns real: 4.5 and 5.5 round to even.
  for (const auto& [metres, expected] : {std::pair{4.5, 4}, std::pair{5.5, 6}, std::pair{2.5, 2}}) {
    SCOPED_TRACE(metres);
    // With no regions both groups meet in Genel under one name. The symbol has no handles and adds
    // 0, so the raw value equals the metres.
    const CalculatedResults r =
        build_calculated_results({symbol("X", {}), cable("X", metres)}, {}, nullptr, nullptr);
    const MetrajItem& it = r.regions.at(0).items.at(0);
    // The first group of a name fixes the item's kind and unit. The cable only turns the raw value
    // into a double, and the final is still an integer because the kind is "symbol".
    EXPECT_EQ(it.kind, "symbol");
    EXPECT_EQ(it.unit, "adet");
    EXPECT_EQ(std::get<double>(it.raw), metres);
    EXPECT_EQ(std::get<std::int64_t>(it.final), expected);
  }
  // A cable item first stays real whatever joins it; a missing name reads "?".
  MetrajGroup unnamed = symbol("", {"a", "b"});
  unnamed.name.reset();
  const CalculatedResults r = build_calculated_results({cable("?", 1.25), unnamed}, {}, nullptr, nullptr);
  // 1.25 m plus two handles is 3.25, kept as a double because the cable came first. The unnamed
  // group joins the item that is literally called "?".
  EXPECT_EQ(std::get<double>(r.totals.at(0).total), 3.25);
}

TEST(MetrajCalculator, OverflowingProductsAreReportedNotWrapped) {
  const std::int64_t big = std::int64_t{1} << 40;
  const std::vector<RegionDef> regions = {{"Kule", {0, 0, 1, 1}, big, big}};
  try {
    // One handle times 2^40 still fits in 64 bits; the second multiplier makes it 2^80, which does
    // not. The message has to name the region so that the user can find the multipliers.
    build_calculated_results({symbol("Priz", {"a"}, {}, 0)}, regions, nullptr, nullptr);
    FAIL() << "no error";
  } catch (const MetrajOverflowError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("64 bitlik"), std::string::npos) << what;
    EXPECT_NE(what.find("Kule"), std::string::npos) << what;
  }
  // A product that fits but a count that does not.
  MetrajGroup huge;
  huge.kind = "exploded";
  huge.name = "Çok";
  // The multipliers give 4 × 1 = 4, but 2^62 × 4 = 2^64 is past the signed 64-bit range.
  huge.component_count = std::int64_t{1} << 62;
  huge.region_idx = 0;
  const std::vector<RegionDef> four = {{"Kat", {0, 0, 1, 1}, 4, 1}};
  EXPECT_THROW(build_calculated_results({huge}, four, nullptr, nullptr), MetrajOverflowError);
  // Two fitting finals whose total does not.
  huge.component_count = std::numeric_limits<std::int64_t>::max();
  const std::vector<RegionDef> one = {{"Kat", {0, 0, 1, 1}}};
  MetrajGroup second = huge;
  // Without an index or a centre the second group goes to Genel. In the same region the two counts
  // would already be added inside one item, and the sum over regions would not be reached.
  second.region_idx.reset();
  EXPECT_THROW(build_calculated_results({huge, second}, one, nullptr, nullptr), MetrajOverflowError);
}

TEST(MetrajCalculator, HandleMapTakesTrimmedHandlesLaterWins) {
  // " A " is stored as "A", so the third record replaces (1, 2) with (5, 6). The record with an
  // empty handle is skipped.
  const InsertXyMap m = inserts_xy_by_handle({{" A ", "B", 1, 2}, {"", "B", 3, 4}, {"A", "B", 5, 6}});
  EXPECT_EQ(m, (InsertXyMap{{"A", {5, 6}}}));
}

}  // namespace
}  // namespace velkora::takeoff
