// The takeoff workbook read back with openpyxl (styles, formulas and their stored results) and
// with LibreOffice Calc.
#include "cad_engine/reports/export_excel.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/json_text.h"
#include "reports/payload_fixture.h"
#include "support/report_readers.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora;
using Json = nlohmann::ordered_json;

// A cell in one line: its value (as Python would print it), then what differs from a plain cell:
// "b", "i", "sz=N", "font=F", "color=RRGGBB", "fill=RRGGBB", "border" (thin on all sides in
// CBD5E1; otherwise its styles), "fmt=F", "h=A", "v=A", and "=> R" for a formula's stored result.
std::string look(const Json& c) {
  // A text value is put in single quotes and anything else is dumped as JSON, so the text '3' and
  // the number 3 read differently. A styled cell without a value starts with null.
  std::string out = c["v"].is_string() ? "'" + c["v"].get<std::string>() + "'" : platform::json_dump(c["v"], -1);
  // rfind with position 0 can match only at the start, so a text counts as a formula when it
  // begins with "=". Its stored result is printed too, so a SUM saved with a wrong result fails
  // the comparison.
  if (c["v"].is_string() && c["v"].get<std::string>().rfind("=", 0) == 0)
    out += " => " + platform::json_dump(c["cached"], -1);
  if (c["b"] == true) out += " b";
  if (c["i"] == true) out += " i";
  if (c["sz"] != 11.0) out += " sz=" + platform::json_dump(c["sz"], -1);
  if (c["font"] != "Calibri") out += " font=" + platform::json_dump(c["font"], -1);
  // Colours arrive as eight digits with the alpha first; dropping two characters turns FFCBD5E1
  // into CBD5E1.
  auto rgb = [](const Json& v) { return v.get<std::string>().substr(2); };
  if (!c["color"].is_null()) out += " color=" + rgb(c["color"]);
  if (!c["fill"].is_null()) out += " fill=" + rgb(c["fill"]);
  const Json thin = Json::array({"thin", "thin", "thin", "thin"});
  // The short word needs both four thin sides and the grey colour. Thin sides in another colour
  // fall to the next branch and print as a list of styles, so they do not pass for the usual
  // border.
  if (c["border"] == thin && c["bcolor"] == "FFCBD5E1") out += " border";
  else if (c["border"] != Json::array({nullptr, nullptr, nullptr, nullptr})) out += " border=" + platform::json_dump(c["border"], -1);
  if (c["fmt"] != "General") out += " fmt=" + c["fmt"].get<std::string>();
  if (!c["h"].is_null()) out += " h=" + c["h"].get<std::string>();
  if (!c["vert"].is_null()) out += " v=" + c["vert"].get<std::string>();
  return out;
}

// googletest makes a new fixture object for each test, so dir_ and path_ are not shared between
// tests.
class ExcelReport : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so write_and_read can rely on
  // Python being there.
  void SetUp() override {
    if (!test::have_python()) GTEST_SKIP() << "python3 missing";
  }
  // The returned path must equal the requested one. path_ is kept for a test that opens the file
  // again with another program. Calls with the default name reuse one path, as the loop in
  // StockSwitchDecidesTheSheets does.
  Json write_and_read(const Json& payload, const std::string& name = "metraj.xlsx") {
    path_ = dir_ / name;
    EXPECT_EQ(reports::build_excel_report(payload, path_), path_);
    return platform::json_parse(test::openpyxl_dump(path_));
  }
  test::TempDir dir_;
  std::filesystem::path path_;
};

using Cells = std::vector<std::pair<const char*, const char*>>;

void expect_cells(const Json& book, const std::string& sheet, const Cells& cells) {
  const Json& all = book[sheet]["cells"];
  for (const auto& [ref, expected] : cells) {
    // The check comes before the lookup because reading an absent key from a const JSON object is
    // undefined. ASSERT leaves just this helper: the rest of the list is not compared, and the
    // calling test goes on.
    ASSERT_TRUE(all.contains(ref)) << sheet << "!" << ref;
    EXPECT_EQ(look(all[ref]), expected) << sheet << "!" << ref;
  }
}

