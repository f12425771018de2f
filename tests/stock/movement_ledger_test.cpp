// The movement ledger on real SQLite files in a temporary folder, checked through the store and,
// where the file itself matters, through a connection of the test's own.
#include "cad_engine/stock/movement_ledger.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora::stock;
using velkora::test::TempDir;
using namespace std::chrono_literals;

// A raw connection of the test, standing for a second process or a stray tool.
class RawDb {
 public:
  // Opening a path that doesn't exist creates the database, which some tests use to lay down a
  // file before the store sees it. The check is an EXPECT because gtest's ASSERT macros return
  // from the function and can't be used in a constructor.
  explicit RawDb(const std::filesystem::path& p) {
    EXPECT_EQ(sqlite3_open(p.string().c_str(), &db_), SQLITE_OK);
  }
  ~RawDb() { sqlite3_close(db_); }
  // SQLite's result code; the message goes to `err`.
  int exec(const std::string& sql, std::string* err = nullptr) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (err) *err = msg ? msg : "";
    // SQLite allocates the message, so SQLite has to free it. On success the pointer stays null,
    // which sqlite3_free accepts.
    sqlite3_free(msg);
    return rc;
  }
  // Gives the first column of the first row as text, or an empty string when there is no row or
  // the value is NULL. SQL that doesn't compile leaves the statement null; stepping it then
  // returns an error code and the result is empty too.
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // An unfinished statement would hold its read lock and keep sqlite3_close from closing the
    // connection.
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

Record parse(const char* json) { return velkora::platform::json_parse(json); }

// Copies the elements of a JSON array into the vector that the take-over and repair calls expect.
std::vector<Record> list(const char* json) {
  Record v = parse(json);
  return std::vector<Record>(v.begin(), v.end());
}

class Ledger : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it has to be declared after it. The data folder doesn't exist yet; the
  // store has to create it.
  std::filesystem::path file = dir / "data/stock_movements.sqlite";
};

TEST_F(Ledger, SchemaIsCreatedOnceAndRowsSurviveReopen) {
  {
    // The inner block closes this store before the file is examined, so what the raw connection
    // reads has reached the disk files.
    StockMovementStore s(file);
    EXPECT_EQ(s.append("I1", "Kablo", "IN", 5, 2), 1);
  }
  RawDb raw(file);
  // WAL mode is recorded in the database file, which is why a fresh connection reports it as well.
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
  // Sorting by cid compares the column order too, not just the set of names.
  EXPECT_EQ(raw.scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info("
                       "'stock_movements') ORDER BY cid)"),
            "id,product_id,product_name_snapshot,movement_type,quantity,unit_price_snapshot,"
            "total_price,project_name,note,created_at");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_sm_%'"),
            "4");
  StockMovementStore again(file);  // reopening keeps the rows and adds nothing
  EXPECT_EQ(again.count_filtered(), 1);
  // The id goes on from 2, so the reopened file is the same table and not a fresh one.
  EXPECT_EQ(again.append("I1", "Kablo", "OUT", 1, 2), 2);
}

TEST_F(Ledger, AppendNormalisesTypeAndComputesTotal) {
  StockMovementStore s(file);
  // Types are trimmed and put in capitals, and what isn't IN or OUT is stored as ADJUST. The total
  // is the absolute value of quantity times price, rounded to four decimals: 2 x -0.12345 gives
  // 0.2469, and 0.00001 x 1 gives 0. The quantity itself keeps its sign.
  const struct { const char* type; double qty, price; const char* stored; double total; } cases[] = {
      {"in ", 5, 2, "IN", 10},           {"transfer", 1, 1, "ADJUST", 1},
      {"ADJUST", -3, 2.5, "ADJUST", 7.5}, {"out", 1.0 / 3.0, 3, "OUT", 1.0},
      {"", 2, -0.12345, "ADJUST", 0.2469}, {"Out", 0.00001, 1, "OUT", 0.0},
  };
  for (const auto& c : cases) s.append("I1", "Kablo", c.type, c.qty, c.price, "P", "n");
  const auto rows = s.query_page();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The page runs opposite to the table: with six cases, row 0 belongs to case 5 and row 5 to
    // case 0.
    const auto& c = cases[std::size(cases) - 1 - i];  // newest first
    EXPECT_EQ(rows[i].movement_type, c.stored) << c.type;
    EXPECT_EQ(rows[i].quantity, c.qty) << c.type;
    EXPECT_DOUBLE_EQ(rows[i].total_price, c.total) << c.type;
    // Twenty characters is the length of a UTC stamp in whole seconds, such as
    // 2024-05-03T12:00:00Z.
    EXPECT_EQ(rows[i].created_at.size(), 20u);
    EXPECT_EQ(rows[i].created_at.back(), 'Z');
  }
  EXPECT_GT(rows[0].id, rows[1].id);
  // A value that is not a number is refused with a Turkish text and books nothing.
  try {
    s.append("I1", "Kablo", "IN", std::nan(""), 1);
    // FAIL returns from the test and throws nothing, so the catch below can't swallow it.
    FAIL();
  } catch (const LedgerError& e) {
    EXPECT_NE(std::string(e.what()).find("geçerli birer sayı"), std::string::npos);
  }
  // Still one row per case, so the refused NaN booking left nothing behind.
  EXPECT_EQ(s.count_filtered(), static_cast<std::int64_t>(std::size(cases)));
}

