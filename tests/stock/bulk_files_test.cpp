// The bulk export files byte for byte and through independent readers (Python's csv and json,
// openpyxl, LibreOffice), their round trip into the same stock, and the reading rules of each
// import format.
#include "cad_engine/stock/bulk_files.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "cad_engine/stock/stock_bulk.h"
#include "cad_engine/stock/stock_store.h"
#include "platform/json_text.h"
#include "platform/python_oracle.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora::stock;
using velkora::platform::json_dump;
using velkora::platform::json_parse;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;
namespace fs = std::filesystem;

// Lets cards and expected results be written as JSON literals, so the checks below compare whole
// records and not single fields.
Record J(const char* text) { return json_parse(text); }

// Cards whose texts test the file forms: separators, quotes, line breaks, non-ASCII, a text
// that a spreadsheet would take for a formula, numbers that are long, small or whole.
std::vector<Record> tricky_cards() {
  // The second card needs the `j` delimiter because its code ends in a parenthesis followed by a
  // quote, which would close a plain raw literal early.
  return {J(R"({"id": "I20240101120000000001", "code": "KBL-01", "barcode": "8690000000017", "name": "Kablo, NYM 3x2,5",
               "unit": "m", "price": 12.5, "min": 100, "qty": 1250.75})"),
          J(R"j({"id": "I2", "code": "=SUM(A1:A9)", "barcode": "", "name": "Priz \"Schuko\"\nbeyaz", "unit": "adet",
               "price": 0.1, "min": 0, "qty": 3.0})j"),
          J(R"({"id": "u-3", "code": "Çağ-ışık", "barcode": "0012", "name": "Ölçü; Şalter", "unit": "paket",
               "price": 1e16, "min": 2147483647, "qty": 0.000123})"),
          // Apostrophes, which a CSV reader may take for quotes, and texts that look like the
          // workbook format's own escapes.
          J(R"({"id": "I4", "code": "'A1'", "barcode": "'", "name": "Anahtar '16", "unit": "adet",
               "price": 7.25, "min": 1, "qty": 2.0})"),
          J(R"({"id": "I5", "code": "'B2'", "barcode": "", "name": "'Duy' 'E27'", "unit": "adet",
               "price": 1.0, "min": 0, "qty": 9.0})"),
          J(R"({"id": "I6", "code": "K_x0041_", "barcode": "_X004a_", "name": "Satır_x000D_sonu _x12_",
               "unit": "kutu_x005F_", "price": 2.0, "min": 0, "qty": 1.0})")};
}

// A stock whose only quote characters are apostrophes: nothing in its CSV file is enclosed in
// double quotes unless the writer puts them there.
std::vector<Record> apostrophe_cards() {
  // The writer has to enclose fields such as 'A1' in double quotes. Left bare, they could lead the
  // reader's dialect detection to take the apostrophe for the quote character and strip it from
  // the codes.
  return {J(R"({"id": "A1", "code": "'A1'", "barcode": "", "name": "Anahtar '16", "unit": "adet", "price": 3.5,
               "min": 0, "qty": 4.0})"),
          J(R"({"id": "A2", "code": "'A2'", "barcode": "'x'", "name": "'Duy' E27", "unit": "adet", "price": 12.0,
               "min": 2, "qty": 1.0})"),
          J(R"({"id": "A3", "code": "B'3", "barcode": "", "name": "Priz", "unit": "adet", "price": 99.0, "min": 0,
               "qty": 5.0})")};
}

// Gives each test its own folder, which holds the ledger, the settings file and the exported
// files, so no test sees another's stock.
class Files : public ::testing::Test {
 protected:
  // Must stay above `ledger`: members are built in this order and destroyed in reverse, so the
  // folder exists before the database is opened in it and outlives it.
  TempDir dir;
  StockMovementStore ledger{dir / "stock_movements.sqlite"};

