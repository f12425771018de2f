// The analytics figures over export payloads: summary rows and sums, the region matrix, top
// items, the worst stock state per item, and the number texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad_engine/reports/analytics.h"

namespace velkora::reports {
namespace {

using Json = AnalyticsJson;

Json parse(const char* text) { return Json::parse(text); }

// Reduces the rows to their names, so one comparison checks both the order and which items were
// kept.
std::vector<std::string> row_names(const AnalyticsSummary& s) {
  std::vector<std::string> out;
  for (const auto& r : s.rows) out.push_back(r.name);
  return out;
}

TEST(AnalyticsSummary, SumsByKindSortsByCostThenCountAndReadsTheStockSummary) {
  // The payload the program builds itself: totals without any stock or cost key.
  const Json plain = parse(R"({"groups": [{}, {}, {}], "totals": {
      "Kablo": {"kind": "cable", "unit": "m", "total": 12.5},
      "Lamba": {"kind": "symbol", "unit": "adet", "total": 48},
      "Bozuk": 7,
      "Priz": {"unit": "adet", "total": "x"}}})");
  const AnalyticsSummary s = compute_summary(plain);
  // "Bozuk" is not an object and is dropped, which leaves three of the four totals. "Priz" stays
  // although its total is no number; it counts as 0.
  EXPECT_EQ(s.groups, 3);
  EXPECT_EQ(s.items, 3);
  // Cable lengths go into total_cable_m and stay out of total_count, so 48 comes from "Lamba"
  // alone.
  EXPECT_EQ(s.total_count, 48.0);
  EXPECT_EQ(s.total_cable_m, 12.5);
  EXPECT_EQ(s.grand_total_cost, 0.0);
  EXPECT_EQ(s.match_rate, 0.0);
  // With no costs the count decides: 48, then 12.5, then 0. "Priz" has no kind and gets "symbol".
  EXPECT_EQ(row_names(s), (std::vector<std::string>{"Lamba", "Kablo", "Priz"}));
  EXPECT_EQ(s.rows[2].kind, "symbol");
  EXPECT_EQ(s.rows[2].count, 0.0);
  EXPECT_FALSE(s.rows[0].cost);

  const Json priced = parse(R"({"totals": {
      "A": {"kind": "symbol", "total": 100}, "B": {"kind": "symbol", "total": 5},
      "C": {"kind": "cable", "total": 50}, "D": {"kind": "symbol", "total": 60}},
    "totals_cost": {"B": 900.0, "C": "250.5", "D": null},
    "grand_total_cost": "1150.5",
    "stock_summary": {"matched": 2.9, "unmatched": 1, "missing": null}})");
  const AnalyticsSummary p = compute_summary(priced);
  // Rows with a cost come first, 900 before 250.5, although B has the smallest count. A and D have
  // no cost and follow by count, 100 before 60. A null cost is the same as none, and a cost given
  // as text is read as a number.
  EXPECT_EQ(row_names(p), (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(p.rows[1].cost, 250.5);
  EXPECT_FALSE(p.rows[3].cost);
  EXPECT_EQ(p.grand_total_cost, 1150.5);
  // A fractional count is cut, not rounded: 2.9 gives 2. The match rate is then 2 of 2 + 1 + 0.
  EXPECT_EQ(p.matched, 2);
  EXPECT_EQ(p.unmatched, 1);
  EXPECT_EQ(p.missing, 0);
  EXPECT_DOUBLE_EQ(p.match_rate, 2.0 / 3.0);

  // Values of the wrong kind count as empty.
  const AnalyticsSummary odd =
      compute_summary(parse(R"({"groups": {}, "totals": [1], "grand_total_cost": "x", "stock_summary": "abc"})"));
  // An object where a list is expected gives no groups, and a list where an object is expected
  // gives no items.
  EXPECT_EQ(odd.groups, 0);
  EXPECT_EQ(odd.items, 0);
  EXPECT_EQ(odd.grand_total_cost, 0.0);
  EXPECT_EQ(odd.matched + odd.unmatched + odd.missing, 0);
  EXPECT_EQ(compute_summary(Json()).items, 0);
}

TEST(AnalyticsRegionMatrix, ColumnsByRegionPositionAndItemsByCodePoint) {
  const Json payload = parse(R"({"regions": [
      {"name": "Kat 1", "items": {"lamba": {"final": 4}, "Çıkış": {"final": "2"}}},
      {"name": "Kat 1", "items": {"Anahtar": {"final": 3}, "lamba": {"final": 6}}},
      {"items": [1, 2]},
      {"name": "Genel", "items": {"Anahtar": {"final": null}, "x": 5}}]})");
  const RegionMatrix m = compute_region_matrix(payload);
  // A region without a name is shown as a dash. It keeps its place even though its items are a
  // list and give no values.
  EXPECT_EQ(m.regions, (std::vector<std::string>{"Kat 1", "Kat 1", "—", "Genel"}));
  // Code point order puts capital A before small l, and "Ç" (U+00C7) after both. "x" holds a bare
  // number instead of an object, so it makes no column.
  EXPECT_EQ(m.items, (std::vector<std::string>{"Anahtar", "lamba", "Çıkış"}));
  // Two regions of one name keep their own values.
  EXPECT_EQ(m.values, (std::vector<std::vector<double>>{{0, 4, 2}, {3, 6, 0}, {0, 0, 0}, {0, 0, 0}}));
  EXPECT_TRUE(compute_region_matrix(parse(R"({"groups": []})")).regions.empty());
}