// The names keep the order of the dump, since ordered_json preserves insertion order, so a test
// can compare the whole list. The (void)v quiets the warning about an unused binding.
std::vector<std::string> cell_names(const Json& book, const std::string& sheet) {
  std::vector<std::string> out;
  for (const auto& [k, v] : book[sheet]["cells"].items()) out.push_back(k), (void)v;
  return out;
}

TEST_F(ExcelReport, FixtureSheetsValuesStylesAndSums) {
  // The folders yeni/klasör are not made here, so the writer has to create missing parents and
  // cope with a name outside ASCII.
  const Json book = write_and_read(test::payload_fixture(), "yeni/klasör/metraj.xlsx");
  EXPECT_EQ(book["sheets"], Json::array({"Özet", "Semboller", "Kablolar", "Metraj"}));
  EXPECT_EQ(book["title"], "Velkora — Metraj Raporu");
  EXPECT_EQ(book["creator"], "Velkora");

  const Json& ozet = book["Özet"];
  EXPECT_EQ(platform::json_dump(ozet["merged"], -1), R"(["A13:B13", "A1:B1", "A2:B2"])");
  EXPECT_EQ(platform::json_dump(ozet["widths"], -1), R"({"A": 26.71, "B": 60.71})");
  EXPECT_TRUE(ozet["freeze"].is_null());
  EXPECT_TRUE(ozet["filter"].is_null());
  // Counts on this sheet are texts, hence the quotes around '12'. Row 14 counts three symbol
  // groups, the exploded one among them. Row 17 adds the lengths 11.0 and 2.5 to 13.5 cm, which is
  // 0.135 m and shows as 0.14 with two decimals.
  expect_cells(book, "Özet",
               {{"A1", "'Velkora — Metraj Raporu' b sz=18.0 color=0F172A"},
                {"A2", "'Velkora' i sz=10.0 color=64748B"},
                {"A4", "'Çıktı tarihi' b color=475569 fill=F8FAFC border"},
                {"B4", "'2025-03-07T14:05:09' fill=FFFFFF border"},
                {"B5", "'zemin.kat.dxf' fill=FFFFFF border"},
                {"B6", "'/projeler/zemin.kat.dxf' fill=FFFFFF border"},
                {"A7", "'Çizim birimi (DXF)' b color=475569 fill=F8FAFC border"},
                {"B7", "'cm' fill=FFFFFF border"},
                {"A8", "'DXF sürümü' b color=475569 fill=F8FAFC border"},
                {"B8", "'AC1015' fill=FFFFFF border"},
                {"B9", "'R2000' fill=FFFFFF border"},
                {"A10", "'Katman sayısı' b color=475569 fill=F8FAFC border"},
                {"B10", "'12' fill=FFFFFF border"},
                {"A11", "'Blok sayısı' b color=475569 fill=F8FAFC border"},
                {"B11", "'4' fill=FFFFFF border"},
                {"A13", "'Toplamlar' b sz=12.0 color=1E3A8A"},
                {"A14", "'Sembol grubu' b color=0F172A fill=EFF6FF border"},
                {"B14", "'3' b color=1E3A8A fill=EFF6FF border"},
                {"B15", "'6' b color=1E3A8A fill=EFF6FF border"},  // 3 + 1 symbols, 2 loose-line segments
                {"B16", "'2' b color=1E3A8A fill=EFF6FF border"},
                {"A17", "'Toplam kablo' b color=0F172A fill=EFF6FF border"},
                {"B17", "'0.14 m  (13.5 cm)' b color=1E3A8A fill=EFF6FF border"}});
  // 27 is 2 title cells, 8 information rows of 2, the heading in A13 and 4 total rows of 2. Blank
  // rows and the covered halves of merged ranges must therefore not appear in the dump.
  EXPECT_EQ(cell_names(book, "Özet").size(), 27u);

  const Json& sym = book["Semboller"];
  EXPECT_EQ(sym["freeze"], "A2");
  EXPECT_EQ(sym["filter"], "A1:E4");
  EXPECT_EQ(platform::json_dump(sym["widths"], -1), R"({"A": 6.71, "B": 12.71, "C": 50.71, "D": 12.71, "E": 12.71})");
  // The exploded group is listed as a symbol and takes its count, 2, from segment_count. The grey
  // fill alternates by row, while column B keeps the group's own colour.
  expect_cells(book, "Semboller",
               {{"A1", "'#' b color=FFFFFF fill=1E3A8A border h=center v=center"},
                {"E1", "'Görünür' b color=FFFFFF fill=1E3A8A border h=center v=center"},
                {"A2", "1 fill=F8FAFC border h=right"},
                {"B2", "null fill=1A2B3C border"},
                {"C2", "'Priz' fill=F8FAFC border"},
                {"D2", "3 fill=F8FAFC border h=right"},
                {"E2", "'Evet' fill=F8FAFC border h=center"},
                {"A3", "2 border h=right"},
                {"B3", "null fill=FF0000 border"},  // half-transparent red: alpha dropped
                {"C3", "'Lamba & <Avize>' border"},
                {"B4", "null fill=000000 border"},  // black is a colour, not "none"
                {"C4", "'Buat' fill=F8FAFC border"},
                {"D4", "2 fill=F8FAFC border h=right"}});

  const Json& cab = book["Kablolar"];
  EXPECT_EQ(cab["freeze"], "A2");
  EXPECT_EQ(cab["filter"], "A1:F3");  // the total row lies outside
  // Lengths go from the drawing's centimetres to metres: 11.0 gives 0.11 and 2.5 gives 0.025. The
  // cell keeps 0.025 in full, since 0.00 is just its display format. Readers that do not calculate
  // formulas depend on the stored 0.135.
  expect_cells(book, "Kablolar",
               {{"E1", "'Uzunluk (m)' b color=FFFFFF fill=0E7490 border h=center v=center"},
                {"C2", "'Kablo · E-KABLO · (255,0,0)' fill=ECFEFF border"},
                {"D2", "2 fill=ECFEFF border h=right"},
                {"E2", "0.11 fill=ECFEFF border fmt=0.00 h=right"},
                {"F2", "'Evet' fill=ECFEFF border h=center"},
                {"B3", "null fill=0000FF border"},
                {"E3", "0.025 border fmt=0.00 h=right"},
                {"F3", "'Hayır' border h=center"},
                {"A4", "null fill=A5F3FC border"},
                {"C4", "'TOPLAM' b fill=A5F3FC border"},
                {"E4", "'=SUM(E2:E3)' => 0.135 b sz=12.0 color=0E7490 fill=A5F3FC border fmt=0.00 h=right"},
                {"F4", "null fill=A5F3FC border"}});

  const Json& met = book["Metraj"];
  EXPECT_EQ(met["freeze"], "A2");
  EXPECT_TRUE(met["filter"].is_null());
  EXPECT_EQ(platform::json_dump(met["merged"], -1), R"(["A8:D8"])");
  EXPECT_EQ(met["widths"].size(), 8u);
  // The final quantities agree with raw times both multipliers: 3 × 2 × 3 = 18 pieces in row 2 and
  // 0.11 × 2 × 3 = 0.66 m in row 3. Rows in metres get the 0.00 format, while counts stay whole.
  // The grand-total block from row 8 repeats both results.
  expect_cells(book, "Metraj",
               {{"H1", "'Birim' b color=FFFFFF fill=1E3A8A border h=center v=center"},
                {"A2", "'Zemin kat' b fill=F8FAFC border"},
                {"B2", "2 fill=F8FAFC border h=right"},
                {"C2", "3 fill=F8FAFC border h=right"},
                {"E2", "'symbol' fill=F8FAFC border h=center"},
                {"F2", "3 fill=F8FAFC border h=right"},
                {"G2", "18 b color=0E7490 fill=F8FAFC border h=right"},
                {"H2", "'adet' fill=F8FAFC border h=center"},
                {"A3", "'Zemin kat' b border"},
                {"F3", "0.11 border fmt=0.00 h=right"},
                {"G3", "0.66 b color=0E7490 border fmt=0.00 h=right"},
                {"A6", "'Genel' b fill=F8FAFC border"},
                {"H6", "'segment' fill=F8FAFC border h=center"},
                {"A8", "'GENEL TOPLAM' b sz=12.0 color=0E7490 fill=A5F3FC border"},
                {"H8", "null fill=A5F3FC border"},
                {"A9", "null fill=ECFEFF border"},
                {"D9", "'Priz' b fill=ECFEFF border"},
                {"E9", "'symbol' fill=ECFEFF border h=center"},
                {"G9", "18 b sz=12.0 color=0E7490 fill=ECFEFF border h=right"},
                {"G10", "0.66 b sz=12.0 color=0E7490 fill=ECFEFF border fmt=0.00 h=right"},
                {"H13", "'segment' fill=ECFEFF border h=center"}});
  EXPECT_FALSE(met["cells"].contains("A14"));
}

