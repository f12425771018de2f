/*
 * Reduces a JSON export payload to summary figures, a region matrix, ranked items and display
 * texts. Payload keys are read through member, which yields null for whatever is absent, so
 * lookups can be nested without checks and end as a zero, a fallback text or an empty optional.
 * Numbers pass through analytics_number, which gives the sums and the formatted texts the same
 * idea of what counts as a number. compute_top_items builds on the rows of compute_summary, while
 * the other computations read the payload directly. Stable sorts preserve the earlier order among
 * ties.
 */
#include "cad_engine/reports/analytics.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "cad_engine/reports/json_value_forms.h"
#include "platform/text_forms.h"

namespace velkora::reports {

namespace {

using Json = AnalyticsJson;

// Returns a reference either into obj or to one shared null, so obj must outlive the result. A
// non-object also answers null, which is what makes nested calls work.
const Json& member(const Json& obj, const char* key) {
  static const Json kNull;
  if (!obj.is_object()) return kNull;
  const auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

// A text field: its text when it is a non-empty text, `fallback` when it is missing, null or
// empty, the text form of any other value.
std::string text_or(const Json& v, const std::string& fallback) {
  if (v.is_null()) return fallback;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return s.empty() ? fallback : s;
  }
  return text_form(v);
}

double number_or_zero(const Json& v) { return analytics_number(v).value_or(0.0); }

std::int64_t whole_or_zero(const Json& v) {
  const auto n = analytics_number(v);
  // Converting a double outside the int64 range is undefined, so values near 2^63 (about 9.22e18)
  // and beyond become 0 before the cast.
  if (!n || std::fabs(*n) >= 9.2e18) return 0;
  return static_cast<std::int64_t>(std::trunc(*n));
}

}  // namespace

std::optional<double> analytics_number(const Json& v) {
  std::optional<double> out;
  if (v.is_boolean()) out = v.get<bool>() ? 1.0 : 0.0;
  else if (v.is_number()) out = v.get<double>();
  else if (v.is_string()) out = platform::parse_double(v.get_ref<const std::string&>());
  // One check after all branches, so a non-finite value is refused whether it came from a JSON
  // number or from a text.
  if (out && !std::isfinite(*out)) return std::nullopt;
  return out;
}

// compute_match_breakdown uses this rank both to choose between regions and to order the result,
// so a changed number affects both.
int status_severity(std::string_view status) {
  if (status == "unmatched") return 1;
  if (status == "missing") return 2;
  if (status == "insufficient") return 3;
  return 0;
}

AnalyticsSummary compute_summary(const Json& payload) {
  AnalyticsSummary s;
  const Json& groups = member(payload, "groups");
  s.groups = groups.is_array() ? static_cast<std::int64_t>(groups.size()) : 0;
  const Json& totals = member(payload, "totals");
  const Json& costs = member(payload, "totals_cost");
  if (totals.is_object()) {
    for (const auto& [name, entry] : totals.items()) {
      if (!entry.is_object()) continue;
      AnalyticsRow row;
      row.name = name;
      // The default matters for the totals: an entry without a kind is added to total_count, not
      // to the cable metres.
      row.kind = text_or(member(entry, "kind"), "symbol");
      row.count = number_or_zero(member(entry, "total"));
      // Kept optional, because compute_top_items distinguishes a cost of 0 from no cost at all.
      row.cost = analytics_number(member(costs, name.c_str()));
      (row.kind == "cable" ? s.total_cable_m : s.total_count) += row.count;
      s.rows.push_back(std::move(row));
    }
  }
  std::stable_sort(s.rows.begin(), s.rows.end(), [](const AnalyticsRow& a, const AnalyticsRow& b) {
    const double ca = a.cost.value_or(0.0), cb = b.cost.value_or(0.0);
    if (ca != cb) return ca > cb;
    return a.count > b.count;
  });
  s.items = static_cast<std::int64_t>(s.rows.size());
  // Taken from the payload as stored, not summed from the rows, so the two can differ.
  s.grand_total_cost = number_or_zero(member(payload, "grand_total_cost"));
  const Json& stock = member(payload, "stock_summary");
  s.matched = whole_or_zero(member(stock, "matched"));
  s.unmatched = whole_or_zero(member(stock, "unmatched"));
  s.missing = whole_or_zero(member(stock, "missing"));
  const std::int64_t all = s.matched + s.unmatched + s.missing;
  // 6 matched, 3 unmatched and 1 missing give 0.6; the test for 0 avoids dividing by zero when
  // there is no stock summary.
  s.match_rate = all == 0 ? 0.0 : static_cast<double>(s.matched) / static_cast<double>(all);
  return s;
}

// Works in two passes, since the columns are known only after every region has been seen. Regions
// {x: 2} and {y: 3} give the items x, y and the values {2, 0} and {0, 3}.
RegionMatrix compute_region_matrix(const Json& payload) {
  RegionMatrix m;
  const Json& regions = member(payload, "regions");
  if (!regions.is_array()) return m;
  std::set<std::string> names;
  std::vector<const Json*> item_maps;
  for (const Json& region : regions) {
    m.regions.push_back(text_or(member(region, "name"), "—"));
    const Json& items = member(region, "items");
    // A region without an items object still takes a slot, so that values stays parallel to
    // regions; its row is all zeros. The pointers refer into payload and are used only during this
    // call.
    item_maps.push_back(items.is_object() ? &items : nullptr);
    if (!items.is_object()) continue;
    for (const auto& [name, item] : items.items()) {
      if (item.is_object()) names.insert(name);
    }
  }
  // std::string orders UTF-8 bytes, which is code-point order.
  m.items.assign(names.begin(), names.end());
  std::unordered_map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < m.items.size(); ++i) column.emplace(m.items[i], i);
  for (const Json* items : item_maps) {
    std::vector<double> row(m.items.size(), 0.0);
    if (items) {
      for (const auto& [name, item] : items->items()) {
        // The is_object test must match the one in the first pass: at() throws for a name that
        // pass did not collect.
        if (item.is_object()) row[column.at(name)] = number_or_zero(member(item, "final"));
      }
    }
    m.values.push_back(std::move(row));
  }
  return m;
}