  // Builds a store that holds exactly `items`. The ledger callback captures `this`, so the store
  // must not outlive the fixture. Every call uses the same settings file within one test.
  std::unique_ptr<StockStore> store(const std::vector<Record>& items) {
    auto s = std::make_unique<QSettings>(QString::fromStdString((dir / "Marlune.ini").string()), QSettings::IniFormat);
    // Has to come before any value is read or written, since the codec decides how non-ASCII text
    // in the file is decoded and encoded.
    s->setIniCodec("UTF-8");
    auto st = std::make_unique<StockStore>(std::move(s));
    st->set_ledger([this]() -> StockMovementStore& { return ledger; });
    // Set directly and last, so the cards are in place exactly as given, without passing through
    // an import or an edit that could change them.
    st->_stock_items = items;
    return st;
  }
};

TEST_F(Files, CsvAndJsonExportsHaveTheirExactForm) {
  const std::vector<Record> rec = bulk_export_items(*store({tricky_cards()[0], tricky_cards()[1]}));
  // Records end in CR LF, while the line break inside the second name stays a bare LF within its
  // quotes. The quantity 3.0 keeps its fraction and the minimum 0 stays whole, so the number types
  // survive in the text.
  EXPECT_EQ(bulk_csv_text(rec),
            "\xEF\xBB\xBF" "ID,Kod,Barkod,Ad,Birim,Birim Fiyat,Min Stok,Miktar\r\n"
            "I20240101120000000001,KBL-01,8690000000017,\"Kablo, NYM 3x2,5\",m,12.5,100,1250.75\r\n"
            "I2,=SUM(A1:A9),,\"Priz \"\"Schuko\"\"\nbeyaz\",adet,0.1,0,3.0\r\n");
  // The keys keep the card's order, the indent is two spaces and no line end follows the closing
  // bracket.
  EXPECT_EQ(bulk_json_text({rec[1]}), R"j([
  {
    "id": "I2",
    "code": "=SUM(A1:A9)",
    "barcode": "",
    "name": "Priz \"Schuko\"\nbeyaz",
    "unit": "adet",
    "price": 0.1,
    "min": 0,
    "qty": 3.0
  }
])j");
  EXPECT_EQ(bulk_json_text({}), "[]");
}

TEST_F(Files, EveryFormatRoundTripsIntoTheSameStock) {
  const struct {
    const char* name;
    void (*write)(const fs::path&, const std::vector<Record>&, const BulkProgress&);
    std::vector<Record> (*read)(const fs::path&);
  } formats[] = {{"depo_export.xlsx", write_bulk_xlsx, read_bulk_xlsx},
                 {"depo_export.csv", write_bulk_csv, read_bulk_csv},
                 {"depo_export.json", write_bulk_json, read_bulk_json}};
  // Three formats times two stocks give six round trips, each into a freshly built store.
  for (const auto& f : formats)
  for (const auto& cards : {tricky_cards(), apostrophe_cards()}) {
    auto st = store(cards);
    const std::vector<Record> before = st->_stock_items;
    // A function pointer carries no default argument, so the progress callback that direct calls
    // leave out is passed here as an empty one.
    f.write(dir / f.name, bulk_export_items(*st), {});
    const std::vector<Record> rows = f.read(dir / f.name);
    ASSERT_EQ(rows.size(), before.size()) << f.name;

    const BulkImportResult upd = bulk_import_items(*st, rows, MergeStrategy::merge_update);
    EXPECT_EQ(upd.updated, static_cast<std::int64_t>(before.size())) << f.name;
    // The counters are summed because one check then covers all three: every row has to find its
    // existing card, none may be added, skipped or refused.
    EXPECT_EQ(upd.added + upd.skipped + upd.errors, 0) << f.name;
    EXPECT_EQ(st->_stock_items, before) << f.name;  // every field of every card as it was
    // Runs on the stock the update has just left equal to `before`, so every row meets a card that
    // is already there and must be skipped.
    const BulkImportResult skip = bulk_import_items(*st, rows, MergeStrategy::merge_skip);
    EXPECT_EQ(skip.skipped, static_cast<std::int64_t>(before.size())) << f.name;
  }
}