TEST_F(ExcelReport, EmptyPayloadHasThreeSheetsWithEmptyTables) {
  const Json book = write_and_read(reports::build_export_payload({}, test::fixed_clock()));
  EXPECT_EQ(book["sheets"], Json::array({"Özet", "Semboller", "Kablolar"}));
  // Without drawing data the four rows for version, release, layers and blocks drop out, which
  // lifts the heading from row 13 to row 9. The totals are still written, as zeros.
  expect_cells(book, "Özet", {{"B4", "'2025-03-07T14:05:09' fill=FFFFFF border"},
                              {"B5", "'?' fill=FFFFFF border"},
                              {"B6", "'?' fill=FFFFFF border"},
                              {"B7", "'—' fill=FFFFFF border"},
                              {"A9", "'Toplamlar' b sz=12.0 color=1E3A8A"},
                              {"B11", "'0' b color=1E3A8A fill=EFF6FF border"},
                              {"B13", "'0.00 m  (0.0 cm)' b color=1E3A8A fill=EFF6FF border"}});
  // A table without rows gets a placeholder in A2 and must have neither a frozen header nor a
  // filter.
  for (const char* sheet : {"Semboller", "Kablolar"}) {
    expect_cells(book, sheet, {{"A2", "'(boş)' i color=94A3B8"}});
    EXPECT_TRUE(book[sheet]["freeze"].is_null()) << sheet;
    EXPECT_TRUE(book[sheet]["filter"].is_null()) << sheet;
  }
  // Six headers and the placeholder are the whole sheet, so there is no total row with a SUM over
  // an empty range.
  EXPECT_EQ(cell_names(book, "Kablolar"), (std::vector<std::string>{"A1", "B1", "C1", "D1", "E1", "F1", "A2"}));
}

