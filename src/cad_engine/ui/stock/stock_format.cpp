/*
 * Turns stock records into the numbers and texts the stock views show. A card's raw fields first
 * become finite doubles through the stock helpers; the table rule, the summary and its banner work
 * on that triple, while the status-bar warning reads the fields itself and applies a stricter rule
 * of its own. Nothing here keeps state or changes a record.
 */
#include "cad_engine/ui/stock/stock_format.h"

#include <cmath>

#include "platform/text_forms.h"

namespace velkora::ui {

using stock::Record;

namespace {

// Whole value of a number as its text, also beyond the 64-bit range (an import may bring one).
std::string whole_text(double r) {
  // The bound stays just under 2^63 (about 9.22e18), since casting a double outside the range of
  // long long is undefined behaviour.
  if (std::fabs(r) < 9.0e18) return platform::format_int(static_cast<long long>(r));
  return platform::format_fixed(r, 0);
}

}  // namespace

std::string _fmt_qty_user(double v) {
  if (!std::isfinite(v)) return "0";
  const double r = std::round(v);
  // 4.9999999 rounds to 5 with a gap of 1e-7 and prints "5"; 1.5 is 0.5 away from 2 and prints
  // "1.50". A tiny negative such as -1e-7 becomes "0", because the integer cast drops the sign of
  // -0.0.
  if (std::fabs(v - r) < 1e-6) return whole_text(r);
  return platform::format_fixed(v, 2);
}

std::string _fmt_qty_user(const Record& v) {
  const std::optional<double> n = stock::value_number(v);
  return n ? _fmt_qty_user(*n) : std::string("0");
}

std::string _html_esc(std::optional<std::string_view> s) {
  std::string out;
  if (!s) return out;
  out.reserve(s->size());
  // One pass replaces each character once, so an "&" is never escaped twice.
  for (char c : *s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

CardNumbers card_numbers(const Record& item) {
  const std::optional<double> qty = stock::field_number(item, "qty");
  const std::optional<double> price = stock::field_number(item, "price");
  const std::optional<double> min = stock::field_number(item, "min");
  auto readable = [](const std::optional<double>& v) { return v && std::isfinite(*v); };
  // A hand-edited card with one unreadable number is read as all zeros, hence critical, so that
  // it shows up in the critical view instead of passing unnoticed with a half-known value.
  if (!readable(qty) || !readable(price) || !readable(min)) return {};
  // Truncation lowers a fractional positive threshold: with a minimum of 2.9 the limit is 2, so a
  // quantity of 2.5 is not critical.
  return {*qty, *price, std::trunc(*min)};
}

bool is_table_critical(const CardNumbers& n) { return n.qty <= n.min; }

StockSummary summarize_items(const std::vector<Record>& items, bool critical_only) {
  StockSummary s;
  for (const Record& it : items) {
    const CardNumbers n = card_numbers(it);
    const bool crit = is_table_critical(n);
    if (critical_only && !crit) continue;
    ++s.rows;
    s.critical += crit ? 1 : 0;
    // Runs after the filter, so with `critical_only` the value covers critical cards alone; a
    // negative quantity at a positive price lowers it.
    s.value += n.qty * n.price;
  }
  return s;
}

std::string summary_banner_text(const StockSummary& s, bool group_counts) {
  auto count = [&](long long v) {
    return group_counts ? platform::format_int_grouped(v) : platform::format_int(v);
  };
  return "Toplam kalem: " + count(s.rows) + " | Kritik: " + count(s.critical) +
         " | Stok değeri: " + platform::format_fixed(s.value, 2) + " ₺";
}

std::optional<std::string> critical_stock_message(const std::vector<Record>& items) {
  std::vector<std::string> parts;
  for (const Record& it : items) {
    const std::optional<double> min_v = stock::field_number(it, "min");
    const std::optional<double> qty_v = stock::field_number(it, "qty");
    if (!min_v || !qty_v || !std::isfinite(*min_v) || !std::isfinite(*qty_v)) continue;
    const double min = std::trunc(*min_v);
    // Unlike `is_table_critical`, a minimum that truncates to 0 (0.9, say) gives no warning, even
    // for an empty card.
    if (min <= 0.0 || *qty_v > min) continue;
    std::string label = stock::trim_text(stock::field_text(it, "name"));
    if (label.empty()) label = stock::trim_text(stock::field_text(it, "code"));
    if (label.empty()) label = "?";
    parts.push_back("«" + label + "» " + _fmt_qty_user(*qty_v) + " kaldı (kritik eşik " +
                    whole_text(min) + ")");
  }
  if (parts.empty()) return std::nullopt;
  std::string msg = "⚠️ Kritik stok — ";
  // With seven parts, five are shown and the tail reads "+2 ürün daha".
  const std::size_t shown = parts.size() < 5 ? parts.size() : 5;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) msg += " · ";
    msg += parts[i];
  }
  if (parts.size() > shown)
    msg += " · +" + platform::format_int(static_cast<long long>(parts.size() - shown)) + " ürün daha";
  return msg;
}

}  // namespace velkora::ui
