/*
 * Turns a takeoff's totals map into planned deductions without touching the cards. The map is
 * first read into entries with defaults filled in; the planner then walks them in order, finds
 * each card through an id index and keeps a running quantity per card position. Each positive
 * total ends in one of three lists: applied, unmatched or short.
 */
#include "cad_engine/stock/deduction_plan.h"

#include <cmath>
#include <unordered_map>

#include "platform/text_forms.h"

namespace velkora::stock {

namespace {

// A NaN quantity would otherwise pass the `qty < t.total` test as sufficient and spread into
// qty_after.
double finite_or_zero(std::optional<double> v) { return v && std::isfinite(*v) ? *v : 0.0; }

std::string text_or(const Record& rec, const char* key, const char* fallback) {
  const std::string s = field_text(rec, key);
  return s.empty() ? std::string(fallback) : s;
}

}  // namespace

std::vector<DeductionTotal> read_deduction_totals(const Record& totals) {
  std::vector<DeductionTotal> out;
  if (!totals.is_object()) return out;
  for (const auto& [name, rec] : totals.items()) {
    if (!rec.is_object()) continue;
    DeductionTotal t;
    t.name = name;
    t.total = finite_or_zero(field_number(rec, "total"));
    t.kind = text_or(rec, "kind", "symbol");
    t.unit = text_or(rec, "unit", "adet");
    out.push_back(std::move(t));
  }
  return out;
}

DeductionPlan plan_deduction(const std::vector<DeductionTotal>& totals, const std::vector<Record>& items,
                             const Record& matches) {
  DeductionPlan plan;
  std::unordered_map<std::string, std::size_t> by_id;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].is_object()) by_id[field_text(items[i], "id")] = i;
  // Quantities as the totals so far have left them: later totals on one card see what is left.
  std::unordered_map<std::size_t, double> left;

  for (const DeductionTotal& t : totals) {
    // Negated so that a NaN total is dropped too.
    if (!(t.total > 0.0)) continue;
    const std::string sid = matches.is_object() ? field_text(matches, t.name.c_str()) : std::string();
    const auto at = sid.empty() ? by_id.end() : by_id.find(sid);
    if (at == by_id.end()) {
      plan.skipped_no_match.push_back({t.name, t.total, t.unit, t.kind});
      continue;
    }
    const Record& card = items[at->second];
    // The card's own quantity is read only on its first use. With 10 on the card, totals of 6, 5
    // and 3 give: 6 applied (4 left), 5 short, 3 applied (1 left).
    auto [q, fresh] = left.try_emplace(at->second, 0.0);
    if (fresh) q->second = finite_or_zero(field_number(card, "qty"));
    const double qty = q->second;
    const std::string code = field_text(card, "code");
    const std::string card_name = field_text(card, "name");
    if (qty < t.total) {
      plan.skipped_low_stock.push_back({t.name, code, card_name, t.total, qty, t.unit, t.kind});
      continue;
    }
    const double price = finite_or_zero(field_number(card, "price"));
    q->second = qty - t.total;
    plan.steps.push_back({at->second, q->second});
    plan.applied.push_back(
        {t.name, code, card_name, t.total, t.unit, price, platform::round_to(t.total * price, 2), t.kind});
  }
  return plan;
}

}  // namespace velkora::stock
