// The stock report record and its files: JSON byte for byte, the workbook read back with
// openpyxl, the PDFs read back with poppler's pdftotext.
#include "cad_engine/stock/stock_reports.h"
#include "cad_engine/stock/stock_workbook.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <regex>

#include "support/temp_dir.h"

namespace {

using namespace velkora::stock;
using velkora::test::TempDir;

// The three numbers arrive as Record, so a test can pass an int, a double or a text for the same
// field; that is how "2.25" and "çok" get into a card. The call order is qty, min, price, while
// the record stores price first, so read a call such as card("2", "b-2", "Zeta", 5, 2, 1.5) as
// quantity 5, threshold 2, price 1.5.
Record card(const std::string& id, const std::string& code, const std::string& name, Record qty,
            Record min, Record price, const std::string& barcode = "") {
  Record r = Record::object();
  r["id"] = id;
  r["code"] = code;
  r["barcode"] = barcode;
  r["name"] = name;
  r["unit"] = "adet";
  r["price"] = std::move(price);
  r["min"] = std::move(min);
  r["qty"] = std::move(qty);
  return r;
}

// No card name is stored in a movement, so any name in the report comes from a lookup among the
// cards: first by item_id, then by item_code. An empty or unknown item_id is how a test forces the
// second step.
Record movement(const std::string& item_id, const std::string& code, const std::string& type, Record qty,
                Record price, const std::string& ref, const std::string& date = "21.12.2026 10:00") {
  Record m = Record::object();
  m["date"] = date;
  m["item_id"] = item_id;
  m["item_code"] = code;
  m["type"] = type;
  m["qty"] = std::move(qty);
  m["unit_price"] = std::move(price);
  m["ref"] = ref;
  return m;
}

// A fixed clock keeps the created_at text and the export names reproducible. The one-digit hour
// and minute make the zero padding visible: 9:05 must come out as "09:05" and as "0905".
const QDateTime kNow(QDate(2026, 12, 21), QTime(9, 5, 0));

// Deliberately not in code order, so a report that skipped the sort would fail. The stock value is
// 1 × 2.25 + 5 × 1.5 + 4 × 1 + 0 = 13.75. Card d-4 has min 1, so zeroing just its quantity would
// make it a second critical card; because its min becomes 0 too, the critical count stays 1. The
// JSON, workbook and PDF tests share these cards, so a changed number has to be carried into each
// of them.
std::vector<Record> sample_items() {
  return {card("2", "b-2", "Zeta", 5, 2, 1.5, "BC2"),
          card("1", "A-1", "Kablo Çağ", 1, 3, "2.25"),  // critical: 1 < 3; a numeric text
          card("4", "d-4", "Bozuk", "çok", 1, 3),        // qty not a number: all three 0
          card("3", "c-3", "Eşit", 4, 4, 1)};            // qty equal to min: not critical
}

// One movement for each way a name is found: by id ("1"), by code after the id fails ("99" with
// b-2 gives "Zeta"), and not at all (X-9 gets an empty name). The unreadable quantity "x" also
// turns that row's price of 4 into 0. The report keeps movements in the order given here.
std::vector<Record> sample_movements() {
  return {movement("1", "A-1", "Giriş", 2, 2.25, "DXF: plan.dxf"),
          movement("99", "b-2", "Çıkış", 1.5, 10, "kart sonrası"),  // deleted card, another card's code
          movement("98", "X-9", "Sayım", "x", 4, "")};             // deleted card, qty not a number
}

// Fixes the layout of the JSON report: key order, two-space indent, unescaped Turkish letters, and
// number kinds, with min a whole number (3) while qty, price and total are written as floating
// point (1.0).
TEST(StockReportRecord, JsonFileHasExactForm) {
  const Record report = stock_build_report(sample_items(), sample_movements(), kNow);
  const std::string expected = R"({
  "title": "Stok Raporu",
  "created_at": "21.12.2026 09:05",
  "summary": {
    "total_items": 4,
    "critical": 1,
    "stock_value": 13.75,
    "movement_count": 3
  },
  "items": [
    {
      "code": "A-1",
      "barcode": "",
      "name": "Kablo Çağ",
      "unit": "adet",
      "qty": 1.0,
      "min": 3,
      "price": 2.25,
      "total": 2.25
    },
    {
      "code": "b-2",
      "barcode": "BC2",
      "name": "Zeta",
      "unit": "adet",
      "qty": 5.0,
      "min": 2,
      "price": 1.5,
      "total": 7.5
    },
    {
      "code": "c-3",
      "barcode": "",
      "name": "Eşit",
      "unit": "adet",
      "qty": 4.0,
      "min": 4,
      "price": 1.0,
      "total": 4.0
    },
    {
      "code": "d-4",
      "barcode": "",
      "name": "Bozuk",
      "unit": "adet",
      "qty": 0.0,
      "min": 0,
      "price": 0.0,
      "total": 0.0
    }
  ],
  "movements": [
    {
      "date": "21.12.2026 10:00",
      "code": "A-1",
      "name": "Kablo Çağ",
      "type": "Giriş",
      "qty": 2.0,
      "price": 2.25,
      "ref": "DXF: plan.dxf"
    },
    {
      "date": "21.12.2026 10:00",
      "code": "b-2",
      "name": "Zeta",
      "type": "Çıkış",
      "qty": 1.5,
      "price": 10.0,
      "ref": "kart sonrası"
    },
    {
      "date": "21.12.2026 10:00",
      "code": "X-9",
      "name": "",
      "type": "Sayım",
      "qty": 0.0,
      "price": 0.0,
      "ref": ""
    }
  ]
})";
  EXPECT_EQ(stock_report_json_text(report), expected);

  TempDir dir;
  // The folder "yeni" is not created here, so the writer has to make missing parent folders
  // itself.
  const auto out = dir / "yeni" / "rapor.json";
  write_stock_report_json(out, report);
  EXPECT_EQ(velkora::test::read_file(out), expected);  // no byte-order mark, no final line end
}