TEST_F(ExcelReport, SwatchesZebraRowsAndMetres) {
  // This payload goes straight to the workbook writer without passing build_export_payload, so the
  // writer itself meets the missing, null and fractional fields.
  Json p = platform::json_parse(R"({"ins_units": "inch", "groups": [
    {"kind": "symbol", "name": "a", "color": "#00ff7f", "count": 1},
    {"kind": "symbol", "name": "b", "color": "red", "count": 2.9, "visible": false},
    {"kind": "symbol", "name": "c", "color": " ##1a2b3c ", "count": null},
    {"kind": "symbol", "name": "d", "color": "#12345"},
    {"kind": "cable", "name": "k", "color": "", "segment_count": 3, "length_dxf_units": 100},
    {"kind": "cable", "name": "l", "segment_count": null, "length_dxf_units": null}]})");
  const Json book = write_and_read(p);
  // A swatch needs six hex digits once outer spaces and leading # signs are gone: " ##1a2b3c "
  // passes, while "red" and the five digits of "#12345" fall back to 888888. Counts are cut, not
  // rounded, so 2.9 becomes 2, and a null count becomes 0.
  expect_cells(book, "Semboller", {{"B2", "null fill=00FF7F border"},
                                   {"B3", "null fill=888888 border"},
                                   {"D3", "2 border h=right"},
                                   {"E3", "'Hayır' border h=center"},
                                   {"B4", "null fill=1A2B3C border"},
                                   {"C4", "'c' fill=F8FAFC border"},
                                   {"D4", "0 fill=F8FAFC border h=right"},
                                   {"B5", "null fill=888888 border"},
                                   {"C5", "'d' border"}});
  EXPECT_EQ(book["Semboller"]["filter"], "A1:E5");
  // 100 inches times 0.0254 is 2.54 m. A null segment count and a null length become 0, and their
  // row stays inside the sum.
  expect_cells(book, "Kablolar", {{"B2", "null fill=888888 border"},
                                  {"E2", "2.54 fill=ECFEFF border fmt=0.00 h=right"},
                                  {"D3", "0 border h=right"},
                                  {"E3", "0 border fmt=0.00 h=right"},
                                  {"E4", "'=SUM(E2:E3)' => 2.54 b sz=12.0 color=0E7490 fill=A5F3FC border fmt=0.00 h=right"}});
  expect_cells(book, "Özet", {{"B13", "'2.54 m  (2.54 m)' b color=1E3A8A fill=EFF6FF border"}});
}

