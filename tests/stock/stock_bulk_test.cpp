// Normalising foreign rows into cards, the three merge strategies with their id rules, the
// backup that "replace_all" leaves, and the export records.
#include "cad_engine/stock/stock_bulk.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <limits>
#include <set>

#include "cad_engine/stock/bulk_files.h"
#include "cad_engine/stock/stock_store.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora::stock;
using velkora::platform::json_parse;
using velkora::test::TempDir;

Record J(const char* text) { return json_parse(text); }

// Only what the tests vary is a parameter. The eight fields are the same ones a normalised import
// row has, so cards from here and from a file can be mixed in one list.
Record card(const std::string& id, const std::string& code, const std::string& name, double qty) {
  return Record{{"id", id}, {"code", code}, {"barcode", ""}, {"name", name},
                {"unit", "adet"}, {"price", 1.5}, {"min", 0}, {"qty", qty}};
}

// The stores made here hold lambdas that capture this fixture, so none may outlive it. The folder
// is declared before the ledger because members are built in that order and destroyed in reverse:
// the folder is there before the database opens and outlasts it.
class Bulk : public ::testing::Test {
 protected:
  TempDir dir;
  StockMovementStore ledger{dir / "stock_movements.sqlite"};
  bool tour = false;
  int changes = 0;

  // Calls with the same name open the same settings file, so a test that makes several stores sets
  // the lists itself before it checks anything.
  std::unique_ptr<StockStore> make(const std::string& ini_name = "Marlune.ini") {
    auto s = std::make_unique<QSettings>(QString::fromStdString((dir / ini_name).string()), QSettings::IniFormat);
    // Without a codec Qt 5 writes non-ASCII characters to INI files as escape sequences. Whoever
    // opens the file again has to set the same codec before reading.
    s->setIniCodec("UTF-8");
    auto st = std::make_unique<StockStore>(std::move(s));
    st->set_ledger([this]() -> StockMovementStore& { return ledger; });
    // The hook reads the flag when it is called, so a test can start a tour on a store that
    // already exists.
    st->set_tour_hooks({[this] { return tour; }, {}});
    st->on_stock_changed([this] { ++changes; });
    return st;
  }

  // A set drops repeats, so a result smaller than the card list means that two cards share an id.
  static std::set<std::string> ids(const StockStore& st) {
    std::set<std::string> out;
    for (const auto& c : st._stock_items) out.insert(field_text(c, "id"));
    return out;
  }
};

