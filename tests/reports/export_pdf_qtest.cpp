// The takeoff PDF report read back with poppler: its texts in order, page breaks and footers,
// embedded fonts, the number forms, the stock section and the colour cells.
#include "cad_engine/reports/export_pdf.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/json_text.h"
#include "reports/payload_fixture.h"
#include "support/report_readers.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora;
using Json = nlohmann::ordered_json;
using test::expect_in_order;
using test::pdf_text;

// Base of the tests that read a written PDF back. gtest builds a new object for each test, so dir_
// is an empty folder each time and the default file name cannot meet a report of another test.
class PdfReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a machine without one of the
    // three tools reports skipped tests instead of failed ones.
    if (!test::have_tool("pdftotext") || !test::have_tool("pdfinfo") || !test::have_tool("pdffonts"))
      GTEST_SKIP() << "poppler-utils missing";
  }
  // Writes one report and checks on the way that the builder returns the path it was given. The
  // check is an EXPECT because ASSERT needs a void function. A test that writes several reports
  // passes a name for each, or the later one would take the place of the earlier one.
  std::filesystem::path write(const Json& payload, const std::string& name = "metraj.pdf") {
    const auto out = dir_ / name;
    EXPECT_EQ(reports::build_pdf_report(payload, out), out);
    return out;
  }
  // The result keeps the keys in the order of the text. The tests rely on this, since table rows
  // are expected in payload order.
  static Json payload(const char* text) { return platform::json_parse(text); }
  test::TempDir dir_;
};

TEST_F(PdfReport, EmptyPayloadIsOnePageWithTheNoGroupsNote) {
  // An empty snapshot still gives the whole front page: unknown file and location print as "?",
  // the missing unit as a dash, the counts as 0 and the length as 0.0 cm. The fixed clock makes
  // the printed date a constant.
  const auto out = write(reports::build_export_payload({}, test::fixed_clock()));
  EXPECT_EQ(test::pdf_pages(out), 1);
  expect_in_order(pdf_text(out), {"Velkora — Metraj Raporu", "Çıktı tarihi: 2025-03-07T14:05:09", "Dosya bilgileri",
                                  "Dosya", "?", "Konum", "?", "Çizim birimi (DXF)", "—", "Özet", "Sembol grubu", "0",
                                  "Toplam sembol", "0", "Kablo grubu", "0", "Toplam kablo", "0.0 cm",
                                  "Henüz seçim grubu yok. Sihirli seçim, kutu eşleşme veya kablo metrajı ile gruplar",
                                  "tekrar dışa aktarın.", "Velkora", "Sayfa 1"});
  const std::string info = test::run_tool("pdfinfo", {test::qpath(out)});
  EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Velkora — Metraj Raporu\n"))) << info;
  const auto fonts = test::pdf_font_rows(out);
  ASSERT_FALSE(fonts.empty());
  // The family name is searched for inside the row, not compared with it, because an embedded
  // subset carries a tag before its font name and a bold face an ending after it.
  for (const std::string& row : fonts) {
    EXPECT_NE(row.find("DejaVuSans"), std::string::npos) << row;
    EXPECT_NE(row.find(" yes "), std::string::npos) << "not embedded: " << row;
  }
}