std::vector<TopItem> compute_top_items(const Json& payload, std::size_t limit) {
  std::vector<AnalyticsRow> rows = compute_summary(payload).rows;
  // A single row with a cost, even 0, switches the whole ranking to cost.
  const bool any_cost = std::any_of(rows.begin(), rows.end(), [](const AnalyticsRow& r) { return r.cost.has_value(); });
  // The rows arrive ordered by cost, then count, and the stable sort keeps that order, so items of
  // equal cost stay ranked by count.
  std::stable_sort(rows.begin(), rows.end(), [any_cost](const AnalyticsRow& a, const AnalyticsRow& b) {
    if (any_cost) return a.cost.value_or(0.0) > b.cost.value_or(0.0);
    return a.count > b.count;
  });

  struct Sku {
    std::string sku;
    Json unit_price;
  };
  std::unordered_map<std::string, Sku> skus;
  const Json& groups = member(payload, "groups");
  if (groups.is_array()) {
    for (const Json& g : groups) {
      const std::string sku = text_or(member(g, "product_sku"), "");
      if (sku.empty()) continue;
      // Assignment through [] lets the last group of a name win. Groups without a SKU were skipped
      // above, so they cannot erase an earlier one.
      skus[text_or(member(g, "name"), "")] = Sku{sku, member(g, "unit_price")};
    }
  }

  std::vector<TopItem> out;
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
    TopItem t{rows[i].name, rows[i].kind, rows[i].count, rows[i].cost, std::nullopt, nullptr};
    if (const auto it = skus.find(t.name); it != skus.end()) {
      t.sku = it->second.sku;
      t.unit_price = it->second.unit_price;
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<MatchRow> compute_match_breakdown(const Json& payload) {
  std::vector<MatchRow> rows;
  std::unordered_map<std::string, std::size_t> seen;
  const Json& regions = member(payload, "regions");
  if (!regions.is_array()) return rows;
  for (const Json& region : regions) {
    const Json& items = member(region, "items");
    if (!items.is_object()) continue;
    for (const auto& [name, item] : items.items()) {
      if (!item.is_object()) continue;
      // An item without a stock status becomes "unmatched", which has severity 1 and therefore
      // displaces a "matched" row from an earlier region.
      MatchRow row{name, text_or(member(item, "kind"), "symbol"), member(item, "final"),
                   text_or(member(item, "stock_status"), "unmatched"), member(item, "product_sku"),
                   member(item, "stock_qty")};
      // Records the index the row is about to take. An item that is matched, then missing, then
      // unmatched keeps its first position but carries the data of the second region, because only
      // a strictly worse status replaces the row.
      const auto [it, fresh] = seen.try_emplace(name, rows.size());
      if (fresh) rows.push_back(std::move(row));
      else if (status_severity(row.status) > status_severity(rows[it->second].status)) rows[it->second] = std::move(row);
    }
  }
  // Sorting has to wait until the loop is done, since seen holds positions in rows that a sort
  // would invalidate.
  std::stable_sort(rows.begin(), rows.end(), [](const MatchRow& a, const MatchRow& b) {
    return status_severity(a.status) > status_severity(b.status);
  });
  return rows;
}

std::string _fmt_int(const Json& v) {
  const auto n = analytics_number(v);
  if (!n) return "—";
  // Cuts rather than rounds: 1234.9 becomes 1234 and is shown as "1.234". A value such as -0.4
  // becomes -0.0, which compares equal to 0.0 below.
  double whole = std::trunc(*n);
  if (whole == 0.0) whole = 0.0;  // no "-0"
  return platform::group_thousands(platform::format_fixed(whole, 0), '.');
}

std::string _fmt_tl(const Json& v) {
  const auto n = analytics_number(v);
  return n ? platform::format_tr(*n, 2) : "—";
}

std::string _fmt_final(const Json& v, std::optional<std::string_view> kind) {
  const auto n = analytics_number(v);
  if (!n) return "—";
  // Tested before the whole-number case, so 12 metres of cable read "12.00" while 12 symbols read
  // "12". Without a kind, the value is treated like any non-cable one.
  if (kind && *kind == "cable") return platform::format_fixed(*n, 2);
  // Negative zero equals its own truncation and would reach the formatter with its sign, so it is
  // replaced by a plain 0.0.
  if (*n == std::trunc(*n)) return platform::format_fixed(*n == 0.0 ? 0.0 : *n, 0);
  return platform::format_fixed(*n, 2);
}

}  // namespace velkora::reports