TEST(StockReportRecord, SortingLookupsAndNames) {
  // Sorted by lower-cased code, then name; a repeated code names movements after the last card.
  std::vector<Record> items{card("a", "K", "beta", 1, 0, 1), card("b", "k", "Alfa", 1, 0, 1),
                            card("c", "", "Boş kod", 1, 0, 1), card("d", "k", "Son", 1, 0, 1)};
  // With the key missing altogether, the report row must fall back to "adet", as checked on row 4
  // below.
  Record no_unit = card("e", "Z", "Birimsiz", 1, 0, 1);
  no_unit.erase("unit");
  items.push_back(no_unit);
  // The first movement has no id, so its code "k" decides. The second has id "c" and a code that
  // no card carries, so a name can come from the id alone.
  const Record r = stock_build_report(items, {movement("", "k", "Giriş", 1, 1, ""),
                                              movement("c", "zzz", "Giriş", 1, 1, "")}, kNow);
  std::vector<std::string> names;
  for (const auto& row : r["items"]) names.push_back(row["name"]);
  // The empty code sorts first, and "K" and "k" form one group. Inside it the names are compared
  // without regard to case as well: a plain byte comparison would put "Son" before "beta".
  EXPECT_EQ(names, (std::vector<std::string>{"Boş kod", "Alfa", "beta", "Son", "Birimsiz"}));
  EXPECT_EQ(r["items"][4]["unit"], "adet");
  EXPECT_EQ(r["movements"][0]["name"], "Son");      // by code: the last card with it
  EXPECT_EQ(r["movements"][1]["name"], "Boş kod");  // by id first
  // The name carries the time down to the minute, so two exports within the same minute are
  // offered the same name.
  EXPECT_EQ(stock_default_export_name("xlsx", kNow), "stok_raporu_20261221_0905.xlsx");
  EXPECT_EQ(movements_default_export_name(kNow), "hareketler_20261221_0905.pdf");
}