TEST_F(Ledger, PagesAreClampedAndNewestFirst) {
  StockMovementStore s(file);
  for (int i = 0; i < 7; ++i) s.append("I" + std::to_string(i), "x", "IN", i, 1);
  // The seven rows have ids 1 to 7. A limit below 1 counts as 1 and a negative offset as 0. With
  // limit 3 and offset 3 the page holds ids 4, 3 and 2; offset 6 leaves only id 1, and offset 7
  // gives an empty page, not an error.
  const struct { std::int64_t limit, offset; std::size_t n; std::int64_t first_id; } cases[] = {
      {0, 0, 1, 7}, {-5, 0, 1, 7}, {3, 0, 3, 7}, {3, 3, 3, 4}, {3, 6, 1, 1}, {10, -2, 7, 7},
      {100000, 0, 7, 7}, {3, 7, 0, 0},
  };
  for (const auto& c : cases) {
    const auto rows = s.query_page({}, c.limit, c.offset);
    ASSERT_EQ(rows.size(), c.n) << c.limit << "/" << c.offset;
    // front() on an empty vector is undefined, so the case with no rows stops at the size check.
    if (c.n) {
      EXPECT_EQ(rows.front().id, c.first_id);
    }
  }
}

TEST_F(Ledger, FiltersTable) {
  StockMovementStore s(file);
  s.append("K1", "Kablo 3x2.5", "OUT", 1, 1, "Plan A");
  s.append("K2", "KABLO", "IN", 1, 1);
  s.append("S1", "şalter", "IN", 1, 1, "", "Yeni kart (başlangıç miktarı)");
  s.append("S2", "ŞALTER", "ADJUST", 1, 1, "Blok B");
  s.append("P50", "Boru 50mm", "OUT", 1, 1);
  s.append("P", "Boru 5x0", "OUT", 1, 1);
  RawDb raw(file);  // dates of the test's choosing: the guards allow no edit, so add rows
  // The two stamps are one second apart across midnight, which puts the day limits of the date
  // filters to the test. The columns left out take their defaults from the schema.
  raw.exec("INSERT INTO stock_movements (product_id, movement_type, quantity, created_at) VALUES "
           "('D1', 'IN', 1, '2024-03-01T23:59:59Z'), ('D2', 'IN', 1, '2024-03-02T00:00:00Z')");

  // An end date covers its whole day: "2024-03-01" still takes in 23:59:59. A start of 2024-03-02
  // drops only D1 and leaves seven. An unknown type such as "transfer" doesn't filter at all, so
  // all eight rows count. Fields set together must all match: two rows contain "boru" and are OUT.
  const struct { LedgerFilter f; std::int64_t n; } cases[] = {
      {{}, 8},
      {{.product_substr = "KABLO"}, 2},
      {{.product_substr = " ŞALTER "}, 1},  // folded to "şalter"; SQLite lowers ASCII only
      {{.product_substr = "50%"}, 1},       // % and _ stay LIKE wildcards
      {{.product_substr = "5_0"}, 1},
      {{.product_substr = "k1"}, 1},        // the product id is searched too
      {{.project_substr = "yeni kart"}, 1}, // and the note for projects
      {{.project_substr = "plan"}, 1},
      {{.movement_type = "out"}, 3},
      {{.movement_type = "transfer"}, 8},
      {{.date_from = "2024-03-02"}, 7},
      {{.date_to = "2024-03-01"}, 1},
      {{.date_from = "2024-03-01T18:00", .date_to = "2024-03-01"}, 1},
      {{.product_substr = "boru", .movement_type = "OUT"}, 2},
      {{.product_substr = "'; DROP TABLE stock_movements; --"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.count_filtered(c.f), c.n)
        << c.f.product_substr << "|" << c.f.project_substr << "|" << c.f.movement_type << "|"
        << c.f.date_from << "|" << c.f.date_to;
    // The count and the page must agree for each filter, since a caller that pages through the
    // list depends on both.
    EXPECT_EQ(static_cast<std::int64_t>(s.query_page(c.f, 5000).size()), c.n);
  }
  // All rows are still there after the filter with SQL in it, which was searched for as plain
  // text.
  EXPECT_EQ(s.count_filtered(), 8);
}

TEST_F(Ledger, KpisOverTheWindow) {
  StockMovementStore s(file);
  // With no rows the sums must be 0 and the list empty; the start of the window is still filled
  // in.
  const auto empty = s.kpis_last_days(0);
  EXPECT_EQ(empty.in_total_value, 0.0);
  EXPECT_EQ(empty.out_total_value, 0.0);
  EXPECT_TRUE(empty.top_out.empty());
  EXPECT_EQ(empty.since.size(), 20u);
  // The OUT values add up to 3 + 7 + 4 + 3 = 17. The ranking goes by quantity under the stored
  // name: product A appears twice, as "Kablo eski" with 7 and as "Kablo" with 2 + 3 = 5. The
  // ADJUST row counts towards neither sum.
  s.append("A", "Kablo", "IN", 3, 1.005);
  s.append("A", "Kablo", "OUT", 2, 1.5);
  s.append("A", "Kablo eski", "OUT", 7, 1);
  s.append("B", "Priz", "OUT", 4, 1);
  s.append("A", "Kablo", "OUT", 3, 1);
  s.append("C", "Düzeltme", "ADJUST", -50, 1);
  RawDb raw(file);
  // If the window let this row in, it would add 99 to the OUT sum and head the ranking.
  raw.exec("INSERT INTO stock_movements (product_id, product_name_snapshot, movement_type, quantity,"
           " total_price, created_at) VALUES ('Z', 'Eski', 'OUT', 99, 99, '2000-01-01T00:00:00Z')");
  const auto k = s.kpis_last_days(1000);  // counts as 366 days: the year-2000 row stays out
  EXPECT_DOUBLE_EQ(k.in_total_value, 3.02);  // 3.015 rounded to 2 decimals from its binary value
  EXPECT_DOUBLE_EQ(k.out_total_value, 17.0);
  ASSERT_EQ(k.top_out.size(), 3u);
  EXPECT_EQ(k.top_out[0], (std::pair<std::string, double>("Kablo eski", 7)));
  EXPECT_EQ(k.top_out[1], (std::pair<std::string, double>("Kablo", 5)));
  EXPECT_EQ(k.top_out[2], (std::pair<std::string, double>("Priz", 4)));
}

TEST_F(Ledger, CsvExportQuotesOnlyWhereNeeded) {
  StockMovementStore s(file);
  // The project is empty and the note names a drawing, so the export writes "Plan A" as the
  // project, without folder and extension. The total is 5 x 0.00001 = 0.00005, which rounds to
  // 0.0001.
  s.append("I1", "Kablo, 3x2.5", "IN", 5, 0.00001, "", "DXF: C:\\p\\Plan A.dxf");
  // Covers the long number form (1e+16) along with two reasons for quoting: quotation marks in the
  // name and a line break in the project.
  s.append("I2", "Say \"20\"", "OUT", 1e16, 2, "Proje\n2");
  // A note the program writes itself isn't a project name, so this row's last column stays empty.
  s.append("I3", "Priz", "ADJUST", -3, 2.5, "", "Kart güncelleme (miktar düzeltmesi)");
  const auto out = dir / "stok_hareketleri.csv";
  EXPECT_EQ(s.export_csv_filtered(out), 3);
  const std::string text = velkora::test::read_file(out);
  const std::string expected =
      "\xEF\xBB\xBF"
      "id,created_at,product_id,product_name,type,quantity,unit_price,total_price,project\r\n"
      "3,@,I3,Priz,ADJUST,-3.0,2.5,7.5,\r\n"
      "2,@,I2,\"Say \"\"20\"\"\",OUT,1e+16,2.0,2e+16,\"Proje\n2\"\r\n"
      "1,@,I1,\"Kablo, 3x2.5\",IN,5.0,1e-05,0.0001,Plan A\r\n";
  // The stamps are the booking times; put them in place before comparing.
  std::string want;
  // query_page and the export both list the newest row first, so the n-th "@" takes the stamp of
  // the n-th row.
  const auto rows = s.query_page();
  std::size_t r = 0;
  for (char c : expected) {
    if (c == '@') want += rows[r++].created_at;
    else want += c;
  }
  EXPECT_EQ(text, want);
  // Exports over the file written above and returns the number of rows that passed the filter,
  // without the header.
  EXPECT_EQ(s.export_csv_filtered(out, {.movement_type = "OUT"}), 1);
}

TEST_F(Ledger, CsvExportStreamsPagesAndKeepsOldFileOnFailure) {
  StockMovementStore s(file);
  RawDb raw(file);
  // One statement inserts all 4500 rows, which is much quicker than that many bookings. Ids and
  // product numbers run together, so the first and last lines of the file can be predicted.
  raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4500) "
           "INSERT INTO stock_movements (product_id, movement_type, quantity, created_at) "
           "SELECT 'P' || i, 'IN', i, '2024-01-01T00:00:00Z' FROM n");
  const auto out = dir / "all.csv";
  EXPECT_EQ(s.export_csv_filtered(out), 4500);
  const std::string text = velkora::test::read_file(out);
  EXPECT_NE(text.find("\r\n4500,"), std::string::npos);
  // This is the oldest row, so it closes the file. It also shows the defaults: an empty name, and
  // 0.0 for price and total.
  const std::string last = "\r\n1,2024-01-01T00:00:00Z,P1,,IN,1.0,0.0,0.0,\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  // A ledger that fails while the export runs leaves the previous file as it was.
  velkora::test::write_file(out, "eski");
  const auto broken = dir / "broken/stock_movements.sqlite";
  StockMovementStore b(broken);
  b.append("I1", "Kablo", "IN", 1, 1);
  // The -wal and -shm files go as well, so that nothing of the real ledger is left beside the junk
  // written in its place.
  for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(broken.string() + side);
  velkora::test::write_file(broken, std::string(4096, 'z'));
  EXPECT_THROW(b.export_csv_filtered(out), LedgerError);
  EXPECT_EQ(velkora::test::read_file(out), "eski");
  // A folder that does not exist: nothing is written.
  EXPECT_THROW(s.export_csv_filtered(dir / "yok/x.csv"), LedgerError);
  // The failed export must not have created the folder or a partial file.
  EXPECT_FALSE(std::filesystem::exists(dir / "yok/x.csv"));
}