TEST_F(Files, IndependentReadersSeeTheExportsAsWritten) {
  const std::vector<Record> rec = bulk_export_items(*store(tricky_cards()));
  write_bulk_xlsx(dir / "d.xlsx", rec);
  write_bulk_csv(dir / "d.csv", rec);
  write_bulk_json(dir / "d.json", rec);
  // The script gets the folder on standard input. It opens the CSV as utf-8-sig to drop the
  // byte-order mark and with newline="" so that the csv module itself sees the line break inside a
  // quoted name. Each workbook cell comes back as a pair of value and type, which tells text from
  // numbers and formulas.
  const auto py = velkora::test::run_python(R"(
import csv, json, sys, openpyxl
d = sys.stdin.read().strip()
wb = openpyxl.load_workbook(d + "/d.xlsx")
ws = wb.active
cells = [[[c.value, c.data_type] for c in row] for row in ws.iter_rows()]
with open(d + "/d.csv", encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f))
with open(d + "/d.json", encoding="utf-8") as f:
    js = json.load(f)
json.dump({"sheets": wb.sheetnames, "cells": cells, "csv": rows, "json": js}, sys.stdout, ensure_ascii=False)
)", dir.path().string());
  if (!py) GTEST_SKIP() << "python3 with openpyxl is not available";
  const Record out = json_parse(*py);
  EXPECT_EQ(out["sheets"], J(R"(["Depo"])"));
  const Record& cells = out["cells"];
  // One header row and six cards, so `cells[n]` is the nth card counted from one; the rows of
  // `csv` are numbered the same way.
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], J(R"([["ID","s"],["Kod","s"],["Barkod","s"],["Ad","s"],["Birim","s"],["Birim Fiyat","s"],
                           ["Min Stok","s"],["Miktar","s"]])"));
  EXPECT_EQ(cells[2][1], J(R"j(["=SUM(A1:A9)", "s"])j")) << "a text is never a formula";
  EXPECT_EQ(cells[1][5], J(R"([12.5, "n"])"));
  EXPECT_EQ(cells[3][6], J(R"([2147483647, "n"])"));
  // Stored as text, because as a number the barcode would lose its leading zeros and come back as
  // 12.
  EXPECT_EQ(cells[3][2], J(R"(["0012", "s"])"));
  EXPECT_EQ(out["csv"][2][3], "Priz \"Schuko\"\nbeyaz");
  // The price 1e16 is written in the exponent form that Python uses for the same number.
  EXPECT_EQ(out["csv"][3][5], "1e+16");
  EXPECT_EQ(out["csv"][4][1], "'A1'");
  EXPECT_EQ(out["csv"][4][3], "Anahtar '16");
  // The workbook's texts read back literally, escapes and all.
  EXPECT_EQ(cells[6][1], J(R"(["K_x0041_", "s"])"));
  EXPECT_EQ(cells[6][2], J(R"(["_X004a_", "s"])"));
  // Read as an escape, _x000D_ would turn into a carriage return; _x12_ has too few digits to be
  // one. Both must come back as plain characters.
  EXPECT_EQ(cells[6][3], J(R"(["Satır_x000D_sonu _x12_", "s"])"));
  // (The unit "kutu_x005F_" is left to the own reader: openpyxl drops every "x005F_" it meets.)
  EXPECT_EQ(out["json"], Record(rec));
}