TEST_F(ExcelReport, StockColumnsAndTheStockCostSheet) {
  // The raw string leaves the doubled backslashes to the JSON parser, so the path has single ones.
  // The item "bozuk" and the last region are no objects and must get no row.
  Json p = platform::json_parse(R"({"exported_at": "t", "file": "C:\\işler\\plan.dxf", "ins_units": "mm",
    "dxf_meta": {"dxfversion": "AC1032", "layer_count": -1, "block_count": 0},
    "groups": [],
    "regions": [
      {"name": "Kat 1", "floor_multiplier": 0, "apartment_multiplier": null, "items": {
        "Priz": {"kind": "symbol", "unit": "adet", "raw": 4.7, "final": 9.9, "product_sku": "PRZ-1",
                 "unit_price": 12.5, "total_cost": 1250},
        "Kablo": {"kind": "cable", "unit": "m", "raw": "x", "final": 2.345},
        "bozuk": 7}},
      {"name": "Boş kat", "items": {}},
      "bölge değil"],
    "totals": {},
    "totals_cost": {"Priz": 1250, "Kablo": "yok"},
    "grand_total_cost": 1500,
    "stock_summary": {"total_items": 2, "matched": 1.8, "unmatched": "x", "ok": 1}})");
  const Json book = write_and_read(p);
  EXPECT_EQ(book["sheets"], Json::array({"Özet", "Semboller", "Kablolar", "Metraj", "Stok Maliyet"}));
  // The file name is cut at the backslash. A layer count of -1 gets no row, so the block count
  // moves up to row 9, whereas a block count of 0 is a real value and is shown.
  expect_cells(book, "Özet", {{"B5", "'plan.dxf' fill=FFFFFF border"},
                              {"A8", "'DXF sürümü' b color=475569 fill=F8FAFC border"},
                              {"A9", "'Blok sayısı' b color=475569 fill=F8FAFC border"},
                              {"B9", "'0' fill=FFFFFF border"},
                              {"A11", "'Toplamlar' b sz=12.0 color=1E3A8A"}});
  const Json& met = book["Metraj"];
  EXPECT_EQ(met["widths"].size(), 11u);
  // Symbol quantities are cut to whole numbers, 4.7 to 4 and 9.9 to 9, but the 2.345 m of cable
  // keep their fraction. The amount 1250 is total_cost as given, not 12.5 times 9. A region
  // without items still gets one row with the placeholder.
  expect_cells(book, "Metraj",
               {{"I1", "'SKU' b color=FFFFFF fill=1E3A8A border h=center v=center"},
                {"K1", "'Tutar (TL)' b color=FFFFFF fill=1E3A8A border h=center v=center"},
                {"B2", "1 fill=F8FAFC border h=right"},  // a floor multiplier of 0 shows 1
                {"C2", "1 fill=F8FAFC border h=right"},
                {"F2", "4 fill=F8FAFC border h=right"},
                {"G2", "9 b color=0E7490 fill=F8FAFC border h=right"},
                {"I2", "'PRZ-1' fill=F8FAFC border"},
                {"J2", "12.5 fill=F8FAFC border fmt=#,##0.00 h=right"},
                {"K2", "1250 b color=7C2D12 fill=F8FAFC border fmt=#,##0.00 h=right"},
                {"F3", "0 border fmt=0.00 h=right"},
                {"G3", "2.345 b color=0E7490 border fmt=0.00 h=right"},
                {"I3", "null border"},
                {"J3", "null border fmt=#,##0.00 h=right"},
                {"A4", "'Boş kat' b border"},
                {"D4", "'(boş)' i color=94A3B8 border"},
                {"K4", "null border"}});
  EXPECT_FALSE(met["cells"].contains("A5"));  // no totals: no grand-total block
  const Json& stock = book["Stok Maliyet"];
  EXPECT_EQ(stock["freeze"], "A2");
  EXPECT_EQ(platform::json_dump(stock["merged"], -1), R"(["A1:B1", "A8:B8"])");
  // The grand total is the payload's 1500, not the 1250 that the rows above it add up to. The
  // unreadable cost "yok" becomes 0. In the summary 1.8 is cut to 1, and the text "x" and the
  // absent last count show 0.
  expect_cells(book, "Stok Maliyet",
               {{"A1", "'Stok eşleşmesi & maliyet' b sz=14.0 color=7C2D12"},
                {"A3", "'Kalem' b color=FFFFFF fill=7C2D12 border h=center"},
                {"B3", "'Toplam tutar (TL)' b color=FFFFFF fill=7C2D12 border h=center"},
                {"A4", "'Priz' fill=FFF7ED border"},
                {"B4", "1250 b color=7C2D12 fill=FFF7ED border fmt=#,##0.00 h=right"},
                {"A5", "'Kablo' border"},
                {"B5", "0 b color=7C2D12 border fmt=#,##0.00 h=right"},
                {"A6", "'GENEL TOPLAM' b sz=12.0 color=7C2D12 fill=FED7AA border"},
                {"B6", "1500 b sz=12.0 color=7C2D12 fill=FED7AA border fmt=#,##0.00 h=right"},
                {"A8", "'Stok özeti' b sz=12.0 color=7C2D12"},
                {"A9", "'Toplam kalem' b color=475569 fill=FFF7ED border"},
                {"B9", "2 fill=FFFFFF border h=right"},
                {"B10", "1 fill=FFFFFF border h=right"},
                {"B11", "0 fill=FFFFFF border h=right"},
                {"B12", "1 fill=FFFFFF border h=right"},
                {"A14", "'Stokta yok' b color=475569 fill=FFF7ED border"},
                {"B14", "0 fill=FFFFFF border h=right"}});
  EXPECT_FALSE(stock["cells"].contains("A15"));
}