// Number texts may have a decimal comma, blanks as thousands separators and a currency sign: "1
// 250 ₺" is 1250. Dot and comma together ("1.234,50") are unreadable and give 0. Thresholds round
// half to even, so "2.5" becomes 2 and "3.5" becomes 4. A missing code is filled from the name and
// a missing name from the code.
TEST(BulkNormalize, FieldsNamesAndConversions) {
  const struct {
    const char* row;
    const char* card;  // null: rejected
  } cases[] = {
      {R"({"Kod": "K1", "Ad": "Kablo", "Birim Fiyat": "12,5", "Min Stok": "2.5", "Miktar": "1 250 ₺"})",
       R"({"id": "", "code": "K1", "barcode": "", "name": "Kablo", "unit": "adet", "price": 12.5, "min": 2, "qty": 1250.0})"},
      {R"({"code": "K2", "price": "1.234,50", "min": "3.5", "qty": "1 250,75"})",
       R"({"id": "", "code": "K2", "barcode": "", "name": "K2", "unit": "adet", "price": 0.0, "min": 4, "qty": 1250.75})"},
      // Unreadable numbers, not finite ones included, are 0; huge thresholds are clamped.
      {R"({"ad": "X", "fiyat": "nan", "min": "1e300", "miktar": "inf"})",
       R"({"id": "", "code": "X", "barcode": "", "name": "X", "unit": "adet", "price": 0.0, "min": 2147483647, "qty": 0.0})"},
      {R"({"Name": "Y", "Fiyat": "1e999", "min_qty": -1e300, "qty": NaN, "unit": " kg "})",
       R"({"id": "", "code": "Y", "barcode": "", "name": "Y", "unit": "kg", "price": 0.0, "min": -2147483648, "qty": 0.0})"},
      // Non-texts as their plain text; numbers and booleans as numbers; blanks trimmed.
      {R"({"Kod": 123, "Ad": 12.0, "ID": 7, "Barkod": " 869 ", "Birim": "", "Birim ₺": 2, "Min": true, "Miktar": false})",
       R"({"id": "7", "code": "123", "barcode": "869", "name": "12.0", "unit": "adet", "price": 2.0, "min": 1, "qty": 0.0})"},
      // The first name present and not null wins, even when empty.
      {R"({"name": "", "Ad": "ignored", "code": "C", "kod": "also ignored", "price": null, "fiyat": "3"})",
       R"({"id": "", "code": "C", "barcode": "", "name": "C", "unit": "adet", "price": 3.0, "min": 0, "qty": 0.0})"},
      {R"({"name": null, "AD": "upper only: not a name", "Ad": "Z"})",
       R"({"id": "", "code": "Z", "barcode": "", "name": "Z", "unit": "adet", "price": 0.0, "min": 0, "qty": 0.0})"},
      {R"({"Kod": "  ", "Ad": "\t"})", nullptr},
      {R"({"Miktar": 5})", nullptr},
      {R"("K-1")", nullptr},
      {R"([1, 2])", nullptr},
  };
  for (const auto& c : cases) {
    // An empty result means the row is no object, or has neither a code nor a name once blanks are
    // trimmed.
    const std::optional<Record> got = normalize_bulk_record(J(c.row));
    if (!c.card) {
      EXPECT_FALSE(got.has_value()) << c.row;
      continue;
    }
    // Stops the test here, because the comparison below dereferences the optional.
    ASSERT_TRUE(got.has_value()) << c.row;
    // Compared as text: key order and the kinds of numbers (12.0 against 12) count.
    EXPECT_EQ(velkora::platform::json_dump(*got, -1), velkora::platform::json_dump(J(c.card), -1)) << c.row;
  }
}

// Codes match regardless of case and outer blanks, and a row can also match a card added earlier
// from the same file. So merge_skip adds "NEW" and skips "kbl-01" and "new " (1, 0, 2), while
// merge_update adds "NEW" and then updates it from "new " (1, 2, 0). replace_all matches nothing
// and keeps all three usable rows as separate cards.
TEST_F(Bulk, StrategiesOnAFileWithTwoRowsOfOneNewCode) {
  const std::vector<Record> rows = {J(R"({"Kod": "kbl-01", "Ad": "Kablo yeni", "Miktar": 9})"),
                                    J(R"({"Kod": "NEW", "Ad": "Birinci", "Miktar": 1})"),
                                    J(R"({"Kod": "new ", "Ad": "İkinci", "Miktar": 2})"),
                                    J(R"({"Miktar": 3})")};
  const struct {
    MergeStrategy strategy;
    std::int64_t added, updated, skipped;
    std::vector<std::string> names;  // the card list afterwards
  } cases[] = {
      {MergeStrategy::merge_skip, 1, 0, 2, {"Kablo", "Priz", "Birinci"}},
      {MergeStrategy::merge_update, 1, 2, 0, {"Kablo yeni", "Priz", "İkinci"}},
      {MergeStrategy::replace_all, 3, 0, 0, {"Kablo yeni", "Birinci", "İkinci"}},
  };
  for (const auto& c : cases) {
    auto st = make();
    st->_stock_items = {card("I1", "KBL-01", "Kablo", 4), card("I2", "P-1", "Priz", 2)};
    st->_stock_movements = {J(R"({"date": "2024-01-01", "item_id": "I1", "qty": 1})")};
    // The counter belongs to the fixture and would otherwise carry over from the previous
    // strategy.
    changes = 0;
    const BulkImportResult r = bulk_import_items(*st, rows, c.strategy);
    EXPECT_EQ(r.added, c.added);
    EXPECT_EQ(r.updated, c.updated);
    EXPECT_EQ(r.skipped, c.skipped);
    // The last row has a quantity but neither code nor name, so it is an error under each strategy
    // and not a skipped row.
    EXPECT_EQ(r.errors, 1);
    std::vector<std::string> names;
    for (const auto& it : st->_stock_items) names.push_back(field_text(it, "name"));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(ids(*st).size(), st->_stock_items.size()) << "card ids must stay unique";
    // Merging leaves the movements alone; replace_all empties them together with the cards.
    EXPECT_EQ(st->_stock_movements.size(), c.strategy == MergeStrategy::replace_all ? 0u : 1u);
    // One notification covers the whole import, however many rows it changed.
    EXPECT_EQ(changes, 1);
    // Saved to the settings file.
    QSettings stored(QString::fromStdString((dir / "Marlune.ini").string()), QSettings::IniFormat);
    stored.setIniCodec("UTF-8");
    // The cards are stored as one JSON text under a single key, so the saved list can be compared
    // with the one in memory as a whole.
    EXPECT_EQ(json_parse(stored.value(StockStore::kItemsKey).toString().toStdString()), Record(st->_stock_items));
  }
  EXPECT_EQ(ledger.count_filtered({}), 0) << "an import books no ledger row";
}