TEST_F(Ledger, NamingPassesRewriteOnlyProjectAndNote) {
  StockMovementStore s(file);
  // The project is empty and the note is neither a drawing reference nor one of the program's own
  // texts, so the pass moves it into the project.
  s.append("I1", "Kablo", "IN", 5, 2, "", "Blok C");
  // Kept so that the fields the pass must not touch can be compared with their values from before.
  const auto before = s.query_page().at(0);
  EXPECT_EQ(s.normalize_project_note_fields(), 1);
  const auto row = s.query_page().at(0);
  EXPECT_EQ(row.project_name, "Blok C");
  EXPECT_EQ(row.note, "");
  EXPECT_EQ(row.id, before.id);
  EXPECT_EQ(row.product_id, before.product_id);
  EXPECT_EQ(row.quantity, before.quantity);
  EXPECT_EQ(row.created_at, before.created_at);
}

TEST_F(Ledger, TakeOverOfTheSettingsList) {
  StockMovementStore s(file);
  // One id is text and the other a number; the movement with item_id 7 must still find "Priz", and
  // its product id is stored as the text "7".
  const auto items = list(R"([{"id": "I1", "name": "Kablo"}, {"id": 7, "name": "Priz"}])");
  // The entries cover the odd forms the list may hold. The one that isn't a record is passed over,
  // which leaves three. Quantity "3" is read as a number, a null price counts as 0, and the blanks
  // around a date are trimmed. "GONE" has no card, so its name falls back to the item code "G",
  // and the type "?" becomes ADJUST.
  const auto movements = list(R"([
    {"date": "2024-05-03", "item_id": "I1", "item_code": "K", "type": "Çıkış", "qty": 2,
     "unit_price": 1.5, "ref": "DXF: C:\\proj\\Plan A.dxf"},
    "not a record",
    {"date": " 2024-05-02 ", "item_id": 7, "item_code": "P", "type": "Giriş", "qty": "3",
     "unit_price": null, "ref": "Blok B"},
    {"date": "", "item_id": "GONE", "item_code": "G", "type": "?", "qty": -1, "unit_price": 2,
     "ref": "dxf:"}
  ])");
  // An empty list takes over nothing and leaves the ledger empty, so the real list can still
  // follow.
  EXPECT_EQ(s.ensure_migrated_from_legacy_json({}, items), 0);
  EXPECT_EQ(s.ensure_migrated_from_legacy_json(movements, items), 3);
  const auto rows = s.query_page();  // newest id first: the list's first entry got the last id
  ASSERT_EQ(rows.size(), 3u);
  // The old list knows only the day, so the stamp is set to noon UTC of that day. The project is
  // the drawing's name from the reference, without folder and extension.
  EXPECT_EQ(rows[0], (StockMovementRow{3, "I1", "Kablo", "OUT", 2, 1.5, 3, "Plan A", "",
                                       "2024-05-03T12:00:00Z"}));
  EXPECT_EQ(rows[1], (StockMovementRow{2, "7", "Priz", "IN", 3, 0, 0, "Blok B", "",
                                       "2024-05-02T12:00:00Z"}));
  EXPECT_EQ(rows[2].product_name_snapshot, "G");
  EXPECT_EQ(rows[2].movement_type, "ADJUST");
  // The quantity is -1 and the price 2; the total is stored without a sign.
  EXPECT_EQ(rows[2].total_price, 2);
  // A reference of "dxf:" with nothing behind it names no drawing, so the project stays empty.
  EXPECT_EQ(rows[2].project_name, "");
  // An entry without a date still gets a complete stamp.
  EXPECT_EQ(rows[2].created_at.size(), 20u);
  // Only ever into an empty ledger.
  EXPECT_EQ(s.ensure_migrated_from_legacy_json(movements, items), 0);
  EXPECT_EQ(s.count_filtered(), 3);
}

