// How ledger rows read in the ledger tab and its PDF summary.
#include "cad_engine/stock/ledger_row_format.h"

#include <gtest/gtest.h>

#include "cad_engine/stock/ledger_summary_pdf.h"

namespace {

using namespace velkora::stock;

TEST(LedgerRowFormat, QuantityIsWholeWithinAMillionthElseTwoDecimals) {
  // 2.9999995 lies half a millionth from 3 and prints whole, while 3.00001 is a hundred-thousandth
  // off and prints "3.00". -1e-7 rounds to zero and loses its minus sign.
  const std::pair<double, const char*> cases[] = {
      {3, "3"},          {-2, "-2"},          {2.5, "2.50"},    {-0.75, "-0.75"},
      {3.0000001, "3"},  {2.9999995, "3"},    {-1e-7, "0"},     {3.00001, "3.00"},
      {0.125, "0.12"},   {1e6, "1000000"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(ledger_quantity_text(v), want) << v;
  EXPECT_EQ(ledger_money_text(37.5), "37.50");
}

TEST(LedgerRowFormat, TypeLabelsAndColours) {
  // The type is matched without regard to case. One that isn't known, such as "transfer", is shown
  // in capitals with a colour of its own.
  const struct {
    const char* type;
    const char* label;
    const char* color;
  } cases[] = {
      {"IN", "Giriş (IN)", "#4ade80"},        {"out", "Çıkış (OUT)", "#fb923c"},
      {"Adjust", "Düzeltme (ADJ)", "#facc15"}, {"transfer", "TRANSFER", "#e2e8f0"},
  };
  for (const auto& c : cases) {
    const LedgerTypeLook look = ledger_type_look(c.type);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.color, c.color);
  }
}

TEST(LedgerRowFormat, CutsByCharactersAndNamesPdfTargets) {
  EXPECT_EQ(first_code_points("ŞalterĞ", 6), "Şalter");
  EXPECT_EQ(first_code_points("ab", 5), "ab");
  // A length of 19 keeps the seconds and 16 stops at the minutes. Either way the "T" turns into a
  // blank and the closing "Z" is cut off.
  EXPECT_EQ(ledger_stamp_text("2026-03-31T23:59:58Z", 19), "2026-03-31 23:59:58");
  EXPECT_EQ(ledger_stamp_text("2026-03-31T23:59:58Z", 16), "2026-03-31 23:59");
  EXPECT_EQ(ledger_stamp_text("", 19), "");
  EXPECT_EQ(with_pdf_suffix("/t/özet").string(), "/t/özet.pdf");
  EXPECT_EQ(with_pdf_suffix("/t/RAPOR.PDF").string(), "/t/RAPOR.PDF");
  // Only the last extension counts, and the suffix is appended to the name, not put in place of
  // the old extension.
  EXPECT_EQ(with_pdf_suffix("/t/a.pdf.txt").string(), "/t/a.pdf.txt.pdf");
}

}  // namespace