// An id from the file is used only if no card holds it yet. "C" asks for "I1", which "A" has, and
// gets a new one; "D" gets "X9"; "E" asks for "X9" too late. Row "a" matches card "A", which keeps
// "I1" and ignores the "X9" of the row.
TEST_F(Bulk, TakenIdsGetNewOnesAndMatchedCardsKeepTheirs) {
  auto st = make();
  st->_stock_items = {card("I1", "A", "Alfa", 1), card("", "B", "Beta", 1)};
  // An edited export: a new card with an id already taken, the same id twice more, and matches.
  const std::vector<Record> rows = {J(R"({"id": "I1", "code": "C", "name": "Gamma"})"),
                                    J(R"({"id": "X9", "code": "D", "name": "Delta"})"),
                                    J(R"({"id": "X9", "code": "E", "name": "Epsilon"})"),
                                    J(R"({"id": "X9", "code": "a", "name": "Alfa 2"})"),
                                    J(R"({"id": "I1", "code": "b", "name": "Beta 2"})")};
  const BulkImportResult r = bulk_import_items(*st, rows, MergeStrategy::merge_update);
  EXPECT_EQ(r.added, 3);
  EXPECT_EQ(r.updated, 2);
  // Two cards from before plus three added ones; the two matched rows change cards in place, so
  // positions 0 and 1 still belong to "A" and "B".
  ASSERT_EQ(st->_stock_items.size(), 5u);
  EXPECT_EQ(field_text(st->_stock_items[0], "id"), "I1");       // the matched card's id
  EXPECT_EQ(field_text(st->_stock_items[0], "name"), "Alfa 2");
  EXPECT_NE(field_text(st->_stock_items[1], "id"), "I1");       // no id of its own, "I1" taken
  EXPECT_NE(field_text(st->_stock_items[2], "id"), "I1");
  EXPECT_EQ(field_text(st->_stock_items[3], "id"), "X9");       // the first holder keeps it
  EXPECT_EQ(ids(*st).size(), 5u);
  for (const auto& id : ids(*st)) EXPECT_FALSE(id.empty());

  // replace_all: repeats within the file.
  const BulkImportResult r2 = bulk_import_items(*st, {rows[1], rows[2], rows[3]}, MergeStrategy::replace_all);
  EXPECT_EQ(r2.added, 3);
  EXPECT_EQ(ids(*st).size(), 3u);
  EXPECT_EQ(field_text(st->_stock_items[0], "id"), "X9");
}

// An update is no merge of fields. Whatever the row leaves out falls back to its default, so the
// quantity goes from 40 to 0 and the price from 1.5 to 0, and unknown fields vanish. Only the id
// survives.
TEST_F(Bulk, MergeUpdateReplacesTheCardWhole) {
  auto st = make();
  Record old = card("I1", "KBL-01", "Kablo", 40);
  old["extra"] = "kept until now";
  st->_stock_items = {old};
  bulk_import_items(*st, {J(R"({"Kod": "kbl-01", "Ad": "Kablo"})")}, MergeStrategy::merge_update);
  EXPECT_EQ(st->_stock_items[0], J(R"({"id": "I1", "code": "kbl-01", "barcode": "", "name": "Kablo",
                                       "unit": "adet", "price": 0.0, "min": 0, "qty": 0.0})"));
}