// The repair books, by their ids, the movements of the list that have no row: not those booked
// with their id, not those of the take-over, not those without an id, and not twice. A movement
// whose numbers are not numbers stays without a row and keeps no other from its own.
TEST_F(Ledger, MovementsWithoutTheirRowAreBookedByIdOnce) {
  StockMovementStore s(file);
  const auto items = list(R"([{"id": "I1", "name": "Kablo"}])");
  EXPECT_EQ(s.ensure_migrated_from_legacy_json(list(R"([{"date": "2024-01-01", "item_id": "I1", "type": "Giriş",
                                                           "qty": 9, "unit_price": 1, "ref": "", "id": "M1"}])"), items),
            1);
  s.append("I1", "Kablo", "OUT", 2, 1, "Okul", "", "M2");
  s.append("I1", "Kablo", "ADJUST", 1, 1, "", "Kart güncelleme (miktar düzeltmesi)");
  const auto movements = list(R"([
    {"date": "2024-03-01", "item_id": "I1", "item_code": "K", "type": "Çıkış", "qty": 1, "unit_price": 1, "ref": "DXF: Okul.dxf", "id": "M5"},
    {"date": "2024-02-03", "item_id": "I1", "type": "Giriş", "qty": "x", "unit_price": 1, "id": "M4"},
    {"date": "2024-02-02", "item_id": "I9", "item_code": "Z", "type": "Giriş", "qty": 3, "unit_price": 2, "ref": "Depo", "id": "M3"},
    {"date": "2024-02-01", "item_id": "I1", "type": "Çıkış", "qty": 2, "unit_price": 1, "ref": "Okul", "id": "M2"},
    {"date": "2024-01-15", "item_id": "I1", "type": "Giriş", "qty": 7, "unit_price": 1, "ref": "no id"},
    {"date": "2024-01-01", "item_id": "I1", "type": "Giriş", "qty": 9, "unit_price": 1, "ref": "", "id": "M1"}
  ])");
  EXPECT_EQ(s.book_missing_movements(movements, items), 2);
  EXPECT_EQ(s.book_missing_movements(movements, items), 0);
  const auto rows = s.query_page();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (StockMovementRow{5, "I1", "Kablo", "OUT", 1, 1, 1, "Okul", "", "2024-03-01T12:00:00Z"}));
  EXPECT_EQ(rows[1], (StockMovementRow{4, "I9", "Z", "IN", 3, 2, 6, "Depo", "", "2024-02-02T12:00:00Z"}));
  // Reopened, the file still knows which movements have their row.
  StockMovementStore again(file);
  EXPECT_EQ(again.book_missing_movements(movements, items), 0);
  EXPECT_EQ(again.count_filtered(), 5);
}