TEST_F(Files, AnExcelExportThatFailsNamesTheCard) {
  // A name above the cell limit of 32767 characters: the file cannot be written, the old one
  // stays, and the message says which card to shorten.
  std::vector<Record> cards = tricky_cards();
  cards.push_back(J(R"({"id": "I9", "code": "UZUN-1", "name": "", "unit": "adet", "price": 1.0, "min": 0, "qty": 1.0})"));
  // The name has 9 + 40000 = 40009 characters, well above the limit.
  cards.back()["name"] = "Açıklama " + std::string(40000, 'x');
  write_file(dir / "d.xlsx", "old");
  try {
    write_bulk_xlsx(dir / "d.xlsx", bulk_export_items(*store(cards)));
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    // The message quotes the first 80 characters of the name and then an ellipsis: "Açıklama " is
    // 9 characters, which leaves 71 of the x's. The cut counts characters, not bytes, as ç and ı
    // take two bytes each in UTF-8.
    EXPECT_EQ(what.rfind("Kart yazılamadı (Kod: «UZUN-1», Ad: «Açıklama " + std::string(71, 'x') + "…»): ", 0), 0u)
        << what.substr(0, 200);
    EXPECT_NE(what.find("32767"), std::string::npos) << what.substr(0, 300);
  }
  EXPECT_EQ(read_file(dir / "d.xlsx"), "old");
}

TEST_F(Files, AWorkbookSavedByLibreOfficeReadsLikeOurs) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // The sheet LibreOffice makes of a semicolon CSV: shared strings, numbers, its own styles.
  write_file(dir / "lo.csv", "Kod;Ad;Miktar;Birim Fiyat\nKBL-01;Kablo Çağ;12.5;3\nP-1;Priz;2;0.25\n");
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  // A profile inside the test folder keeps the run apart from the user's own settings and from an
  // instance that is already open. In the filter options 59 and 34 are the character codes of the
  // semicolon and the double quote, 76 selects UTF-8 and 1 is the first line to read.
  p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + QString::fromStdString((dir / "profile").string()),
                    QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1"),
                    QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                    QString::fromStdString(dir.path().string()), QStringLiteral("lo.csv")});
  // Allows three minutes, as the first start with an empty profile has to create it.
  ASSERT_TRUE(p.waitForFinished(180000));
  ASSERT_TRUE(fs::exists(dir / "lo.xlsx")) << p.readAllStandardError().toStdString();
  const std::vector<Record> rows = read_bulk_xlsx(dir / "lo.xlsx");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], J(R"({"Kod": "KBL-01", "Ad": "Kablo Çağ", "Miktar": 12.5, "Birim Fiyat": 3})"));
  EXPECT_EQ(rows[1], J(R"({"Kod": "P-1", "Ad": "Priz", "Miktar": 2, "Birim Fiyat": 0.25})"));
}

TEST(BulkRead, CsvRows) {
  const struct {
    std::string text;
    const char* rows;
  } cases[] = {
      {"\xEF\xBB\xBFKod;Ad;Miktar\r\nK1;Kablo;12,5\r\n", R"([{"Kod": "K1", "Ad": "Kablo", "Miktar": "12,5"}])"},
      {"Kod,Ad\n\nK1\n,\nK2,B,extra\n", R"([{"Kod": "K1"}, {"Kod": "", "Ad": ""}, {"Kod": "K2", "Ad": "B"}])"},
      {"Kod\tAd\tAd\nK1\tbir\tiki\n", R"([{"Kod": "K1", "Ad": "iki"}])"},
      {"Kod;Ad;Miktar\r\n", "[]"},
      {"", "[]"},
  };
  // The cases fix how uneven rows are read: a short row lacks the missing keys, a row of
  // delimiters only has them with empty texts, and fields beyond the header are dropped. Numbers
  // stay text, so "12,5" keeps its comma here.
  for (const auto& c : cases) EXPECT_EQ(Record(bulk_rows_from_csv(c.text)), J(c.rows)) << c.text;

  try {
    // The literals are split because a hex escape takes every hex digit that follows, and both "A"
    // and "a" are hex digits.
    bulk_rows_from_csv("\xEF\xBB\xBF" "Ad\n\xC7" "a\xF0\n");  // "Çağ" as Windows-1254 writes it
    ADD_FAILURE() << "accepted";
  } catch (const BulkFileError& e) {
    EXPECT_EQ(e.kind(), BulkFileError::Kind::not_utf8);
    // The position is a byte offset from zero that includes the byte-order mark: three bytes for
    // the mark, "Ad" at 3 and 4, the line end at 5, the bad byte at 6.
    EXPECT_NE(std::string(e.what()).find("konum 6 (0xC7"), std::string::npos) << e.what();
  }
}