TEST_F(Bulk, ReplaceAllKeepsACopyOfTheOldLists) {
  auto st = make();
  st->_stock_items = {card("I1", "A", "Alfa", 1), card("I2", "B", "Beta", 2)};
  st->_stock_movements = {J(R"({"date": "2024-01-01", "item_id": "I1", "qty": 1})")};
  const auto old_items = st->_stock_items;
  // Neither row is usable, yet the old lists are still replaced, which leaves the store empty. The
  // copy is then the only place that holds the old cards.
  const BulkImportResult r = bulk_import_items(*st, {J(R"({"x": 1})"), J("5")}, MergeStrategy::replace_all);
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(r.errors, 2);
  EXPECT_TRUE(st->_stock_items.empty());
  ASSERT_TRUE(r.backup.has_value());
  // The copy lies beside the settings file.
  EXPECT_EQ(r.backup->parent_path(), dir.path());
  const Record backup = json_parse(velkora::test::read_file(*r.backup));
  EXPECT_EQ(backup["movements"].size(), 1u);
  // The backup is a file the JSON import takes back as the old cards.
  EXPECT_EQ(bulk_rows_from_json(velkora::test::read_file(*r.backup)), old_items);

  // A second replacement within the same second does not overwrite the first copy.
  st->_stock_items = old_items;
  // An import without any rows also replaces the lists, and therefore also makes a copy.
  const BulkImportResult r2 = bulk_import_items(*st, {}, MergeStrategy::replace_all);
  ASSERT_TRUE(r2.backup.has_value());
  EXPECT_NE(*r2.backup, *r.backup);
  EXPECT_TRUE(std::filesystem::exists(*r.backup));

  // While a tour runs nothing on disk is replaced, so nothing is copied.
  tour = true;
  st->_stock_items = old_items;
  EXPECT_FALSE(bulk_import_items(*st, {}, MergeStrategy::replace_all).backup.has_value());
}

TEST_F(Bulk, ReplaceAllChangesNothingWhenTheCopyCannotBeWritten) {
  // A settings file in a folder where no file can be made (as root, only a pseudo file system
  // refuses).
  auto s = std::make_unique<QSettings>(QStringLiteral("/proc/self/Marlune.ini"), QSettings::IniFormat);
  StockStore st(std::move(s));
  st._stock_items = {card("I1", "A", "Alfa", 1)};
  // The copy has to be written before the lists are touched. In the other order this exception
  // would leave the old cards neither in memory nor in a file.
  EXPECT_THROW(bulk_import_items(st, {J(R"({"code": "B"})")}, MergeStrategy::replace_all), std::runtime_error);
  ASSERT_EQ(st._stock_items.size(), 1u);
  EXPECT_EQ(field_text(st._stock_items[0], "code"), "A");
}

TEST_F(Bulk, BarcodesStayUniqueAmongTheCards) {
  auto with_barcode = [](Record c, const char* bc) {
    c["barcode"] = bc;
    return c;
  };
  // Two new rows with the barcode of a card, a row that takes over its own card's barcode, and a
  // row that hands a matched card a new barcode, freeing the old one for a later row.
  const std::vector<Record> rows = {J(R"({"Kod": "N1", "Ad": "Yeni 1", "Barkod": "869000"})"),
                                    J(R"({"Kod": "N2", "Ad": "Yeni 2", "Barkod": "869000"})"),
                                    J(R"({"Kod": "B", "Ad": "Beta", "Barkod": "777"})"),
                                    J(R"({"Kod": "C", "Ad": "Gamma", "Barkod": "555"})"),
                                    J(R"({"Kod": "N3", "Ad": "Yeni 3", "Barkod": "666"})"),
                                    J(R"({"Kod": "N4", "Ad": "Yeni 4", "Barkod": ""})")};
  const struct {
    MergeStrategy strategy;
    std::int64_t cleared;
    std::vector<std::string> barcodes;  // the card list afterwards
  } cases[] = {
      // merge_skip: both new rows lose 869000 to card A; B and C are skipped, so 666 is still C's.
      {MergeStrategy::merge_skip, 3, {"869000", "777", "666", "", "", "", ""}},
      // merge_update: B keeps 777, C gives 666 up for 555, so N3 may take 666.
      {MergeStrategy::merge_update, 2, {"869000", "777", "555", "", "", "666", ""}},
      // replace_all: the old cards go; the first row keeps 869000, the second loses it.
      {MergeStrategy::replace_all, 1, {"869000", "", "777", "555", "666", ""}},
  };
  for (const auto& c : cases) {
    auto st = make();
    st->_stock_items = {with_barcode(card("I1", "A", "Alfa", 1), "869000"), with_barcode(card("I2", "B", "Beta", 1), "777"),
                        with_barcode(card("I3", "C", "Gamma", 1), "666")};
    const BulkImportResult r = bulk_import_items(*st, rows, c.strategy);
    EXPECT_EQ(r.barcodes_cleared, c.cleared);
    std::vector<std::string> got;
    for (const auto& it : st->_stock_items) got.push_back(field_text(it, "barcode"));
    EXPECT_EQ(got, c.barcodes);
  }
}