TEST(StockReportTexts, QuantityTextAndDirection) {
  // At most two decimals, with trailing zeros dropped. The cases 10 and 100.25 make sure that
  // zeros belonging to the whole part survive the trimming, and -0.004 that a value rounded to
  // zero loses its minus sign.
  const struct { double v; const char* out; } cases[] = {
      {2.5, "2.5"}, {3, "3"}, {10, "10"}, {0.004, "0"}, {-0.004, "0"}, {100.25, "100.25"}, {-1.5, "-1.5"}};
  for (const auto& c : cases) EXPECT_EQ(pdf_quantity_text(c.v), c.out) << c.v;
  // Default lower-casing: "İ" keeps a dot above, "I" becomes "i".
  EXPECT_EQ(movement_direction("GİRİŞ"), 0);
  // Lower-casing gives "çikiş" with a dotted i, which equals neither "çıkış" nor "cikis", so the
  // type counts as no direction.
  EXPECT_EQ(movement_direction("ÇIKIŞ"), 0);
  // 1 means incoming, -1 outgoing and 0 neither. Turkish types are recognised both with their own
  // letters and in plain ASCII spelling.
  for (const char* t : {"in", "IN", "Giriş", "giris"}) EXPECT_EQ(movement_direction(t), 1) << t;
  for (const char* t : {"out", "OUT", "Çıkış", "cikis"}) EXPECT_EQ(movement_direction(t), -1) << t;
  EXPECT_EQ(movement_direction("ADJUST"), 0);
}

// ---------------------------------------------------------------------------------------------

std::string run_tool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(60000);
  const QByteArray err = p.readAllStandardError();
  // A failing tool marks the test as failed but does not stop it; the caller still receives
  // whatever was printed, and its own checks go on from there.
  if (p.exitCode() != 0) ADD_FAILURE() << tool.toStdString() << ": " << err.toStdString();
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  // No-break spaces become ordinary ones, so expected texts and the " +" in row patterns match
  // whichever kind the document uses.
  out.replace(QChar(0x00A0), QLatin1Char(' '));
  return out.toStdString();
}

// Finds the parts one after another and ignores whatever lies between them. The match is by
// substring, so a short part such as "1" may be found inside a longer text; exact cells are the
// job of expect_rows.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    const auto found = text.find(part, at);
    // Ends this helper only; the calling test continues with its next statement.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    // Continuing behind the match makes a repeated part need its own occurrence: "2.25", "2.25"
    // asks for a price and a total, not one number found twice.
    at = found + part.size();
  }
}

TEST(StockWorkbook, SheetsHeadersValuesAndStyles) {
  // The system interpreter carries openpyxl.
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python)) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  // As with the JSON file, the parent folder does not exist yet and the renderer must create it.
  const auto out = dir / "alt" / "stok.xlsx";
  render_stock_xlsx(out, stock_build_report(sample_items(), sample_movements(), kNow));
  // Prints the values of both sheets first, then the styles. Empty cells at the end of a row are
  // dropped, so a blank row prints as [] and the X-9 row, whose reference is empty, ends after its
  // price; empty cells further left stay as None. Title, date, summary and a blank row put the
  // headers in row 5, so row 6 is the critical card A-1 and row 7 the uncritical b-2.
  const char* script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        r = list(row)
        while r and r[-1] is None:
            r.pop()
        print(r)
u = wb['Urunler']
h = u['A5']
print('header', h.font.b, h.font.color.rgb, h.fill.fill_type, h.fill.fgColor.rgb, h.alignment.horizontal,
      h.alignment.vertical, h.border.left.style, h.border.left.color.rgb)