TEST_F(Ledger, FailedTakeOverLeavesTheLedgerEmpty) {
  StockMovementStore s(file);
  // The bad quantity comes after two good rows (the list is read oldest first): those two were
  // inserted inside the transaction and must be gone again.
  const auto movements = list(R"([
    {"date": "2024-05-03", "item_id": "I3", "type": "Giriş", "qty": "drei", "unit_price": 1},
    {"date": "2024-05-02", "item_id": "I2", "type": "Giriş", "qty": 2, "unit_price": 1},
    {"date": "2024-05-01", "item_id": "I1", "type": "Giriş", "qty": 1, "unit_price": 1}
  ])");
  try {
    s.ensure_migrated_from_legacy_json(movements, {});
    FAIL();
  } catch (const LedgerError& e) {
    EXPECT_NE(std::string(e.what()).find("hiçbir hareket deftere aktarılmadı"), std::string::npos);
  }
  // The ledger has to be empty again, because the take-over works only on an empty one; a leftover
  // row would block the next attempt.
  EXPECT_EQ(s.count_filtered(), 0);
  // Once the list is mended the next start takes it over.
  EXPECT_EQ(s.ensure_migrated_from_legacy_json(std::vector<Record>(movements.begin() + 1, movements.end()), {}), 2);
}