TEST_F(PdfReport, FixtureGroupsThenTheTakeoffFromANewPage) {
  const auto out = write(test::payload_fixture());
  const int pages = test::pdf_pages(out);
  ASSERT_GE(pages, 2);
  // Each page has to carry its own number in the footer, so a counter that stands still or
  // restarts at the takeoff part fails here.
  for (int p = 1; p <= pages; ++p) expect_in_order(pdf_text(out, p), {"Velkora", "Sayfa " + std::to_string(p)});
  const std::string first = pdf_text(out, 1, true);
  // The totals follow from the fixture: 3 Priz, 1 Lamba and the 2 segments of Buat make 6, as
  // loose-line groups count among the symbols. The cables add 11.0 and 2.5 to 13.5 cm, the hidden
  // one included.
  expect_in_order(first, {"Dosya bilgileri", "zemin.kat.dxf", "/projeler/zemin.kat.dxf", "cm", "AC1015", "R2000",
                          "Katman sayısı", "12", "Blok sayısı", "4", "Toplam sembol", "6", "Toplam kablo", "13.5 cm",
                          "Sembol grupları", "Kablo grupları"});
  // The takeoff heading must be missing here even if the first page has room left, which shows
  // that the part starts with a forced page break.
  EXPECT_EQ(first.find("Metraj raporu"), std::string::npos);
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(1 +Priz +3 +Evet)"))) << first;
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(2 +Lamba & <Avize> +1 +Evet)"))) << first;
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(3 +Buat +2 +Evet)"))) << first;
  // The row numbers restart at 1 in the cable table. The length is that of buffer rows 0 and 1, 5
  // + 6 = 11 units, shown in the drawing's own unit.
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(1 +Kablo · E-KABLO · \(255,0,0\) +2 +11\.0 cm +Evet)"))) << first;
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(2 +Kablo · 1 çizgi +1 +2\.5 cm +Hayır)"))) << first;

  const std::string second = pdf_text(out, 2, true);
  // The heading is the first thing on the page that is not a blank or a line break: both searches
  // must give the same position.
  EXPECT_EQ(second.find("Metraj raporu (region × kat × daire)"), second.find_first_not_of(" \n"));
  expect_in_order(second, {"Her bölge için ham seçim sayısı", "Zemin kat (2 kat × 3 daire)", "Kalem", "Ham", "× Kat",
                           "× Daire", "Sonuç", "Birim", "Genel (1 kat × 1 daire)", "Genel toplam"});
  EXPECT_EQ(second.find("Stok eşleşmesi"), std::string::npos);
  // Takeoff numbers use a decimal comma, and cables get two places, so 0.025 m prints as 0,03. The
  // last two patterns allow one number between name and unit; a region row has four there, so they
  // can match only in the grand total.
  for (const char* row : {R"(Priz +3 +2 +3 +18 +adet)", R"(Kablo · E-KABLO · \(255,0,0\) +0,11 +2 +3 +0,66 +m)",
                          R"(Kablo · 1 çizgi +0,03 +1 +1 +0,03 +m)", R"(Buat +2 +1 +1 +2 +segment)",
                          R"(Lamba & <Avize> +1 +adet)", R"(Kablo · E-KABLO · \(255,0,0\) +0,66 +m)"})
    EXPECT_TRUE(std::regex_search(second, std::regex(row))) << row << "\n" << second;
}

TEST_F(PdfReport, NumberFormsAndPlainNames) {
  // The values sit on both sides of the formatting limits: counts above a thousand, cable lengths
  // below and above 100 cm, a whole number as a cable total, a colour that cannot be read and a
  // region without multipliers.
  Json p = payload(R"({"ins_units": "cm", "groups": [
      {"kind": "symbol", "name": "Lamba", "color": "#ff0000", "visible": true, "count": 1234},
      {"kind": "symbol", "name": "Anahtar", "color": "#ff0000", "visible": false, "count": 5},
      {"kind": "symbol", "name": "Priz", "color": "#ff0000", "visible": true, "count": 6},
      {"kind": "cable", "name": "K45", "color": "#00aa00", "visible": true, "segment_count": 1, "length_dxf_units": 45},
      {"kind": "cable", "name": "K250", "color": "yeşil", "visible": true, "segment_count": 1234, "length_dxf_units": 250}],
    "regions": [{"name": "A & <B>", "floor_multiplier": 12, "apartment_multiplier": 4, "items": {
      "Kablo": {"kind": "cable", "unit": "m", "raw": 1234.5, "final": 59256.0},
      "Lamba": {"kind": "symbol", "unit": "adet", "raw": 1234, "final": 1234567}}},
      {"name": "Boş", "items": {}}],
    "totals": {"Lamba": {"kind": "symbol", "unit": "adet", "total": 1234567},
               "Kablo": {"kind": "cable", "unit": "m", "total": 12}}})");
  const auto out = write(p);
  const std::string first = pdf_text(out, 1, true);
  // 1234 + 5 + 6 = 1245 counts the hidden group too. The cables add up to 45 + 250 = 295 cm, which
  // is printed as 2.95 m because it reaches a metre; 45 cm alone stays in centimetres. This part
  // of the report uses a decimal point and no thousands mark.
  expect_in_order(first, {"Sembol grubu", "3", "Toplam sembol", "1245", "Kablo grubu", "2", "Toplam kablo", "2.95 m"});
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(1 +Lamba +1234 +Evet)"))) << first;
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(1 +K45 +1 +45\.0 cm +Evet)"))) << first;
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(2 +K250 +1234 +2\.50 m +Evet)"))) << first;
  const std::string second = pdf_text(out, 2, true);
  // Here the point separates thousands and the comma decimals: 1234.5 becomes 1.234,50. The unit
  // "m" gives two places even to the whole number 12, while pieces have none. Region items and
  // totals keep their own payload order, so Kablo leads in one table and Lamba in the other.
  // Missing multipliers read as 1.
  expect_in_order(second, {"A & <B> (12 kat × 4 daire)", "Kablo", "1.234,50", "12", "4", "59.256,00", "m", "Lamba",
                           "1.234", "12", "4", "1.234.567", "adet", "Boş (1 kat × 1 daire)",
                           "Bu bölgede hesaba katılan seçim yok.", "Genel toplam", "Lamba", "1.234.567", "adet",
                           "Kablo", "12,00", "m"});
  // The red colour cells stand on the tinted, the white and the tinted row again.
  const QImage page = test::pdf_page_image(out, 1, 60);
  ASSERT_FALSE(page.isNull());
  int red_rows = 0;
  // Counts bands of neighbouring pixel rows that contain red; a band is counted when it begins,
  // while run is still 0. Cells that touch would merge into one band, so the check asks for just
  // one, and the pixel count after it asks for more than 120, which is 40 for each of the three
  // red cells.
  for (int y = 0, run = 0; y < page.height(); ++y) {
    bool red = false;
    // The mask drops the alpha byte that QImage::pixel returns. Only pure red counts, so blended
    // edge pixels are left out.
    for (int x = 0; x < page.width() && !red; ++x) red = (page.pixel(x, y) & 0xffffff) == 0xff0000;
    if (red && run == 0) ++red_rows;
    run = red ? run + 1 : 0;
  }
  EXPECT_GE(red_rows, 1);
  EXPECT_GT(test::count_colour(page, 0xff0000), 3 * 40);
  EXPECT_GT(test::count_colour(page, 0x00aa00), 20);
  EXPECT_GT(test::count_colour(page, 0x888888), 20);  // "yeşil" is no colour: grey
}