print('title', u['A1'].font.b, u['A1'].font.sz)
print('critical', [c.fill.fgColor.rgb for c in u[6]], [c.fill.fill_type for c in u[7]])
)";
  const std::string got = run_tool(python, {"-c", script, QString::fromStdString(out.string())});
  const std::string expected =
      "['Urunler', 'Hareketler']\n"
      "['Stok Raporu']\n"
      "['Oluşturulma: 21.12.2026 09:05']\n"
      "['Toplam kalem: 4 | Kritik: 1 | Stok değeri: 13.75 ₺']\n"
      "[]\n"
      "['Kod', 'Barkod', 'Ad', 'Miktar', 'Birim', 'Min', 'Birim ₺', 'Toplam ₺']\n"
      "['A-1', None, 'Kablo Çağ', 1, 'adet', 3, 2.25, 2.25]\n"
      "['b-2', 'BC2', 'Zeta', 5, 'adet', 2, 1.5, 7.5]\n"
      "['c-3', None, 'Eşit', 4, 'adet', 4, 1, 4]\n"
      "['d-4', None, 'Bozuk', 0, 'adet', 0, 0, 0]\n"
      "['Hareket Geçmişi']\n"
      "['Oluşturulma: 21.12.2026 09:05']\n"
      "[]\n"
      "['Tarih', 'Kod', 'Ad', 'Tip', 'Miktar', 'Birim ₺', 'Açıklama']\n"
      "['21.12.2026 10:00', 'A-1', 'Kablo Çağ', 'Giriş', 2, 2.25, 'DXF: plan.dxf']\n"
      "['21.12.2026 10:00', 'b-2', 'Zeta', 'Çıkış', 1.5, 10, 'kart sonrası']\n"
      "['21.12.2026 10:00', 'X-9', None, 'Sayım', 0, 0]\n";
  // Just the leading part is compared exactly, since the style lines follow it; those are checked
  // separately below.
  ASSERT_EQ(got.substr(0, expected.size()), expected) << got;
  // Colours are read back as ARGB, hence the FF in front. The critical fill must cover all eight
  // cells of the row, and the next row must have none.
  expect_in_order(got, {"header True FFFFFFFF solid FF1E40AF center center thin FFCBD5E1",
                        "title True 14.0", "critical ['FFFEE2E2', 'FFFEE2E2', 'FFFEE2E2', 'FFFEE2E2', "
                        "'FFFEE2E2', 'FFFEE2E2', 'FFFEE2E2', 'FFFEE2E2'] [None, None, None, None, None, None, "
                        "None, None]"});
}

TEST(StockWorkbook, ACardThatCannotBeWrittenIsNamed) {
  TempDir dir;
  std::vector<Record> items = sample_items();
  // The name has 33,004 characters, while an Excel cell holds at most 32,767.
  items.push_back(card("5", "UZUN-5", "Not " + std::string(33000, 'n'), 1, 0, 1));  // above the cell limit
  try {
    render_stock_xlsx(dir / "rapor.xlsx", stock_build_report(items, {}, kNow));
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 tests for a prefix. The check stops a few letters into the name, so
    // how the rest of it is shown is left open, and the failure output is cut to 200 bytes for the
    // same reason.
    EXPECT_EQ(std::string(e.what()).rfind("Kart yazılamadı (Kod: «UZUN-5», Ad: «Not nnn", 0), 0u)
        << std::string(e.what()).substr(0, 200);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "rapor.xlsx"));
}

TEST(StockWorkbook, FailureLeavesNoFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "hedef.xlsx");  // a folder where the file should go
  EXPECT_THROW(render_stock_xlsx(dir / "hedef.xlsx", stock_build_report(sample_items(), {}, kNow)),
               std::runtime_error);
  // Counting the entries catches a leftover under any temporary name; the one that remains is the
  // blocking folder itself.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries, (void)e;
  EXPECT_EQ(entries, 1);  // the temporary workbook is gone
  EXPECT_TRUE(std::filesystem::is_empty(dir / "hedef.xlsx"));
}

class StockPdf : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so a machine without these tools
  // reports skipped tests instead of failures.
  void SetUp() override {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
      GTEST_SKIP() << "poppler-utils missing";
  }
  // Page 0 stands for the whole document; otherwise the same number as first and last page selects
  // one page. The final "-" sends the text to standard output instead of a file.
  std::string text(const std::filesystem::path& f, int page = 0) {
    QStringList args;
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run_tool("pdftotext", args << QString::fromStdString(f.string()) << "-");
  }
  // The page laid out as lines, for checking table rows cell by cell.
  void expect_rows(const std::filesystem::path& f, const std::vector<const char*>& rows) {
    // -layout keeps the cells of a table row on one text line, which the patterns rely on. A
    // pattern ending in \n also proves that nothing follows the last cell.
    const std::string layout = run_tool("pdftotext", {"-layout", QString::fromStdString(f.string()), "-"});
    for (const char* row : rows)
      EXPECT_TRUE(std::regex_search(layout, std::regex(row))) << row << "\n" << layout;
  }
  // Whether page 1, rendered, holds a pixel of exactly this colour (cell fills are flat).
  bool page_has_colour(const std::filesystem::path& f, QRgb colour) {
    const auto png = f.parent_path() / (f.stem().string() + "_p");
    // With -singlefile, pdftoppm appends ".png" to the given base name without a page number,
    // which is why the image is loaded from that exact path. A low resolution is enough to find a
    // flat fill.
    run_tool("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile",
                          QString::fromStdString(f.string()), QString::fromStdString(png.string())});
    const QImage img(QString::fromStdString(png.string() + ".png"));
    EXPECT_FALSE(img.isNull());
    // A known 32-bit format makes the pixels comparable; the mask below removes the alpha byte, so
    // callers can pass plain 0xRRGGBB values.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x)
        if ((rgb.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
    return false;
  }
  int pages(const std::filesystem::path& f) {
    const std::string info = run_tool("pdfinfo", {QString::fromStdString(f.string())});
    // Skips the six characters of "Pages:"; stoi then passes over the padding and stops at the end
    // of the number.
    return std::stoi(info.substr(info.find("Pages:") + 6));
  }
  TempDir dir_;
};