TEST_F(ExcelReport, StockSwitchDecidesTheSheets) {
  // metraj_columns is 0 where no Metraj sheet is expected. Item costs alone do not switch the
  // stock part on, but a non-zero grand total does, even as the text "1500", and so does a summary
  // that holds just a zero. The stock sheet does not need regions.
  const struct {
    const char* what;
    const char* keys;
    std::vector<std::string> sheets;
    std::size_t metraj_columns;
  } cases[] = {
      {"costs without a grand total or summary", R"("regions": [{"name": "A", "items": {}}], "totals_cost": {"x": 5}, "grand_total_cost": 0)",
       {"Özet", "Semboller", "Kablolar", "Metraj"}, 8},
      {"grand total without regions", R"("grand_total_cost": "1500")", {"Özet", "Semboller", "Kablolar", "Stok Maliyet"}, 0},
      {"summary alone", R"("regions": [{"name": "A"}], "stock_summary": {"matched": 0})",
       {"Özet", "Semboller", "Kablolar", "Metraj", "Stok Maliyet"}, 11},
      {"empty region list", R"("regions": [], "stock_summary": {})", {"Özet", "Semboller", "Kablolar"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json book = write_and_read(platform::json_parse(std::string("{") + c.keys + "}"));
    EXPECT_EQ(book["sheets"], Json(c.sheets));
    // A 0 must skip this check, because book is const and has no "Metraj" key to read.
    if (c.metraj_columns) {
      EXPECT_EQ(book["Metraj"]["widths"].size(), c.metraj_columns);
    }
  }
}

// An unreadable count, length, multiplier or grand total stops the export, as does a group that is
// no object, while an unreadable raw quantity or item cost becomes 0 in the stock test. Bad
// payloads throw invalid_argument and an unusable target throws runtime_error; neither type
// derives from the other.
TEST_F(ExcelReport, UnreadableValuesFailBeforeAnyFile) {
  const char* bad[] = {
      R"({"groups": [{"kind": "symbol", "count": "çok"}]})",
      R"({"groups": ["grup değil"]})",
      R"({"groups": [{"kind": "cable", "length_dxf_units": [1]}]})",
      R"({"regions": [{"name": "A", "floor_multiplier": "iki"}]})",
      R"({"grand_total_cost": "bin"})",
  };
  for (const char* p : bad) {
    // The parent folder does not exist beforehand, so its absence afterwards shows that the
    // failure came before the disk was touched.
    const auto out = dir_ / "yok" / "rapor.xlsx";
    EXPECT_THROW(reports::build_excel_report(platform::json_parse(p), out), std::invalid_argument) << p;
    EXPECT_FALSE(std::filesystem::exists(out.parent_path())) << p;
  }
  std::filesystem::create_directories(dir_ / "klasor.xlsx");  // a folder where the file should go
  EXPECT_THROW(reports::build_excel_report(test::payload_fixture(), dir_ / "klasor.xlsx"), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "klasor.xlsx"));
}

TEST_F(ExcelReport, NamesThatAreNoCleanTextStillMakeAReadableWorkbook) {
  // A group name with a byte that is no UTF-8 (as a file system or an old drawing may give) and a
  // control character: both become U+FFFD and the workbook stays readable.
  Json p = test::payload_fixture();
  // The space before A also ends the escape \x01; without it the compiler would read 01A as one
  // character. XML accepts neither byte as it stands, so writing them unchanged would give a file
  // that openpyxl cannot parse.
  p["groups"][0]["name"] = "Priz\xFF\x01 A";
  const Json book = write_and_read(p);
  // The name may stand on more than one sheet, so the search covers them all and asks for at least
  // one hit. One replacement mark is expected for each bad byte.
  int found = 0;
  for (const auto& sheet : book["sheets"])
    for (const auto& [ref, c] : book[sheet.get<std::string>()]["cells"].items())
      if (c["v"] == "Priz\uFFFD\uFFFD A") ++found;
  EXPECT_GT(found, 0);
}

TEST_F(ExcelReport, LibreOfficeShowsTheStoredSums) {
  if (!test::have_tool("soffice")) GTEST_SKIP() << "LibreOffice missing";
  write_and_read(test::payload_fixture());
  const auto sheets = test::libreoffice_csv_sheets(path_, dir_.path());
  // A map merges sheets with the same name, so the size check also catches duplicates and prints
  // the original count.
  std::map<std::string, std::string> by_name(sheets.begin(), sheets.end());
  ASSERT_EQ(by_name.size(), 4u) << sheets.size();
  // The total comes out as 0.135 and not 0.14, so the CSV holds the values and not their 0.00
  // display. Colour cells carry just a fill and come out empty, and the name with commas is
  // quoted.
  EXPECT_EQ(by_name["Kablolar"],
            "#,Renk,Grup adı,Segment,Uzunluk (m),Görünür\n"
            "1,,\"Kablo · E-KABLO · (255,0,0)\",2,0.11,Evet\n"
            "2,,Kablo · 1 çizgi,1,0.025,Hayır\n"
            ",,TOPLAM,,0.135,\n");
  EXPECT_NE(by_name["Metraj"].find("GENEL TOPLAM"), std::string::npos) << by_name["Metraj"];
  EXPECT_NE(by_name["Özet"].find("0.14 m  (13.5 cm)"), std::string::npos) << by_name["Özet"];
}

}  // namespace