TEST_F(Ledger, NormalisationPass) {
  StockMovementStore s(file);
  // Four rows change. "  Blok C" moves into the project with its blanks, and "DXF:plan.dxf"
  // becomes "plan". An empty "dxf:" is just cleared, and so is the drawing note of project "X",
  // which keeps its name. The program's own notes stay where they are, whatever their case or
  // leading blanks.
  const struct { const char* project; const char* note; const char* want_project; const char* want_note; } cases[] = {
      {"", "  Blok C", "  Blok C", ""},
      {"", "Yeni kart (başlangıç miktarı)", "", "Yeni kart (başlangıç miktarı)"},
      {"", "DXF:plan.dxf", "plan", ""},
      {"", "dxf:", "", ""},
      {"X", "DXF: y.dxf", "X", ""},
      {"  ", " Kart Güncelleme (miktar)", "  ", " Kart Güncelleme (miktar)"},
      {"", "barkod okutma: 1", "", "barkod okutma: 1"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) s.append("I", "n", "IN", 1, 1, c.project, c.note);
  EXPECT_EQ(s.normalize_project_note_fields(), 4);
  auto rows = s.query_page();
  // Puts the rows back into booking order, so that index i means the same row and case.
  std::reverse(rows.begin(), rows.end());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].project_name, cases[i].want_project) << cases[i].note;
    EXPECT_EQ(rows[i].note, cases[i].want_note) << cases[i].note;
  }
  // A second pass finds nothing left to change, so running it again does no harm to rows already
  // put right.
  EXPECT_EQ(s.normalize_project_note_fields(), 0);
}

TEST_F(Ledger, RepairFillsEachRowFromItsOwnEntry) {
  StockMovementStore s(file);
  RawDb raw(file);
  // The rows are written directly because append would stamp them with the present time, while the
  // repair matches on the date. Row 2 differs from the entry's quantity by half a millionth, which
  // still counts as equal.
  raw.exec("INSERT INTO stock_movements (product_id, movement_type, quantity, project_name, note, created_at) VALUES "
           "('I1', 'OUT', 2, '', 'x', '2024-05-03T08:00:00Z'),"   // 1: older twin
           "('I1', 'OUT', 2.0000005, ' ', '', '2024-05-03T09:00:00Z'),"  // 2: younger twin
           "('I1', 'IN', 2, '', '', '2024-05-03T10:00:00Z'),"      // 3: type differs from entries
           "('I2', 'OUT', 1, '', '', '2024-05-04T10:00:00Z'),"     // 4: only a project-less entry
           "('I3', 'ADJUST', -4, '', '', ''),"                     // 5: empty date matches any
           "('I4', 'OUT', 1, 'Kept', 'n', '2024-05-03T10:00:00Z')" // 6: has a project already
  );
  // Each entry serves one row at most: row 1 takes the first, row 2 the second, and "Fazla" is
  // left over. A blank reference fills nothing, and an entry whose quantity isn't a number is
  // ignored. Row 5 holds -4 and matches the entry with 4, because the sign isn't compared.
  const auto movements = list(R"([
    {"date": "2024-05-03", "item_id": "I1", "type": "Çıkış", "qty": 2, "ref": "DXF: new.dxf"},
    {"date": "2024-05-03", "item_id": "I1", "type": "Çıkış", "qty": "2", "ref": "Eski proje"},
    {"date": "2024-05-03", "item_id": "I1", "type": "Çıkış", "qty": 2, "ref": "Fazla"},
    {"date": "2024-05-04", "item_id": "I2", "type": "Çıkış", "qty": 1, "ref": "  "},
    {"date": "2024-05-04", "item_id": "I2", "type": "Çıkış", "qty": "bir", "ref": "Sayı değil"},
    {"date": "2024-06-01", "item_id": "I3", "type": "Düzelt", "qty": 4, "ref": "Sayım"},
    {"date": "2024-05-03", "item_id": "I4", "type": "Çıkış", "qty": 1, "ref": "Başka"}
  ])");
  // Rows 1, 2 and 5 are filled. Row 6 also has a matching entry but keeps the project it already
  // had.
  EXPECT_EQ(s.repair_projects_from_depot_json(movements), 3);
  auto rows = s.query_page();
  std::reverse(rows.begin(), rows.end());
  const char* want[] = {"new", "Eski proje", "", "", "Sayım", "Kept"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].project_name, want[i]) << i;
  // Filling in the project clears that row's note "x", while row 6, which wasn't filled, keeps its
  // "n".
  EXPECT_EQ(rows[0].note, "");
  EXPECT_EQ(rows[5].note, "n");
  EXPECT_EQ(s.repair_projects_from_depot_json({}), 0);
}