TEST(AnalyticsTopItems, MostExpensiveOrMostNumerousWithSkuOfTheLastGroupOfThatName) {
  Json payload = parse(R"({"totals": {}, "totals_cost": {}, "groups": [
      {"name": "I3", "product_sku": "OLD", "unit_price": 1.0},
      {"name": "I3", "product_sku": "SKU-3", "unit_price": "9,5"},
      {"name": "I4", "product_sku": ""}]})");
  // Cost rises with i while the total falls, so the two sort keys give opposite orders and a
  // mix-up would show.
  for (int i = 0; i < 11; ++i) {
    const std::string name = "I" + std::to_string(i);
    payload["totals"][name] = {{"kind", i % 2 ? "cable" : "symbol"}, {"total", 10.5 * (11 - i)}};
    payload["totals_cost"][name] = 100.0 * i;
  }
  const auto by_cost = compute_top_items(payload);
  // The default limit is ten, so of the eleven items the cheapest, I0 at cost 0, falls out.
  ASSERT_EQ(by_cost.size(), 10u);
  EXPECT_EQ(by_cost.front().name, "I10");
  EXPECT_EQ(by_cost.back().name, "I1");
  const auto& i3 = by_cost[7];
  EXPECT_EQ(i3.name, "I3");
  EXPECT_EQ(i3.sku, "SKU-3");
  // The unit price is handed on as it came, with its decimal comma, and is not turned into a
  // number.
  EXPECT_EQ(i3.unit_price, "9,5");
  EXPECT_FALSE(by_cost[6].sku);  // I4: an empty SKU is none
  EXPECT_TRUE(by_cost[6].unit_price.is_null());

  // Without the cost table the totals decide: I0 has 115.5, I1 has 105 and I2 has 94.5.
  payload.erase("totals_cost");
  const auto by_count = compute_top_items(payload, 3);
  ASSERT_EQ(by_count.size(), 3u);
  EXPECT_EQ(by_count[0].name, "I0");
  EXPECT_EQ(by_count[1].name, "I1");  // metres and pieces compared as plain numbers
  EXPECT_EQ(by_count[1].kind, "cable");
  EXPECT_FALSE(by_count[0].cost);
}