TEST_F(PdfReport, LongGroupTableRepeatsItsHeaderOnEveryPage) {
  Json p = payload(R"({"ins_units": "mm", "groups": []})");
  // Eighty rows are more than one page takes, so the table has to break at least once. The count
  // differs from row to row.
  for (int i = 1; i <= 80; ++i)
    p["groups"].push_back(Json{{"kind", "symbol"}, {"name", "Grup " + std::to_string(i)}, {"color", "#336699"},
                               {"visible", true}, {"count", i}});
  const auto out = write(p);
  const int pages = test::pdf_pages(out);
  ASSERT_GE(pages, 2);
  for (int page = 1; page <= pages; ++page) {
    const std::string text = pdf_text(out, page);
    // Exactly one header on a page means that the table repeats it after a break and does not
    // print it twice.
    EXPECT_EQ(test::count_of(text, "Grup adı"), 1u) << "page " << page;
    expect_in_order(text, {"Velkora", "Sayfa " + std::to_string(page)});
  }
  const std::string all = pdf_text(out);
  // The line break after the number keeps "Grup 1" from also matching "Grup 10" to "Grup 19". One
  // hit for each name shows that no row is lost or doubled at a page break.
  for (int i = 1; i <= 80; ++i) EXPECT_EQ(test::count_of(all, "Grup " + std::to_string(i) + "\n"), 1u) << i;
}