TEST_F(StockPdf, StockReportListsSummaryItemsAndMovements) {
  const auto out = dir_ / "stok.pdf";
  render_stock_pdf(out, stock_build_report(sample_items(), sample_movements(), kNow));
  expect_in_order(text(out), {"Stok Raporu", "Oluşturulma: 21.12.2026 09:05",
                              "Toplam kalem: 4 | Kritik: 1 | Stok değeri: 13.75 ₺", "Ürünler",
                              "Kod", "Ad", "Miktar", "Birim", "Min", "Birim ₺", "Toplam ₺",
                              "A-1", "Kablo Çağ", "1", "adet", "3", "2.25", "2.25",
                              "b-2", "Zeta", "5", "adet", "2", "1.50", "7.50",
                              "Hareket Geçmişi", "Tarih", "Kod", "Ad", "Tip", "Miktar", "Birim ₺",
                              "Sayfa 1"});
  // Sorted item rows; a card without numbers shows zeros; a price of 0 shows as "—".
  expect_rows(out, {R"(A-1 +Kablo Çağ +1 +adet +3 +2\.25 +2\.25\n)", R"(b-2 +Zeta +5 +adet +2 +1\.50 +7\.50\n)",
                    R"(c-3 +Eşit +4 +adet +4 +1\.00 +4\.00\n)", R"(d-4 +Bozuk +0 +adet +0 +0\.00 +0\.00\n)",
                    R"(A-1 +Kablo Çağ +Giriş +2 +2\.25 +DXF: plan\.dxf)", R"(b-2 +Zeta +Çıkış +1\.5 +10\.00 +kart sonrası)",
                    R"(X-9 +Sayım +0 +—)"});
  // The title must also be in the document's properties, not just printed on the page.
  const std::string info = run_tool("pdfinfo", {QString::fromStdString(out.string())});
  EXPECT_NE(info.find("Stok Raporu"), std::string::npos) << info;
  EXPECT_TRUE(page_has_colour(out, 0xfee2e2));  // the critical card's row
}

TEST_F(StockPdf, EmptySectionsSayNothingIsRecorded) {
  const auto items_only = dir_ / "a.pdf", movements_only = dir_ / "b.pdf";
  render_stock_pdf(items_only, stock_build_report(sample_items(), {}, kNow));
  render_stock_pdf(movements_only, stock_build_report({}, sample_movements(), kNow));
  expect_in_order(text(items_only), {"Ürünler", "Zeta", "Hareket Geçmişi", "Henüz hareket kaydı yok."});
  expect_in_order(text(movements_only), {"Ürünler", "Kayıtlı ürün yok.", "Hareket Geçmişi", "X-9"});
  // The outgoing tint of the movement list is this same colour, so one check covers both cases,
  // although the sample holds an outgoing movement.
  EXPECT_FALSE(page_has_colour(movements_only, 0xfee2e2));  // no critical row, and types are not tinted
}