TEST(AnalyticsMatchBreakdown, WorstStatusPerItemWorstFirst) {
  const Json payload = parse(R"({"regions": [
      {"name": "A", "items": {
        "Priz": {"kind": "symbol", "final": 4, "stock_status": "missing", "product_sku": "P-1", "stock_qty": 1},
        "Lamba": {"final": 2, "stock_status": ""},
        "Kablo": {"kind": "cable", "final": 12.5, "stock_status": "ok"},
        "Garip": {"final": 1, "stock_status": "bilinmez"}}},
      {"name": "B", "items": {
        "Priz": {"kind": "symbol", "final": 6, "stock_status": "insufficient", "product_sku": "P-2"},
        "Lamba": {"final": 9},
        "Kablo": {"kind": "cable", "final": 3, "stock_status": "matched"}}}]})");
  const auto rows = compute_match_breakdown(payload);
  ASSERT_EQ(rows.size(), 4u);
  // "insufficient" is worse than "missing", so region B replaces the whole entry of region A:
  // count 6 rather than 4 or the sum 10, the SKU of B, and no stock quantity because B gives none.
  EXPECT_EQ(rows[0].name, "Priz");
  EXPECT_EQ(rows[0].status, "insufficient");
  EXPECT_EQ(rows[0].count, 6);
  EXPECT_EQ(rows[0].sku, "P-2");
  EXPECT_TRUE(rows[0].stock_qty.is_null());
  EXPECT_EQ(rows[1].name, "Lamba");
  // An empty status and an absent one both become "unmatched".
  EXPECT_EQ(rows[1].status, "unmatched");
  EXPECT_EQ(rows[1].count, 2);  // equal severity: the first region stays
  EXPECT_EQ(rows[1].kind, "symbol");
  EXPECT_EQ(rows[2].name, "Kablo");
  // "matched" in region B does not outrank "ok" in region A, so the 12.5 stays.
  EXPECT_EQ(rows[2].count, 12.5);
  EXPECT_EQ(rows[3].name, "Garip");
  // An unknown status has severity 0, and its item comes last.
  EXPECT_EQ(status_severity("bilinmez"), 0);
  EXPECT_TRUE(compute_match_breakdown(parse(R"({"totals": {}})")).empty());
}

TEST(AnalyticsNumberTexts, IntegersMoneyAndFinals) {
  struct Case {
    Json value;
    // Expected texts of _fmt_int, of _fmt_tl, of _fmt_final without a kind or with "symbol", and
    // of _fmt_final for "cable".
    std::string as_int, as_tl, as_final, as_cable;
  };
  // Integers are cut toward zero, so -1234.9 gives -1.234 and -0.5 gives 0 without a sign. Money
  // has dots between thousands and a decimal comma; finals have a decimal point and no grouping. A
  // whole final drops its decimals except for cable, so 2304.0 gives 2304 but 2304.00 for cable.
  // Text that holds a number is read as one, while "nan", null and lists give a dash.
  const std::vector<Case> cases = {
      {12345, "12.345", "12.345,00", "12345", "12345.00"},
      {1234.5, "1.234", "1.234,50", "1234.50", "1234.50"},
      {-1234.9, "-1.234", "-1.234,90", "-1234.90", "-1234.90"},
      {-0.5, "0", "-0,50", "-0.50", "-0.50"},
      {12.345, "12", "12,35", "12.35", "12.35"},
      {2304.0, "2.304", "2.304,00", "2304", "2304.00"},
      {0, "0", "0,00", "0", "0.00"},
      {"1500", "1.500", "1.500,00", "1500", "1500.00"},
      {true, "1", "1,00", "1", "1.00"},
      {"abc", "—", "—", "—", "—"},
      {nullptr, "—", "—", "—", "—"},
      {"nan", "—", "—", "—", "—"},
      {Json::array({1}), "—", "—", "—", "—"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_fmt_int(c.value), c.as_int) << c.value.dump();
    EXPECT_EQ(_fmt_tl(c.value), c.as_tl) << c.value.dump();
    EXPECT_EQ(_fmt_final(c.value), c.as_final) << c.value.dump();
    EXPECT_EQ(_fmt_final(c.value, "symbol"), c.as_final) << c.value.dump();
    EXPECT_EQ(_fmt_final(c.value, "cable"), c.as_cable) << c.value.dump();
  }
}

}  // namespace
}  // namespace velkora::reports
