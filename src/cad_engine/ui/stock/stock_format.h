#pragma once
// The texts of the stock tab that come from stock records: quantities for users, the summary
// banner, the critical-stock rules and the status-bar warning, and escaping for PDF markup.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/stock/stock_record.h"

namespace velkora::ui {

// Quantity text for users: a value within one millionth of a whole number as that whole number
// ("5", "-3"), otherwise two decimals with a point ("1.50"); "0" for a value that is not a
// (finite) number.
std::string _fmt_qty_user(double v);
std::string _fmt_qty_user(const stock::Record& v);

// Text for the markup of PDF paragraphs: "&" -> "&amp;" (first), "<" -> "&lt;", ">" -> "&gt;";
// empty text for null.
std::string _html_esc(std::optional<std::string_view> s);

// The numbers of a card the table and the banner read: a missing one counts as 0; when any of the
// three cannot be read as a finite number, all three count as 0. The minimum is taken as a whole
// number (truncated).
struct CardNumbers {
  double qty = 0.0;
  double price = 0.0;
  double min = 0.0;
};
CardNumbers card_numbers(const stock::Record& item);

// The table's and the banner's rule: quantity at most the minimum, a minimum of 0 included.
bool is_table_critical(const CardNumbers& n);

// Row count, critical count and stock value (quantity x price) over the cards the table shows.
struct StockSummary {
  long long rows = 0;
  long long critical = 0;
  double value = 0.0;
};
// Summary over `items`, only the critical ones when `critical_only`.
StockSummary summarize_items(const std::vector<stock::Record>& items, bool critical_only);

// "Toplam kalem: N | Kritik: K | Stok değeri: V ₺"; with `group_counts` the two counts carry a
// comma between thousands, the value never does.
std::string summary_banner_text(const StockSummary& s, bool group_counts);

// The status-bar warning for cards whose minimum (whole) is above 0 and whose quantity is at most
// that minimum: "⚠️ Kritik stok — " and up to five "«name» qty kaldı (kritik eşik min)" parts
// joined by " · ", then " · +N ürün daha" for the rest. Cards whose quantity or minimum cannot be
// read are left out. Nullopt when no card qualifies.
std::optional<std::string> critical_stock_message(const std::vector<stock::Record>& items);

}  // namespace velkora::ui
