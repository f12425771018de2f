#pragma once
// The figures of the takeoff analytics, computed from one export payload: the summary with its
// per-item rows, the region-by-item matrix, the top items and the stock-match state of each item,
// and the number texts the analytics dialog shows. Pure functions: they read only the payload,
// tolerate incomplete ones (missing keys count as empty, entries that are not mappings are
// skipped) and never fail on its values.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::reports {

using AnalyticsJson = nlohmann::ordered_json;

// One item of the payload's "totals".
struct AnalyticsRow {
  std::string name;
  std::string kind;     // "symbol" when the entry has none
  double count = 0.0;   // its "total"; metres for cables
  std::optional<double> cost;  // from "totals_cost"; none when absent or not a number
};

struct AnalyticsSummary {
  std::int64_t groups = 0;  // entries of "groups"
  std::int64_t items = 0;   // number of rows
  double total_count = 0.0;    // counts of every kind but "cable"
  double total_cable_m = 0.0;  // counts of kind "cable"
  double grand_total_cost = 0.0;
  double match_rate = 0.0;  // matched / (matched + unmatched + missing); 0 when that is 0
  std::int64_t matched = 0, unmatched = 0, missing = 0;  // from "stock_summary", fractions cut
  // By cost (none as 0), then count, both descending; ties keep the order of "totals".
  std::vector<AnalyticsRow> rows;
};

// Regions by position: two regions of one name are two columns, each with its own values.
struct RegionMatrix {
  std::vector<std::string> regions;  // names in payload order, "—" for a region without one
  std::vector<std::string> items;    // every item name, ascending by code point
  // values[region][item], parallel to the two lists; 0 where the region lacks the item.
  std::vector<std::vector<double>> values;
};

struct TopItem {
  std::string name;
  std::string kind;
  double count = 0.0;
  std::optional<double> cost;
  std::optional<std::string> sku;  // from the group of that name carrying a "product_sku"
  AnalyticsJson unit_price;        // that group's "unit_price" as it stands; null when none
};

struct MatchRow {
  std::string name;
  std::string kind;          // "symbol" when the item has none
  AnalyticsJson count;       // the item's "final" as it stands
  std::string status;        // "stock_status", "unmatched" when empty
  AnalyticsJson sku;         // "product_sku" as it stands, or null
  AnalyticsJson stock_qty;   // "stock_qty" as it stands, or null
};

AnalyticsSummary compute_summary(const AnalyticsJson& payload);
RegionMatrix compute_region_matrix(const AnalyticsJson& payload);
// The `limit` most expensive items, or the most numerous when no item has a cost.
std::vector<TopItem> compute_top_items(const AnalyticsJson& payload, std::size_t limit = 10);
// Each item once, with the worst status it has in any region (the first region of that severity
// supplies count, SKU and stock quantity); the worst first, ties in order of first sight.
std::vector<MatchRow> compute_match_breakdown(const AnalyticsJson& payload);

// 0 for "matched", "ok" and unknown texts, 1 "unmatched", 2 "missing", 3 "insufficient".
int status_severity(std::string_view status);

// A value as a number: numbers, true/false, and texts holding a number; none for anything else
// (null, lists, mappings, other texts, values that are not finite).
std::optional<double> analytics_number(const AnalyticsJson& v);

// The whole part (cut towards zero) with "." between thousands: "1.234"; "—" for no number.
std::string _fmt_int(const AnalyticsJson& v);
// Turkish money form without sign: "1.234,50"; "—" for no number.
std::string _fmt_tl(const AnalyticsJson& v);
// Kind "cable": two decimals with a point ("12.35"); otherwise a whole value as plain digits
// ("2304") and any other value with two decimals; "—" for no number.
std::string _fmt_final(const AnalyticsJson& v, std::optional<std::string_view> kind = std::nullopt);

}  // namespace velkora::reports