TEST_F(Ledger, DamagedFileIsReportedAndLeftAlone) {
  // No store has run yet, so the test has to create the data folder itself before it can place the
  // file.
  std::filesystem::create_directories(file.parent_path());
  // The file must have contents, since SQLite takes an empty file for a new database and would
  // open it without complaint.
  const std::string junk = std::string("Bu bir veritabanı değil.\n") + std::string(5000, 'x');
  velkora::test::write_file(file, junk);
  try {
    StockMovementStore s(file);
    FAIL();
  } catch (const LedgerError& e) {
    // The kind lets a caller tell a damaged file, which may be set aside, from a busy or a foreign
    // one without reading the message.
    EXPECT_EQ(e.kind(), LedgerError::Kind::Damaged);
    const std::string what = e.what();
    EXPECT_NE(what.find("Stok hareket defteri okunamadı; dosya bozuk ya da bir SQLite veritabanı "
                        "değil. Dosyaya dokunulmadı."), std::string::npos) << what;
    EXPECT_NE(what.find(file.string()), std::string::npos);
  }
  // Compared byte for byte: the failed opening must not have written to the file.
  EXPECT_EQ(velkora::test::read_file(file), junk);
  // Once the user agrees the damaged file is set aside as a copy and a new ledger starts.
  const auto copy = set_aside_damaged_ledger(file);
  EXPECT_EQ(velkora::test::read_file(copy), junk);
  EXPECT_NE(copy.filename().string().find("stock_movements.sqlite.bad-"), std::string::npos);
  StockMovementStore fresh(file);
  // Id 1 shows that the new ledger starts from nothing.
  EXPECT_EQ(fresh.append("I1", "Kablo", "IN", 1, 1), 1);
}

TEST_F(Ledger, FilesWithMoreThanTheLedgerAreUsedAndOnlyAWrongTableIsRefused) {
  // Another table beside ours, and our table with a column of its own in another order: both are
  // ledgers the program can book into and read back.
  const struct { const char* name; const char* sql; } usable[] = {
      {"other_table.sqlite", "CREATE TABLE customers (id INTEGER, name TEXT)"},
      {"extra_column.sqlite",
       "CREATE TABLE stock_movements (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at TEXT NOT NULL, "
       "product_id TEXT NOT NULL, product_name_snapshot TEXT NOT NULL DEFAULT '', movement_type TEXT "
       "NOT NULL, quantity REAL NOT NULL, unit_price_snapshot REAL NOT NULL DEFAULT 0, total_price "
       "REAL NOT NULL DEFAULT 0, project_name TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT "
       "'', warehouse TEXT DEFAULT 'A'); CREATE TABLE audit (x)"},
  };
  for (const auto& c : usable) {
    const auto p = dir / c.name;
    { RawDb raw(p); ASSERT_EQ(raw.exec(c.sql), SQLITE_OK); }
    StockMovementStore s(p);
    EXPECT_EQ(s.append("I1", "Kablo", "IN", 2, 3, "Okul"), 1) << c.name;
    // In the second file created_at is the second column, so these fields come out right only if
    // they are read by name and not by position.
    const auto rows = s.query_page();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].product_name_snapshot, "Kablo");
    EXPECT_EQ(rows[0].total_price, 6);
    EXPECT_EQ(rows[0].project_name, "Okul");
  }

  // A table of our name without our columns: refused, and the file stays as it was.
  const auto p = dir / "same_name.sqlite";
  { RawDb raw(p); raw.exec("CREATE TABLE stock_movements (id INTEGER, what TEXT)"); }
  try {
    StockMovementStore s(p);
    FAIL();
  } catch (const LedgerError& e) {
    // The file is a sound database that belongs to something else, so it must not be reported as
    // damaged.
    EXPECT_EQ(e.kind(), LedgerError::Kind::Foreign);
    EXPECT_NE(std::string(e.what()).find("eksik sütunlar: product_id, product_name_snapshot"), std::string::npos)
        << e.what();
  }
  RawDb raw(p);
  // Only the table made above is listed, so no index, trigger or further table was added before
  // the refusal.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master"), "1");
  // "delete" is SQLite's default mode. A switch to WAL would have stayed in the file, so the
  // columns are checked before that switch.
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "delete");
}

TEST_F(Ledger, OverLongSubstringFiltersAreCutNotRefused) {
  StockMovementStore s(file);
  // The "b" at the end makes the name one character longer than the cut, so the match is a true
  // substring and not the whole name.
  const std::string long_name = std::string(1000, 'a') + "b";
  s.append("I1", long_name, "IN", 1, 1, "Okul");
  s.append("I2", "Kablo", "IN", 1, 1, std::string(1000, 'p'));
  // SQLite refuses LIKE patterns past 50 000 bytes; such a filter finds what its first 1000
  // code points find.
  LedgerFilter f;
  // Uncut, this text occurs in no row because of the z's. Cut to 1000 characters only a's are
  // left, and these lie in the first row's name.
  f.product_substr = std::string(1000, 'a') + std::string(60000, 'z');
  EXPECT_EQ(s.count_filtered(f), 1);
  EXPECT_EQ(s.query_page(f).size(), 1u);
  f = {};
  f.project_substr = std::string(70000, 'p');
  EXPECT_EQ(s.count_filtered(f), 1);
  EXPECT_EQ(s.export_csv_filtered(dir / "x.csv", f), 1);
}