// Reverse input shows that sorting comes before the cap: cutting first would drop K0001 instead of
// K1001. The codes are padded to four digits so that text order equals number order.
TEST_F(StockPdf, CapsItemsAtOneThousandWithNoteAndRepeatedHeaders) {
  std::vector<Record> items;
  for (int i = 1001; i >= 1; --i) {  // written in reverse: the PDF keeps the sorted order
    char code[16];
    std::snprintf(code, sizeof code, "K%04d", i);
    items.push_back(card(std::to_string(i), code, "Ürün şğ", 1, 0, 1));
  }
  const auto out = dir_ / "uzun.pdf";
  render_stock_pdf(out, stock_build_report(items, {}, kNow));
  const std::string all = text(out);
  EXPECT_NE(all.find("K1000"), std::string::npos);
  EXPECT_EQ(all.find("K1001"), std::string::npos);
  expect_in_order(all, {"K0001", "K0002", "K1000", "⚠ Toplam 1001 üründen ilk 1000 kalemi gösterildi.",
                        "Henüz hareket kaydı yok."});
  const int n = pages(out);
  // Three pages or more guarantee that page 2 and the last but one are both continuation pages of
  // the item table, where the headers have to appear again. The last page is left out because the
  // note and the movement section end there.
  ASSERT_GE(n, 3);
  for (int p : {2, n - 1})
    expect_in_order(text(out, p), {"Kod", "Ad", "Miktar", "Toplam ₺", "Ürün şğ", "Sayfa " + std::to_string(p)});
}

TEST_F(StockPdf, MovementListTotalsLabelsAndProjects) {
  std::vector<Record> movements = sample_movements();
  // A movement without a type is labelled "—". Like the "Sayım" row it counts in the total of 4
  // but in neither direction, leaving one incoming (2 × 2.25 = 4.50) and one outgoing (1.5 × 10 =
  // 15.00).
  movements.push_back(movement("1", "A-1", "", 1, 1, "elle"));
  const auto out = dir_ / "hareket.pdf";
  render_movements_pdf(out, stock_build_report(sample_items(), movements, kNow));
  expect_in_order(text(out),
                  {"Hareket Geçmişi (Gün Sonu)", "Oluşturulma: 21.12.2026 09:05",
                   "Toplam hareket: 4 | Giriş: 1 adet, 2.00 miktar, 4.50 ₺ | Çıkış: 1 adet, 1.50 miktar, 15.00 ₺",
                   "Hareketler", "Tarih", "Kod", "Ad", "Sayfa 1"});
  // Type labels, totals per row and the project read from the reference.
  expect_rows(out, {R"(Tarih +Kod +Ad +Tip +Miktar +Birim ₺ +Toplam ₺ +Proje)",
                    R"(A-1 +Kablo Çağ +Giriş +2 +2\.25 +4\.50 +plan\n)",
                    R"(b-2 +Zeta +Çıkış +1\.5 +10\.00 +15\.00 +kart sonrası\n)",
                    R"(X-9 +Sayım +0 +0\.00 +0\.00\n)", R"(A-1 +Kablo Çağ +— +1 +1\.00 +1\.00 +elle\n)"});
  const std::string info = run_tool("pdfinfo", {QString::fromStdString(out.string())});
  EXPECT_NE(info.find("Hareket Geçmişi"), std::string::npos) << info;
  EXPECT_TRUE(page_has_colour(out, 0xdcfce7));  // incoming "Tip" cell
  EXPECT_TRUE(page_has_colour(out, 0xfee2e2));  // outgoing "Tip" cell
}

TEST_F(StockPdf, MovementListCapsAtTwoThousandRowsButCountsAll) {
  std::vector<Record> movements;
  // Even numbers are incoming and odd ones outgoing, so 0 to 2000 gives 1001 against 1000. The
  // summary must show these full counts although M2000, the 2001st movement, gets no row.
  for (int i = 0; i < 2001; ++i)
    movements.push_back(movement("", "M" + std::to_string(i), i % 2 ? "Çıkış" : "Giriş", 1, 1, ""));
  const auto out = dir_ / "cok.pdf";
  render_movements_pdf(out, stock_build_report({}, movements, kNow));
  const std::string all = text(out);
  expect_in_order(all, {"Toplam hareket: 2001 | Giriş: 1001 adet, 1001.00 miktar, 1001.00 ₺ | Çıkış: 1000 adet",
                        "M0", "M1999", "⚠ Toplam 2001 hareketten ilk 2000 kaydı gösterildi."});
  EXPECT_EQ(all.find("M2000"), std::string::npos);
  expect_in_order(text(out, 2), {"Tarih", "Kod", "Ad", "Sayfa 2"});
  // A separate call starts again at the top of the page, so nothing is asserted about where these
  // headers stand relative to the ones checked above.
  expect_in_order(text(out, 2), {"Tip", "Miktar", "Birim ₺", "Toplam ₺", "Proje"});
}

}  // namespace