TEST_F(PdfReport, StockSectionOnlyInsideTheTakeoffPart) {
  // Only the regions member, without the outer braces, so that each report below can put its own
  // cost and stock keys beside the same region.
  const std::string region = R"("regions": [{"name": "Kat", "floor_multiplier": 1, "apartment_multiplier": 1, "items": {
      "Priz": {"kind": "symbol", "unit": "adet", "raw": 2, "final": 2, "product_sku": "PRZ", "unit_price": 1234.5,
               "total_cost": 2469},
      "Kablo": {"kind": "cable", "unit": "m", "raw": 1.5, "final": 1.5}}}])";
  // The joined string is a temporary. Its c_str() stays valid because payload() has finished
  // parsing before the full expression ends.
  const auto with_costs = write(payload(("{" + region + R"(, "totals_cost": {"Priz": 2469, "Kablo": "?"},
      "grand_total_cost": 2469, "stock_summary": {"total_items": 2, "matched": 1, "unmatched": 1}})").c_str()),
                                "a.pdf");
  const std::string a = pdf_text(with_costs, 2, true);
  // (poppler gives the "fi" ligature as one character)
  expect_in_order(a, {"eşleşmesi yapılmış kalemler için ek olarak SKU, birim", "yat ve toplam tutar gösterilir.",
                      "Kalem", "SKU", "Tutar (TL)", "Stok eşleşmesi ve maliyet", "Kalem",
                      "Toplam tutar (TL)", "Toplam kalem", "2", "Eşleşmiş", "1", "Stokta yok", "0"});
  EXPECT_NE(a.find("Br. Fiyat"), std::string::npos);
  // The item with a product shows its price and cost, 2 × 1234.5 = 2469. The one without shows
  // three dashes. In the cost table the unreadable "?" counts as 0,00 and does not stop the
  // report, unlike an unreadable quantity.
  for (const char* row : {R"(Priz +2 +1 +1 +2 +adet +PRZ +1\.234,50 +2\.469,00)", R"(Kablo +1,50 +1 +1 +1,50 +m +— +— +—)",
                          R"(Priz +2\.469,00)", R"(Kablo +0,00)", R"(GENEL TOPLAM +2\.469,00)"})
    EXPECT_TRUE(std::regex_search(a, std::regex(row))) << row << "\n" << a;

  // A stock summary alone brings the section with its counts, but no cost table and no grand total
  // line.
  const auto no_costs = write(payload(("{" + region + R"(, "stock_summary": {"ok": 1}})").c_str()), "b.pdf");
  const std::string b = pdf_text(no_costs, 2);
  expect_in_order(b, {"Stok eşleşmesi ve maliyet", "Toplam kalem", "Stok yeterli (ok)", "1"});
  EXPECT_EQ(b.find("Toplam tutar (TL)"), std::string::npos);
  EXPECT_EQ(b.find("GENEL TOPLAM"), std::string::npos);

  // The section belongs to the takeoff part. Without regions there is no such part, so the cost
  // and the summary leave no trace and the report stays at one page.
  const auto no_regions = write(payload(R"({"grand_total_cost": 500, "stock_summary": {"ok": 1}})"), "c.pdf");
  EXPECT_EQ(test::pdf_pages(no_regions), 1);
  EXPECT_EQ(pdf_text(no_regions).find("Stok"), std::string::npos);
}

TEST_F(PdfReport, UnreadableQuantityFailsBeforeAnyFile) {
  // One bad value in each place a quantity is read from: a region item, a group and the grand
  // total. The last is a list, not a number.
  for (const char* p : {R"({"regions": [{"name": "A", "items": {"x": {"kind": "symbol", "final": "çok"}}}]})",
                        R"({"groups": [{"kind": "cable", "segment_count": "iki"}]})",
                        R"({"regions": [{"name": "A"}], "totals": {"x": {"total": [1]}}})"}) {
    const auto out = dir_ / "yok" / "r.pdf";
    EXPECT_THROW(reports::build_pdf_report(payload(p), out), std::invalid_argument) << p;
    // The target's folder does not exist beforehand. That it is still missing shows that the
    // numbers are read before anything is created on disk.
    EXPECT_FALSE(std::filesystem::exists(out.parent_path())) << p;
  }
}

// Works on states of its own, so the order of the tests does not matter. It needs no poppler and
// therefore stands outside the PdfReport fixture.
TEST(PdfReportFonts, RegisteredOnceAndHelveticaWithoutCandidates) {
  namespace pdf = platform::pdf;
  reports::detail::ReportFontState none;
  const pdf::Fonts& f = reports::detail::_register_unicode_fonts(
      none, {{"Yok", "/yok/regular.ttf", "/yok/bold.ttf"}, {"Boş", "", ""}});
  EXPECT_EQ(f.body_family, "Helvetica");
  EXPECT_EQ(f.bold_family, "Helvetica");
  EXPECT_TRUE(f.bold_weight);
  // The flag is set: a later call looks nothing up, even with a usable candidate.
  EXPECT_EQ(reports::detail::_register_unicode_fonts(none, reports::detail::takeoff_pdf_font_candidates()).body_family,
            "Helvetica");

  reports::detail::ReportFontState real;
  const pdf::Fonts& g = reports::detail::_register_unicode_fonts(real, reports::detail::takeoff_pdf_font_candidates());
  // This half needs the DejaVu fonts to be found on the machine through the candidate list. Unlike
  // the poppler tests, it fails without them and does not skip.
  EXPECT_EQ(g.body_family, "DejaVu Sans");
  EXPECT_TRUE(g.bold_weight);
  // Helvetica lays the whole report out as well.
  EXPECT_NO_THROW(reports::detail::takeoff_pdf_document(test::payload_fixture(), "Başlık", f).render());
}

}  // namespace