TEST_F(Bulk, AnImportThatCannotBeSavedIsTakenBack) {
  // The settings file's folder cannot exist: its parent is a plain file, so no save can be
  // written (for whoever runs the test, root included).
  velkora::test::write_file(dir / "blocker", "x");
  auto st = make("blocker/Marlune.ini");
  const std::vector<Record> old_items = {card("I1", "A", "Alfa", 1), card("I2", "B", "Beta", 2)};
  // The movement carries its id already: a save gives one to a new movement at the front of the list.
  const std::vector<Record> old_moves = {J(R"({"date": "2024-01-01", "item_id": "I1", "qty": 1, "id": "M1"})")};
  const std::vector<Record> rows = {J(R"({"Kod": "a", "Ad": "Alfa yeni", "Miktar": 9})"),
                                    J(R"({"Kod": "N", "Ad": "Yeni"})")};
  for (MergeStrategy how : {MergeStrategy::merge_skip, MergeStrategy::merge_update, MergeStrategy::replace_all}) {
    st->_stock_items = old_items;
    st->_stock_movements = old_moves;
    const BulkImportResult r = bulk_import_items(*st, rows, how);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(st->_stock_items, old_items);
    EXPECT_EQ(st->_stock_movements, old_moves);
  }
  // A store that writes reports the save.
  auto ok = make("ok.ini");
  EXPECT_TRUE(bulk_import_items(*ok, rows, MergeStrategy::merge_skip).saved);
}

// Export cleans values but drops no card: even the bare number 42 yields a record. "4,5" is read
// as 4.5, the numeric id 5 becomes text, a null unit becomes "adet", and 1e400, too large for a
// double, becomes 0. Unlike on import, an empty name is not filled from the code.
TEST_F(Bulk, ExportRecordsAndCounts) {
  auto st = make();
  st->_stock_items = {J(R"({"id": "I1", "code": "A", "name": "Alfa", "price": "", "min": 2.0, "qty": "4,5",
                           "extra": "dropped"})"),
                      J(R"({"id": 5, "unit": null, "price": 1e400, "qty": 7})"), J("42")};
  st->_stock_movements = {J("{}"), J("{}")};
  const auto out = bulk_export_items(*st);
  ASSERT_EQ(out.size(), 3u);
  // Comparing the text also checks the key order and that "min" is written as an integer while
  // price and quantity keep a decimal point.
  EXPECT_EQ(velkora::platform::json_dump(out[0], -1),
            R"({"id": "I1", "code": "A", "barcode": "", "name": "Alfa", "unit": "adet", "price": 0.0, "min": 2, "qty": 4.5})");
  EXPECT_EQ(velkora::platform::json_dump(out[1], -1),
            R"({"id": "5", "code": "", "barcode": "", "name": "", "unit": "adet", "price": 0.0, "min": 0, "qty": 7.0})");
  // The counts are plain list sizes, so the entry that is no object is included.
  const StockCounts n = stock_counts_snapshot(*st);
  EXPECT_EQ(n.items, 3);
  EXPECT_EQ(n.movements, 2);
}

}  // namespace
