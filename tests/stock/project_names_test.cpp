// Project names of stock movements, and the shared text rules beneath them.
#include "cad_engine/stock/project_names.h"

#include <gtest/gtest.h>

#include "cad_engine/stock/stock_record.h"

namespace {

using namespace velkora::stock;

// Only the last extension is cut, so "a.b.dxf" gives "a.b", while ".dxf", whose only dot comes
// first, stays whole. Both slashes and a drive prefix end the folder part, and a path that ends in
// a separator has an empty stem.
TEST(FileStem, WindowsAndPosixPaths) {
  const struct { const char* in; const char* out; } cases[] = {
      {"C:\\proj\\Plan A.dxf", "Plan A"}, {"a.b.dxf", "a.b"},   {".dxf", ".dxf"},
      {"a/b/c.dxf", "c"},                 {"C:plan.dxf", "plan"}, {"Blok B", "Blok B"},
      {"dir\\", ""},                      {"şantiye/Çizim 1.DXF", "Çizim 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_stem(c.in), c.out) << c.in;
}

// Blank arguments count as absent, and so does a file that is nothing but the "DXF:" mark. The
// mark is matched in any case and takes its repeated colons and blanks with it: "dxf::: Kat 2.dxf"
// becomes "Kat 2".
TEST(ResolveDxfProjectName, ProjectThenFileThenReference) {
  const struct { const char* project; const char* file; const char* ref; const char* out; } cases[] = {
      {"", "plan.dxf", "", "plan"},
      {"  ", "", "DXF: a/b/c.dxf", "c"},
      {"", "DXF:", "DXF düşüm", "DXF düşüm"},
      {"", "", "", ""},
      {"  P1 ", "plan.dxf", "DXF: x.dxf", "P1"},
      {"", "dxf::: Kat 2.dxf", "", "Kat 2"},
      {"", "   ", "Dxf:C:\\işler\\Ofis.dxf", "Ofis"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_dxf_project_name(c.project, c.file, c.ref), c.out)
        << c.project << "|" << c.file << "|" << c.ref;
}

// A given project wins over the note, and a bare "dxf:" leaves nothing to show.
TEST(MovementDisplayProject, AutomaticNotesShowNoProject) {
  const struct { const char* project; const char* note; const char* out; } cases[] = {
      {"", "Kart güncelleme (miktar düzeltmesi)", ""},
      {"", "Barkod okutma: 123", ""},
      {"", "Yeni kart (başlangıç miktarı)", ""},
      {"", "YENİ KART", "YENİ KART"},  // folded "yeni̇ kart" is not the automatic note
      {"", "DXF: x.dxf", "x"},
      {"", "dxf:", ""},
      {"P1", "DXF: x.dxf", "P1"},
      {"", "  Blok C  ", "Blok C"},
      {"", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(movement_display_project(c.project, c.note), c.out) << c.project << "|" << c.note;
}

TEST(StockText, TrimAndCaseRules) {
  EXPECT_EQ(trim_text("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");  // NBSP and ideographic space
  EXPECT_EQ(trim_text("\xC3\xA7"), "\xC3\xA7");               // "ç" is no space
  // "İ" lower-cases to "i" plus the combining dot U+0307 (bytes CC 87), so the text grows by one
  // byte.
  EXPECT_EQ(lower_text("İstanbul KABLO"), "i\xCC\x87stanbul kablo");
  EXPECT_EQ(lower_text("ŞALTER"), "şalter");
  EXPECT_EQ(upper_text("ın"), "IN");
}

TEST(StockText, ValuesAsTextAndNumber) {
  using J = Record;
  EXPECT_EQ(value_text(J(5)), "5");
  EXPECT_EQ(value_text(J(5.0)), "5.0");
  EXPECT_EQ(value_text(J(nullptr)), "");
  EXPECT_EQ(value_text(J("x")), "x");
  EXPECT_EQ(value_number(J("2.5")), 2.5);
  EXPECT_EQ(value_number(J("")), 0.0);
  EXPECT_EQ(value_number(J(nullptr)), 0.0);
  // Empty text and null read as 0, but unreadable text and arrays give no value, so a caller can
  // tell the two apart.
  EXPECT_FALSE(value_number(J("abc")).has_value());
  EXPECT_FALSE(value_number(J::array()).has_value());
  EXPECT_EQ(field_number(J::object(), "qty"), 0.0);
  EXPECT_FALSE(value_truthy(J(0)));
  EXPECT_FALSE(value_truthy(J("")));
  // Text is judged by being empty or not, so "0" is true although the number 0 is false.
  EXPECT_TRUE(value_truthy(J("0")));
}

}  // namespace