TEST_F(Ledger, SecondConnectionHoldingTheWriteLock) {
  // A short busy time-out, so that the refused booking below doesn't hold up the test run.
  StockMovementStore s(file, 200ms);
  s.append("I1", "Kablo", "IN", 1, 1);
  RawDb other(file);
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
  // block nobody.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  // Readers are not blocked in WAL mode; a writer gives up after the busy time-out.
  EXPECT_EQ(s.count_filtered(), 1);
  try {
    s.append("I1", "Kablo", "IN", 1, 1);
    FAIL();
  } catch (const LedgerError& e) {
    EXPECT_EQ(e.kind(), LedgerError::Kind::Busy);
    EXPECT_NE(std::string(e.what()).find("Stok hareket defteri meşgul"), std::string::npos);
  }
  // Nothing was changed in this transaction; the COMMIT only gives the lock back.
  other.exec("COMMIT");
  // The booking that was refused as busy must not turn up later.
  EXPECT_EQ(s.count_filtered(), 1);

  // With a longer time-out the booking waits for the other writer and then goes through.
  StockMovementStore patient(file, 10s);
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  // Gives up the lock after 150 ms, far inside the 10 seconds the other store is ready to wait.
  // The main thread leaves this connection alone until the join.
  std::thread release([&] {
    std::this_thread::sleep_for(150ms);
    other.exec("COMMIT");
  });
  // The id is 2, so the attempt that was refused earlier used none up.
  EXPECT_EQ(patient.append("I1", "Kablo", "OUT", 1, 1), 2);
  // Destroying a thread that hasn't been joined ends the program, and the lambda refers to the raw
  // connection, which must outlive it.
  release.join();
}

TEST(LedgerPath, DataFolderFromEnvironment) {
  TempDir dir;
  // Holds the caller's setting, or nothing if there was none, so the end of the test can put back
  // either state.
  const auto saved = velkora::platform::env_get("QIRANA_DATA_DIR");
  // Blanks around the folder name are trimmed off.
  velkora::platform::env_set("QIRANA_DATA_DIR", "  " + (dir / "d").string() + "  ");
  EXPECT_EQ(stock_movements_db_path(), dir / "d/stock_movements.sqlite");
  // A value of blanks alone counts as not set, and the path falls back to the default folder.
  velkora::platform::env_set("QIRANA_DATA_DIR", " ");
  EXPECT_EQ(stock_movements_db_path().parent_path().filename(), ".qirana");
  // A relative folder is taken against the current folder when the store is made, and the store
  // keeps using that file when the current folder changes later.
  {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "run1");
    std::filesystem::create_directories(dir / "run2");
    std::filesystem::current_path(dir / "run1");
    velkora::platform::env_set("QIRANA_DATA_DIR", "veri");
    EXPECT_EQ(stock_movements_db_path(), dir / "run1/veri/stock_movements.sqlite");
    // Made without a path, so it takes the one the environment gives at this moment.
    StockMovementStore rel;
    // Changing the folder between making the store and its first booking would send the file to
    // run2 if the path were still relative.
    std::filesystem::current_path(dir / "run2");
    rel.append("I1", "Kablo", "IN", 1, 1);
    EXPECT_EQ(rel.db_path(), dir / "run1/veri/stock_movements.sqlite");
    EXPECT_EQ(rel.count_filtered(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "run2/veri"));
    // Has to happen before the temporary folder is deleted, as the process would otherwise be left
    // in a folder that no longer exists.
    std::filesystem::current_path(cwd);
  }
  velkora::platform::env_set("QIRANA_DATA_DIR", (dir / "d").string());
  StockMovementStore& a = get_stock_movement_store();
  // Both calls must return the same object, since the process shares a single store.
  EXPECT_EQ(&a, &get_stock_movement_store());
  // The path is fixed when the store is made: only the process's first call here sees this one.
  static bool first_in_process = true;
  if (first_in_process) {
    EXPECT_EQ(a.db_path(), dir / "d/stock_movements.sqlite");
    EXPECT_TRUE(std::filesystem::exists(a.db_path()));
  }
  // The flag is static and outlives the test, so a repeated run in the same process skips the path
  // check: the shared store still points into the first run's folder.
  first_in_process = false;
  // Tests that run later in this process see the same environment, so the old value is put back,
  // or the variable removed if there was none.
  if (saved) velkora::platform::env_set("QIRANA_DATA_DIR", *saved);
  else velkora::platform::env_unset("QIRANA_DATA_DIR");
}

}  // namespace