TEST(BulkRead, JsonShapes) {
  const struct {
    const char* text;
    const char* rows;  // null: refused with `kind`
    // Not looked at when `rows` is set, so the accepted cases leave it as {}.
    BulkFileError::Kind kind;
  } cases[] = {
      {R"([{"Kod": "A"}, "text", 5])", R"([{"Kod": "A"}, "text", 5])", {}},
      {R"({"items": [{"Kod": "A"}], "other": 1})", R"([{"Kod": "A"}])", {}},
      {R"({"urunler": []})", nullptr, BulkFileError::Kind::not_rows},
      {R"("text")", nullptr, BulkFileError::Kind::not_rows},
      {R"({"items": {"Kod": "A"}})", nullptr, BulkFileError::Kind::items_not_a_list},
      {"\xEF\xBB\xBF[]", nullptr, BulkFileError::Kind::invalid_json},
      {"[{\"Kod\": \"A\"},]", nullptr, BulkFileError::Kind::invalid_json},
      {"[\"\xFF\"]", nullptr, BulkFileError::Kind::not_utf8},
  };
  // Elements that are not objects pass through unchanged at this stage. Unlike the CSV reader, the
  // JSON reader refuses a leading byte-order mark.
  for (const auto& c : cases) {
    if (c.rows) {
      EXPECT_EQ(Record(bulk_rows_from_json(c.text)), J(c.rows)) << c.text;
      continue;
    }
    try {
      bulk_rows_from_json(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const BulkFileError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.text;
    }
  }
}

TEST(BulkRead, SheetRows) {
  using Cell = velkora::platform::XlsxCell;
  // Cells carry their own column number, so a row may leave gaps, as the rows below do.
  auto text = [](std::uint32_t col, const char* t) {
    Cell c;
    c.column = col;
    c.text = t;
    return c;
  };
  auto number = [](std::uint32_t col, double v, bool integral) {
    Cell c;
    c.column = col;
    c.kind = Cell::Kind::number;
    c.number = v;
    c.integral = integral;
    return c;
  };
  Cell date = text(3, "2024-01-05 00:00:00");
  date.kind = Cell::Kind::date;
  Cell yes = number(2, 1, false);
  yes.kind = Cell::Kind::boolean;
  velkora::platform::XlsxSheet s;
  // The header has no cell in column 2, and "Ad" stands in columns 3 and 4. The name in column 0
  // is trimmed, and the whole number 2024 becomes the key "2024" without a fraction.
  s.rows = {{0, {text(0, " Kod "), number(1, 2024, true), text(3, "Ad"), text(4, "Ad")}},
            {1, {text(0, "K1"), number(1, 7.5, false), yes, date, text(4, "ikinci")}},
            {2, {text(0, "   "), text(5, "")}},    // blank: no record
            {4, {text(1, "3")}},                    // short row; "A" missing
            {5, {text(9, "beyond the header")}}};   // nothing under a name
  // In the first record column 4 overrides the date in column 3. A row's last cell sets its reach:
  // the one ending at column 1 gets two keys, the one with a cell in column 9 gets every header
  // name, all null.
  EXPECT_EQ(Record(bulk_rows_from_sheet(s)), J(R"([
      {"Kod": "K1", "2024": 7.5, "": true, "Ad": "ikinci"},
      {"Kod": null, "2024": "3"},
      {"Kod": null, "2024": null, "": null, "Ad": null}])"));
}

TEST(BulkRead, RepeatedAndIgnoredColumnsGiveTheSameCardsEitherWay) {
  // A repeated name takes its last column within the row's reach; the columns no card field
  // reads may be left out of the records without changing any card.
  const std::string csv = "Kod;Ad;Not;Ad;Miktar;Not\nK1;bir;x;iki;3;y\nK2;yalnız\nK3;a;b;;4\n";
  const auto csv_rows = bulk_csv_rows(csv);
  // K3 reaches column 4, so its empty second "Ad" replaces "a", but the second "Not" in column 5
  // lies beyond it and "b" stays. K2 stops at column 1 and keeps its first "Ad".
  EXPECT_EQ(Record(all_records(*csv_rows)), J(R"([
      {"Kod": "K1", "Ad": "iki", "Not": "y", "Miktar": "3"},
      {"Kod": "K2", "Ad": "yalnız"},
      {"Kod": "K3", "Ad": "", "Not": "b", "Miktar": "4"}])"));

  using Cell = velkora::platform::XlsxCell;
  auto text = [](std::uint32_t col, std::string t) {
    Cell c;
    c.column = col;
    c.text = std::move(t);
    return c;
  };
  velkora::platform::XlsxSheet s;
  // 2,000 named columns, "Ad" twice, rows that reach the last one.
  std::vector<Cell> header;
  for (std::uint32_t c = 0; c < 2000; ++c) header.push_back(text(c, c == 0 ? "Kod" : c == 1 || c == 1500 ? "Ad" : "S" + std::to_string(c)));
  s.rows.push_back({0, header});
  s.rows.push_back({1, {text(0, "K1"), text(1, "bir"), text(1500, "iki"), text(1999, "son")}});
  s.rows.push_back({2, {text(0, "K2"), text(1, "yalnız"), text(1999, "son")}});  // the later "Ad" is empty
  s.rows.push_back({3, {text(0, "K3"), text(1, "kısa")}});                       // short of the later "Ad"
  const auto sheet_rows = bulk_sheet_rows(s);
  const std::vector<Record> full = all_records(*sheet_rows);
  ASSERT_EQ(full.size(), 3u);
  // 2,000 columns with one repeated name leave 1,999 keys.
  EXPECT_EQ(full[0].size(), 1999u);
  EXPECT_EQ(full[0]["Ad"], "iki");
  // The row reaches column 1999, so the missing cell at column 1500 counts as empty and replaces
  // "yalnız" with null.
  EXPECT_EQ(full[1]["Ad"], Record());
  EXPECT_EQ(full[2], J(R"({"Kod": "K3", "Ad": "kısa"})"));

  // The casts give both readers' results one pointer type, which the braced list needs.
  for (const BulkRows* rows : {static_cast<const BulkRows*>(csv_rows.get()), static_cast<const BulkRows*>(sheet_rows.get())}) {
    std::vector<Record> from_full, from_card_fields;
    rows->each([&](Record&& r) { from_full.push_back(*normalize_bulk_record(r)); }, false);
    // With `true` the reader may leave out columns that no card field uses; after normalizing, the
    // cards must match those from the full records in both content and order.
    rows->each([&](Record&& r) { from_card_fields.push_back(*normalize_bulk_record(r)); }, true);
    EXPECT_EQ(from_card_fields, from_full);
  }
}

TEST(BulkRead, TextFilesAboveTheLimitAreRefusedBeforeReading) {
  TempDir dir;
  const fs::path big = dir / "big.csv";
  write_file(big, "Kod\n");
  // One byte above the limit, the smallest size that must be refused.
  fs::resize_file(big, kBulkTextFileMaxBytes + 1);  // sparse: costs no disk
  for (auto read : {read_bulk_csv, read_bulk_json}) {
    try {
      read(big);
      ADD_FAILURE() << "accepted";
    } catch (const BulkFileError& e) {
      EXPECT_EQ(e.kind(), BulkFileError::Kind::unreadable);
      EXPECT_NE(std::string(e.what()).find("çok büyük"), std::string::npos) << e.what();
    }
  }
  // A missing file is reported with the same exception type, so callers need only one handler.
  EXPECT_THROW(read_bulk_csv(dir / "missing.csv"), BulkFileError);
}

}  // namespace
