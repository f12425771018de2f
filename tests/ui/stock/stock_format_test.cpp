// The stock tab's texts from records: quantities for users, the banner, the critical rules and
// the status-bar warning, and escaping for PDF markup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad_engine/ui/stock/stock_format.h"

using namespace velkora;
using ui::_fmt_qty_user;
using stock::Record;

namespace {

Record card(const std::string& name, const Record& qty, const Record& min, const std::string& code = "") {
  Record r = Record::object();
  r["code"] = code;
  r["name"] = name;
  r["qty"] = qty;
  r["min"] = min;
  r["price"] = 2.5;
  return r;
}

}  // namespace

TEST(DepoFormat, QuantityForUsers) {
  struct Case {
    Record v;
    const char* want;
  } cases[] = {
      {2.0, "2"},
      {1.5, "1.50"},
      {1.0 - 5e-7, "1"},          // less than one millionth below a whole number
      {1.0 - 2e-6, "1.00"},       // more than that: two decimals
      {-3.0000001, "-3"},
      {-0.0000001, "0"},
      {0.125, "0.12"},            // ties to even on the binary value
      {"abc", "0"},
      {Record(), "0"},            // null
      {"4.5", "4.50"},            // a number stored as text
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(_fmt_qty_user(c.v), c.want) << c.v.dump();
}

TEST(DepoFormat, HtmlEscapeOnce) {
  EXPECT_EQ(ui::_html_esc(std::nullopt), "");
  EXPECT_EQ(ui::_html_esc("a & b"), "a &amp; b");
  EXPECT_EQ(ui::_html_esc("<b>&amp;</b>"), "&lt;b&gt;&amp;amp;&lt;/b&gt;");
  EXPECT_EQ(ui::_html_esc("Kablo 3×2,5 İç"), "Kablo 3×2,5 İç");
}

TEST(DepoFormat, TableCriticalRuleAndSummary) {
  // qty <= min, a minimum of 0 included; an unreadable number makes the whole card zero.
  std::vector<Record> items = {
      card("a", 0.0, 0),     // critical
      card("b", 5.0, 5),     // critical
      card("c", 5.01, 5),    // not
      card("d", 10.0, 3),    // not
      card("e", "x", 3),     // unreadable quantity: all zeros, critical, no value
  };
  const ui::StockSummary all = ui::summarize_items(items, false);
  EXPECT_EQ(all.rows, 5);
  EXPECT_EQ(all.critical, 3);
  EXPECT_DOUBLE_EQ(all.value, (0.0 + 5.0 + 5.01 + 10.0) * 2.5);
  const ui::StockSummary crit = ui::summarize_items(items, true);
  EXPECT_EQ(crit.rows, 3);
  EXPECT_EQ(crit.critical, 3);
  EXPECT_DOUBLE_EQ(crit.value, 12.5);

  ui::StockSummary big{12345, 1001, 1234567.125};  // an exact tie: to even
  EXPECT_EQ(ui::summary_banner_text(big, true), "Toplam kalem: 12,345 | Kritik: 1,001 | Stok değeri: 1234567.12 ₺");
  EXPECT_EQ(ui::summary_banner_text(big, false), "Toplam kalem: 12345 | Kritik: 1001 | Stok değeri: 1234567.12 ₺");
}

TEST(DepoFormat, CriticalStockWarning) {
  // Only a minimum above 0 with the quantity at most that minimum; unreadable cards left out.
  std::vector<Record> items = {
      card("Sıfır", 0.0, 0),                  // minimum 0: never named
      card("Eşit", 5.0, 5),                   // named
      card("", 1.5, 4, "KOD-1"),              // the code stands in for an empty name
      card("  ", 0.0, 2),                     // neither: "?"
      card("Üstünde", 5.01, 5),               // above: left out
      card("Bozuk", "abc", 5),                // unreadable: left out
      card("Kesir", 2.0, 2.9),                // minimum as a whole number: 2
  };
  EXPECT_EQ(ui::critical_stock_message(items).value_or("<none>"),
            "⚠️ Kritik stok — «Eşit» 5 kaldı (kritik eşik 5) · «KOD-1» 1.50 kaldı (kritik eşik 4) · "
            "«?» 0 kaldı (kritik eşik 2) · «Kesir» 2 kaldı (kritik eşik 2)");

  std::vector<Record> seven;
  for (int i = 1; i <= 7; ++i) seven.push_back(card("K" + std::to_string(i), 1.0, 3));
  EXPECT_EQ(ui::critical_stock_message(seven).value_or("<none>"),
            "⚠️ Kritik stok — «K1» 1 kaldı (kritik eşik 3) · «K2» 1 kaldı (kritik eşik 3) · "
            "«K3» 1 kaldı (kritik eşik 3) · «K4» 1 kaldı (kritik eşik 3) · «K5» 1 kaldı (kritik eşik 3)"
            " · +2 ürün daha");

  EXPECT_FALSE(ui::critical_stock_message({card("Sıfır", 0.0, 0), card("Bol", 9.0, 2)}));
}
