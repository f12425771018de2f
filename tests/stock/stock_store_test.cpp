// The stock store on an INI settings file of the test's own, with a ledger in the same folder.
#include "cad_engine/stock/stock_store.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>

#include "platform/json_text.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora::stock;
using velkora::test::TempDir;

// Runs a StockStore against a real INI file and a SQLite ledger in a temporary folder, and checks
// what it leaves behind in both. A test usually seeds raw text with put(), builds a store with
// make(), acts on it, then reads the keys back with stored(), the ledger with query_page() and the
// user messages from notices. Seeding has to come before make(), because make() loads at once
// unless told otherwise. A test can point ini at another file to start with blank settings, but
// the ledger and the collected notices carry on through the whole test.
class Store : public ::testing::Test {
 protected:
  // Stays above ini and ledger: members are initialised in declaration order, and both of those
  // build their paths from dir. It is also destroyed after them.
  TempDir dir;
  std::string ini = (dir / "Marlune.ini").string();
  StockMovementStore ledger{dir / "stock_movements.sqlite"};

  // Opens the path ini holds at the time of the call, so reassigning ini redirects later calls but
  // not a store that already has its settings object.
  std::unique_ptr<QSettings> settings() {
    auto s = std::make_unique<QSettings>(QString::fromStdString(ini), QSettings::IniFormat);
    // The stores, put() and stored() all get their settings here, so Turkish text is written and
    // read back with one codec.
    s->setIniCodec("UTF-8");
    return s;
  }
  // Shared by the stores that make() builds and not emptied between them; a test that counts
  // notices for several stores clears it first.
  std::vector<StoreNotice> notices;

  // Pass false when hooks must be in place before the first load, or when the load itself is the
  // step under test.
  std::unique_ptr<StockStore> make(bool load = true) {
    auto st = std::make_unique<StockStore>(settings());
    // Ledger and notice handler are connected before the load, since loading can already write
    // ledger rows and raise notices.
    st->set_ledger([this]() -> StockMovementStore& { return ledger; });
    st->on_notice([this](const StoreNotice& n) { notices.push_back(n); });
    if (load) st->_stock_load();
    return st;
  }
  void put(const char* key, const QString& value) {
    auto s = settings();
    s->setValue(key, value);
    s->sync();
  }
  // A missing key also comes back as "", so an expected "" means nothing was stored or the stored
  // text is empty.
  std::string stored(const char* key) {
    return settings()->value(key).toString().toStdString();
  }
};

TEST_F(Store, StoredValuesOfEveryShape) {
  // nullptr leaves the key out of the file altogether, while "" stores an empty text. An object
  // where a list belongs counts as no records, even if it looks like a card.
  const struct { const char* items; const char* moves; std::size_t n_items, n_moves; } cases[] = {
      {nullptr, nullptr, 0, 0},
      {"", "", 0, 0},
      {"{\"id\": \"I1\"}", "not json", 0, 0},
      {"[{\"id\": \"I1\"}, 5]", "[]", 1, 0},  // elements that are not records are left out
      {"[]", "[{\"date\": \"2024-01-01\"}]", 0, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new file for each case, so keys written by one case cannot be seen by the next.
    ini = (dir / ("case" + std::to_string(n++) + ".ini")).string();
    if (c.items) put(StockStore::kItemsKey, QString::fromUtf8(c.items));
    if (c.moves) put(StockStore::kMovementsKey, QString::fromUtf8(c.moves));
    auto st = make();
    EXPECT_EQ(st->_stock_items.size(), c.n_items) << (c.items ? c.items : "(none)");
    EXPECT_EQ(st->_stock_movements.size(), c.n_moves);
    EXPECT_TRUE(st->dxf_matches().empty());
  }
}

TEST_F(Store, SaveWritesCompactJsonAndKeepsExtraKeys) {
  auto st = make();
  int changed = 0;
  st->on_stock_changed([&] { ++changed; });
  st->_stock_items.push_back(velkora::platform::json_parse(
      R"({"id": "I1", "code": "K", "name": "Kablo şeridi", "qty": 2.5, "min": 1, "extra": [1]})"));
  st->_stock_movements.insert(st->_stock_movements.begin(), velkora::platform::json_parse(
      R"({"date": "2024-01-01", "item_id": "I1", "type": "Giriş", "qty": 1.0})"));
  st->_stock_save();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(stored(StockStore::kItemsKey),
            R"([{"id": "I1", "code": "K", "name": "Kablo şeridi", "qty": 2.5, "min": 1, "extra": [1]}])");
  // A movement new to the list gets its id as it is written, after the keys it had.
  const std::string id = velkora::stock::field_text(st->_stock_movements[0], "id");
  EXPECT_TRUE(std::regex_match(id, std::regex("M[0-9]{20}"))) << id;
  EXPECT_EQ(stored(StockStore::kMovementsKey),
            R"([{"date": "2024-01-01", "item_id": "I1", "type": "Giriş", "qty": 1.0, "id": ")" + id + R"("}])");
  auto again = make();
  ASSERT_EQ(again->_stock_items.size(), 1u);
  EXPECT_EQ(again->_stock_items[0]["extra"], velkora::platform::json_parse("[1]"));
}

TEST_F(Store, RunningTourWritesNothingButStillNotifies) {
  auto st = make();
  int changed = 0;
  st->on_stock_changed([&] { ++changed; });
  // Stored before the tour starts, so this is the link the file must still hold afterwards.
  st->set_dxf_match("Priz", "I1");
  bool tour = true;
  // The hook reads the local flag by reference. sql_blocked is left empty, which the store has to
  // accept.
  st->set_tour_hooks({.is_active = [&] { return tour; }, .sql_blocked = nullptr});
  st->_stock_items.push_back(velkora::platform::json_parse(R"({"id": "D1"})"));
  st->_stock_save();
  st->set_dxf_match("Priz", "D1");
  st->set_dxf_match("Kablo", "D2");
  // The one notification comes from _stock_save(); the three set_dxf_match() calls add none.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(stored(StockStore::kItemsKey), "");
  // The links saved during the tour hold for the rest of it, in memory only.
  EXPECT_EQ(st->dxf_matches(), velkora::platform::json_parse(R"({"Priz": "D1", "Kablo": "D2"})"));
  EXPECT_EQ(stored(StockStore::_MATCH_SETTINGS_KEY), R"({"Priz": "I1"})");
  // Drops the in-memory links, after which the stored map shows through again: Priz goes back from
  // D1 to I1 and Kablo disappears.
  st->drop_tour_matches();
  EXPECT_EQ(st->dxf_matches(), velkora::platform::json_parse(R"({"Priz": "I1"})"));
  // A failing question counts as no tour.
  st->set_tour_hooks({.is_active = []() -> bool { throw std::runtime_error("x"); }, .sql_blocked = nullptr});
  // D1 was added during the tour and is still in _stock_items, so the first save that counts as
  // outside a tour writes it.
  st->_stock_save();
  EXPECT_EQ(stored(StockStore::kItemsKey), R"([{"id": "D1"}])");
}

TEST_F(Store, DxfMatchesAreTrimmedCleanedAndReadAfresh) {
  put(StockStore::_MATCH_SETTINGS_KEY,
      QString::fromUtf8(R"({"A": "I1", "B": "", "C": null, "D": 0, "E": false, "F": 7})"));
  auto st = make();
  // Empty, null, 0 and false values count as no link and drop out, while the number 7 is kept as
  // the text "7".
  EXPECT_EQ(st->dxf_matches(), velkora::platform::json_parse(R"({"A": "I1", "F": "7"})"));
  st->set_dxf_match("  Grup 1  ", "  I9 ");
  // A link without a group name, empty or nullopt, is ignored; the stored map below has no entry
  // for I5.
  st->set_dxf_match("", "I5");
  st->set_dxf_match(std::nullopt, "I5");
  // Writing one link stores the cleaned map, so B to E are now gone from the file too and F is
  // stored as text.
  EXPECT_EQ(stored(StockStore::_MATCH_SETTINGS_KEY), R"({"A": "I1", "F": "7", "Grup 1": "I9"})");
  // An item of nullopt removes the link, as the empty text does in the next call.
  st->set_dxf_match("Grup 1", std::nullopt);
  st->set_dxf_match("yok", "");  // removing a missing entry is no error
  EXPECT_EQ(st->dxf_matches(), velkora::platform::json_parse(R"({"A": "I1", "F": "7"})"));
  // Changes the setting behind the store's back without a reload. The empty result shows that
  // dxf_matches() reads the settings on each call, and that a list in place of a map gives no
  // links.
  put(StockStore::_MATCH_SETTINGS_KEY, "[1, 2]");
  EXPECT_TRUE(st->dxf_matches().empty());
}

TEST_F(Store, SearchAndLookups) {
  put(StockStore::kItemsKey, QString::fromUtf8(R"([
    {"id": "I1", "code": "KB-1", "barcode": "869001", "name": "Kablo 3x2.5", "qty": 4},
    {"id": 2, "code": "ŞL", "name": "Şalter", "price": "12.5"},
    {"id": "I3", "code": "", "name": "İnce boru", "unit": "m"},
    {"id": "I4", "code": "X", "barcode": "", "name": "kablo kanalı"}
  ])"));
  auto st = make();
  // Joins the ids of the hits in order, so one string checks both selection and ranking; the
  // numeric id 2 comes out as "2;".
  auto ids = [](const std::vector<const Record*>& rs) {
    std::string out;
    for (const auto* r : rs) out += field_text(*r, "id") + ";";
    return out;
  };
  // "8690" hits I1 through part of its barcode, and "  KABLO " is trimmed and matched without
  // regard to case, with limit 1 cutting off I4. Lower-casing İ gives an i followed by a combining
  // dot, so plain "ince" is not contained in "İnce boru".
  const struct { const char* q; int limit; const char* ids; } cases[] = {
      {"kablo", 10, "I1;I4;"}, {"  KABLO ", 1, "I1;"},  {"", 10, ""},   {"   ", 10, ""},
      {"8690", 10, "I1;"},     {"şalter", 10, "2;"},    {"ŞL", 10, "2;"},
      {"i̇nce", 10, "I3;"}, {"İnce", 10, "I3;"},  {"ince", 10, ""},  // dotted capital I
  };
  for (const auto& c : cases) EXPECT_EQ(ids(st->search_top_matches(c.q, c.limit)), c.ids) << c.q;
  // The table's cache, while it covers every card, is what gets scanned.
  st->set_search_cache({"a", "kablo x", "b", "c"});
  EXPECT_EQ(ids(st->search_top_matches("kablo")), "2;");
  // One entry for four cards does not cover the list, so it is passed over.
  st->set_search_cache({"kablo"});  // stale: scans the cards again
  EXPECT_EQ(ids(st->search_top_matches("kablo")), "I1;I4;");

  // The id is stored as the number 2 and still found by its text. The result points at the element
  // in the list itself, not at a copy.
  EXPECT_EQ(st->find_item_by_id("2"), &st->_stock_items[1]);
  EXPECT_EQ(st->find_item_by_id(""), nullptr);
  EXPECT_EQ(st->find_item_by_id(std::nullopt), nullptr);
  EXPECT_EQ(st->find_item_by_id("I9"), nullptr);

  const auto snap = st->stock_items_snapshot();
  ASSERT_EQ(snap.size(), 4u);
  // The snapshot evens out the fields: id 2 becomes "2", the price text "12.5" a number, the
  // missing qty 0.0 and the missing unit "adet". The missing barcode is not filled in.
  EXPECT_EQ(velkora::platform::json_dump(snap[1], -1),
            R"({"id": "2", "code": "ŞL", "name": "Şalter", "qty": 0.0, "price": 12.5, "unit": "adet"})");
  EXPECT_EQ(snap[2]["unit"], "m");
}

TEST_F(Store, NextIdsAreDistinctClockTexts) {
  auto st = make(false);
  std::set<std::string> seen;
  // Ids are asked for in a tight loop, where a bare clock reading could repeat; each must still
  // differ from the ones before.
  for (int i = 0; i < 2000; ++i) {
    const std::string id = st->_stock_next_id();
    ASSERT_EQ(id.size(), 21u);
    ASSERT_EQ(id[0], 'I');
    ASSERT_EQ(id.find_first_not_of("0123456789", 1), std::string::npos);
    ASSERT_TRUE(seen.insert(id).second) << id;
  }
}

TEST_F(Store, LoadTakesTheListOverIntoTheLedger) {
  put(StockStore::kItemsKey, QString::fromUtf8(R"([{"id": "I1", "name": "Kablo"}])"));
  put(StockStore::kMovementsKey, QString::fromUtf8(
      R"([{"date": "2024-05-03", "item_id": "I1", "item_code": "K", "type": "Çıkış", "qty": 2,
           "unit_price": 1, "ref": "DXF: Plan.dxf"}])"));
  // While a tour blocks the ledger a load leaves it alone.
  auto during_tour = make(false);
  // Set before the load on the next line; had make() loaded the store, the ledger would already
  // hold the row.
  during_tour->set_tour_hooks({.is_active = nullptr, .sql_blocked = [] { return true; }});
  during_tour->_stock_load();
  EXPECT_TRUE(ledger.query_page().empty());
  // The returned store is dropped at once; what carries over to the second start is the INI file
  // and the ledger.
  make();
  make();  // a second start adds nothing
  const auto rows = ledger.query_page();
  ASSERT_EQ(rows.size(), 1u);
  // The project name is taken from the ref "DXF: Plan.dxf", without its prefix and extension.
  EXPECT_EQ(rows[0].project_name, "Plan");
  // The movement carries only an item_id and a code, so the name comes from the card with id I1.
  EXPECT_EQ(rows[0].product_name_snapshot, "Kablo");
}

// Each movement is written to the list first and booked after; a kill in between leaves a
// movement without its row. The next start books it, once; movements booked through the hook and
// those of the take-over are not booked again.
TEST_F(Store, AMovementWhoseBookingWasCutOffIsBookedAtTheNextStartOnce) {
  put(StockStore::kItemsKey, QString::fromUtf8(R"([{"id": "I1", "name": "Kablo"}, {"id": "I2", "name": "Priz"}])"));
  put(StockStore::kMovementsKey, QString::fromUtf8(
      R"([{"date": "2024-05-03", "item_id": "I1", "item_code": "K", "type": "Giriş", "qty": 4, "unit_price": 1, "ref": ""}])"));
  const auto move = [](const char* item, const char* type, double qty) {
    Record m = Record::object();
    m["date"] = "2024-06-01";
    m["item_id"] = item;
    m["item_code"] = "K";
    m["type"] = type;
    m["qty"] = qty;
    m["unit_price"] = 2.0;
    m["ref"] = "DXF: Kat 2.dxf";
    return m;
  };
  {
    auto st = make();  // the take-over books the old movement
    ASSERT_EQ(ledger.count_filtered(), 1);
    // Booked as usual: written, then its row through the hook.
    st->_stock_movements.insert(st->_stock_movements.begin(), move("I1", "Çıkış", 1));
    ASSERT_TRUE(st->_stock_save());
    st->_sql_move_append_best_effort({.product_id = "I1", .product_name_snapshot = "Kablo",
                                      .movement_type = "OUT", .quantity = 1, .unit_price_snapshot = 2});
    // Written, and then the program is killed before its row is booked.
    st->_stock_movements.insert(st->_stock_movements.begin(), move("I2", "Giriş", 3));
    ASSERT_TRUE(st->_stock_save());
  }
  ASSERT_EQ(ledger.count_filtered(), 2);
  make();
  make();  // a second start books nothing more
  const auto rows = ledger.query_page();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].product_id, "I2");
  EXPECT_EQ(rows[0].product_name_snapshot, "Priz");
  EXPECT_EQ(rows[0].movement_type, "IN");
  EXPECT_DOUBLE_EQ(rows[0].quantity, 3.0);
  EXPECT_EQ(rows[0].project_name, "Kat 2");
  EXPECT_EQ(rows[0].created_at, "2024-06-01T12:00:00Z");
  EXPECT_EQ(rows[1].product_id, "I1");
  EXPECT_EQ(rows[1].movement_type, "OUT");
}

TEST_F(Store, LedgerHookBooksUnlessBlockedAndSwallowsFailures) {
  auto st = make();
  st->_sql_move_append_best_effort({.product_id = "I1", .product_name_snapshot = "Kablo",
                                    .movement_type = "in", .quantity = 5, .unit_price_snapshot = 2,
                                    .note = "Yeni kart (başlangıç miktarı)"});
  // No product id and no movement type: the row is booked all the same, with an empty id and the
  // type ADJUST.
  st->_sql_move_append_best_effort({.product_id = std::nullopt, .product_name_snapshot = "X"});
  bool blocked = true;
  st->set_tour_hooks({.is_active = nullptr, .sql_blocked = [&] { return blocked; }});
  st->_sql_move_append_best_effort({.product_id = "D1", .movement_type = "OUT", .quantity = 1});
  // Throws an int, which is no std::exception. A failing question counts as not blocked, so the I2
  // row is booked.
  st->set_tour_hooks({.is_active = nullptr, .sql_blocked = []() -> bool { throw 1; }});
  st->_sql_move_append_best_effort({.product_id = "I2", .movement_type = "OUT", .quantity = 1});
  auto rows = ledger.query_page();
  // Four calls, three rows: the one for D1 was blocked. The newest row comes first, so rows[2] is
  // the first booking, with "in" stored as "IN" and a total of 5 x 2 = 10.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].movement_type, "IN");
  EXPECT_EQ(rows[2].total_price, 10);
  EXPECT_EQ(rows[1].movement_type, "ADJUST");
  EXPECT_EQ(rows[1].product_id, "");
  EXPECT_EQ(rows[0].product_id, "I2");

  // A ledger that cannot be reached costs the row, never the stock change.
  st->set_ledger([]() -> StockMovementStore& { throw LedgerError("yok", LedgerError::Kind::Other); });
  EXPECT_NO_THROW(st->_sql_move_append_best_effort({.product_id = "I3", .quantity = 1}));
  // The load reaches for the ledger as well and must get past the same failure.
  EXPECT_NO_THROW(st->_stock_load());
}

TEST_F(Store, UnreadableStoredTextIsKeptBeforeTheFirstSaveAndTheUserIsTold) {
  // The first two texts cannot be read as a list at all, so no record survives. In the other two
  // the good records stay and the notice gives the number skipped, such as 2 for the entries 5 and
  // "x".
  const struct {
    const char* key;
    const char* text;
    std::size_t kept;       // records that survive the reading
    const char* told;       // what the notice says
  } cases[] = {
      {StockStore::kItemsKey, "[{\"id\": \"I1\"", 0, "Kayıtlı stok kartı listesi okunamadı"},
      {StockStore::kItemsKey, "{\"id\": \"I1\"}", 0, "Kayıtlı stok kartı listesi okunamadı"},
      {StockStore::kItemsKey, "[{\"id\": \"I1\"}, 5, \"x\"]", 1, "kart olmayan 2 öğe atlandı"},
      {StockStore::kMovementsKey, "[[1], {\"item_id\": \"I1\"}]", 1, "hareket kaydı olmayan 1 öğe atlandı"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ini = (dir / ("bad" + std::to_string(n++) + ".ini")).string();
    notices.clear();
    put(c.key, QString::fromUtf8(c.text));
    auto st = make();
    const auto& list = std::string(c.key) == StockStore::kItemsKey ? st->_stock_items : st->_stock_movements;
    EXPECT_EQ(list.size(), c.kept);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, StoreNotice::Kind::UnreadableValue);
    EXPECT_EQ(notices[0].title, "Depo verisi okunamadı");
    EXPECT_NE(notices[0].text.find(c.told), std::string::npos) << notices[0].text;

    // The text is under its backup key before anything is saved over it, and stays there.
    st->_stock_save();
    QStringList backups;
    // The backup key has a suffix after ".bad-" that the test does not know, so it is found by its
    // prefix.
    for (const QString& k : settings()->allKeys())
      if (k.startsWith(QString::fromLatin1(c.key) + ".bad-")) backups << k;
    ASSERT_EQ(backups.size(), 1) << backups.join(",").toStdString();
    EXPECT_EQ(stored(backups[0].toUtf8().constData()), c.text);
    // The notice names the backup key, so the user can find the kept text.
    EXPECT_NE(notices[0].text.find(backups[0].toStdString()), std::string::npos);
    // The save has replaced the original text, which leaves the backup as its one copy in the
    // settings.
    EXPECT_NE(stored(c.key), c.text);
  }

  // Read again before any save (the user closed the program at once): one copy is enough.
  ini = (dir / "again.ini").string();
  put(StockStore::kItemsKey, "kaputt");
  // Both loads meet the same unreadable text with no save in between; the second must recognise
  // that a copy exists.
  make();
  make();
  int copies = 0;
  for (const QString& k : settings()->allKeys()) copies += k.startsWith("stock/items_v1.bad-") ? 1 : 0;
  EXPECT_EQ(copies, 1);

  // A readable store says nothing.
  ini = (dir / "fine.ini").string();
  notices.clear();
  put(StockStore::kItemsKey, "[]");
  make();
  EXPECT_TRUE(notices.empty());
}

TEST_F(Store, UnreadableMatchMapIsKeptBeforeTheFirstLinkIsStored) {
  put(StockStore::_MATCH_SETTINGS_KEY, "{\"Priz\": \"I1\",");
  auto st = make();
  EXPECT_TRUE(st->dxf_matches().empty());
  st->set_dxf_match("Kablo", "I2");
  // One notice in all, although the broken map was met both by the reading and by the storing of
  // the link.
  ASSERT_EQ(notices.size(), 1u);
  // The new link starts a fresh map; nothing is salvaged from the cut-off text, which lives on
  // under the backup key.
  EXPECT_EQ(stored(StockStore::_MATCH_SETTINGS_KEY), R"({"Kablo": "I2"})");
  QString backup;
  for (const QString& k : settings()->allKeys())
    if (k.startsWith("stock/dxf_match_v1.bad-")) backup = k;
  EXPECT_EQ(stored(backup.toUtf8().constData()), "{\"Priz\": \"I1\",");
  st->set_dxf_match("Duy", "I3");  // the map reads again: no second copy, no second notice
  EXPECT_EQ(notices.size(), 1u);
}

// A hand edit that drops the quotes around a list makes the settings reader split it at its
// commas: the value is then no text at all. It is kept aside as it stands in the file, the user
// is told, and the next save does not write over it in silence.
TEST_F(Store, AValueThatIsNotATextIsKeptAsideAsTypedAndTold) {
  const std::string items = R"([{"id": "I1", "name": "Kablo"}, {"id": "I2", "name": "Priz"}])";
  const std::string moves = R"([{"item_id": "I1", "qty": 2}, {"item_id": "I2", "qty": 1}])";
  const std::string links = R"({"Priz": "I2", "Kablo": "I1"})";
  const struct {
    const char* key;
    const char* told;
  } cases[] = {
      {StockStore::kItemsKey, "Kayıtlı stok kartı listesi okunamadı"},
      {StockStore::kMovementsKey, "Kayıtlı hareket listesi okunamadı"},
      {StockStore::_MATCH_SETTINGS_KEY, "Kayıtlı grup–stok eşleştirmeleri okunamadı"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ini = (dir / ("hand" + std::to_string(n++) + ".ini")).string();
    notices.clear();
    const std::string key = std::string(c.key).substr(6);  // in section [stock]
    const std::string typed = key == "items_v1" ? items : key == "movements_v1" ? moves : links;
    velkora::test::write_file(ini, "[stock]\n" + key + "=" + typed + "\n");
    auto st = make();
    EXPECT_TRUE(st->_stock_items.empty());
    EXPECT_TRUE(st->_stock_movements.empty());
    EXPECT_TRUE(st->dxf_matches().empty());
    st->_stock_items.push_back(velkora::platform::json_parse(R"({"id": "I9"})"));
    ASSERT_TRUE(st->_stock_save());
    st->set_dxf_match("Duy", "I9");

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, StoreNotice::Kind::UnreadableValue);
    EXPECT_NE(notices[0].text.find(c.told), std::string::npos) << notices[0].text;
    QStringList backups;
    for (const QString& k : settings()->allKeys())
      if (k.startsWith(QString::fromLatin1(c.key) + ".bad-")) backups << k;
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(stored(backups[0].toUtf8().constData()), typed) << "kept as it was typed";
    EXPECT_NE(notices[0].text.find(backups[0].toStdString()), std::string::npos);
  }
}

// The store writes the settings file itself: whatever else the file holds reads back the same
// through the settings reader after a save, and the store's own values keep their form.
TEST_F(Store, OtherValuesOfTheFileSurviveASaveUnchanged) {
  velkora::test::write_file(ini,
                            "[General]\nplain=x\n"
                            "[other]\nlist=a, b\none=x\nbytes=@ByteArray(abc)\nnumber=5\n"
                            "quoted=\"a, b\"\nempty=\ntr=Çığ\nspaced=\" x \"\n"
                            "[stock]\nitems_v1.bad-20240101-000000=\"[{\\\"id\\\": 1\"\n");
  std::map<QString, QVariant> before;
  {
    auto s = settings();
    for (const QString& k : s->allKeys()) before[k] = s->value(k);
  }
  ASSERT_EQ(before.size(), 10u);
  auto st = make();
  st->_stock_items.push_back(velkora::platform::json_parse(R"({"id": "I1", "name": "Çift priz; beyaz, 16A"})"));
  ASSERT_TRUE(st->_stock_save());
  st->set_dxf_match("Priz = çift", "I1");
  auto s = settings();
  for (const auto& [k, v] : before) EXPECT_EQ(s->value(k), v) << k.toStdString();
  EXPECT_EQ(stored(StockStore::kItemsKey), R"([{"id": "I1", "name": "Çift priz; beyaz, 16A"}])");
  EXPECT_EQ(stored(StockStore::_MATCH_SETTINGS_KEY), R"({"Priz = çift": "I1"})");
  EXPECT_EQ(s->allKeys().size(), 13);
  EXPECT_TRUE(notices.empty());
  // Nothing but the file itself is left in the folder.
  for (const auto& name : velkora::test::entry_names(dir.path()))
    EXPECT_TRUE(name == "Marlune.ini" || name == "stock_movements.sqlite" || name.rfind("stock_movements.sqlite-", 0) == 0) << name;
}

// Between two saves someone else changes the stored links: another settings object of this
// program, or another program rewriting the file to the same size a moment later. The store's
// next save keeps what they wrote, and the store reads it from then on.
TEST_F(Store, WhatAnotherWriterStoredBetweenTwoSavesIsReadAndKept) {
  const struct {
    const char* how;
    std::function<void()> relink;  // "G" goes from I1 to I2
  } cases[] = {
      {"settings object", [&] {
         auto s = settings();
         s->setValue(StockStore::_MATCH_SETTINGS_KEY, R"({"G": "I2"})");
         s->sync();
       }},
      {"other program", [&] {
         const auto before = std::filesystem::last_write_time(ini);
         std::string bytes = velkora::test::read_file(ini);
         const auto at = bytes.find("I1\\\"}");
         ASSERT_NE(at, std::string::npos) << bytes;
         bytes[at + 1] = '2';
         velkora::test::write_file(ini, bytes);
         std::filesystem::last_write_time(ini, before + std::chrono::milliseconds(1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ini = (dir / (std::string(c.how) + ".ini")).string();
    auto st = make();
    st->set_dxf_match("G", "I1");
    st->_stock_items.push_back(velkora::platform::json_parse(R"({"id": "I1", "name": "Kablo"})"));
    ASSERT_TRUE(st->_stock_save());
    c.relink();
    st->_stock_items.push_back(velkora::platform::json_parse(R"({"id": "I2", "name": "Priz"})"));
    ASSERT_TRUE(st->_stock_save());
    EXPECT_EQ(st->dxf_matches(), velkora::platform::json_parse(R"({"G": "I2"})"));
    EXPECT_EQ(stored(StockStore::_MATCH_SETTINGS_KEY), R"({"G": "I2"})");
    EXPECT_EQ(stored(StockStore::kItemsKey), R"([{"id": "I1", "name": "Kablo"}, {"id": "I2", "name": "Priz"}])");
  }
}

// A save killed half way (an earlier session) leaves its temporary files in the settings folder;
// the next save clears them. This session's own and other files stay.
TEST_F(Store, LeftoversOfAKilledSaveGoWithTheNextSave) {
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const char* const left[] = {".Marlune.ini.abcdefghijkl.tmp", ".Marlune.ini.abcdefghijkl.tmp.Qx12ab"};
  for (const char* name : left) {
    velkora::test::write_file(dir / name, "[stock]\nitems_v1=\"[");
    std::filesystem::last_write_time(dir / name, long_ago);
  }
  velkora::test::write_file(dir / "Marlune.ini.txt", "not ours");
  std::filesystem::last_write_time(dir / "Marlune.ini.txt", long_ago);
  auto st = make();
  velkora::test::write_file(dir / ".Marlune.ini.mine.tmp", "this session's");
  std::filesystem::last_write_time(dir / ".Marlune.ini.mine.tmp", std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  ASSERT_TRUE(st->_stock_save());
  for (const char* name : left) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(dir / "Marlune.ini.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".Marlune.ini.mine.tmp"));
}

// On a full disk a save never replaces the file: the old one stays whole, the change stays in
// memory (read from there, written with the next save that finds room), and the user hears of
// it once. Every save is judged by itself: once there is room again, saves succeed.
TEST_F(Store, AFullDiskLeavesTheOldFileWholeAndTheChangeInMemory) {
  velkora::test::SmallTmpfs disk(192);
  if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
  ini = (disk / "Marlune.ini").string();
  auto st = make();
  for (int i = 0; i < 3; ++i)
    st->_stock_items.push_back(velkora::platform::json_parse("{\"id\": \"I" + std::to_string(i) + "\", \"name\": \"Kart\"}"));
  ASSERT_TRUE(st->_stock_save());
  st->set_dxf_match("Priz", "I1");
  const std::string old = velkora::test::read_file(ini);

  disk.fill(8192);
  for (int i = 3; i < 600; ++i)
    st->_stock_items.push_back(velkora::platform::json_parse("{\"id\": \"I" + std::to_string(i) + "\", \"name\": \"Kart numarası " + std::to_string(i) + "\"}"));
  EXPECT_FALSE(st->_stock_save());
  st->set_dxf_match("Kablo", "I500");
  EXPECT_FALSE(st->_stock_save());
  EXPECT_EQ(velkora::test::read_file(ini), old);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, StoreNotice::Kind::SettingsNotWritten);
  EXPECT_NE(notices[0].text.find("yalnızca bellekte"), std::string::npos) << notices[0].text;
  EXPECT_EQ(velkora::platform::json_dump(st->dxf_matches(), -1), R"({"Priz": "I1", "Kablo": "I500"})");
  EXPECT_EQ(velkora::test::entry_names(disk.path()), (std::vector<std::string>{".filler", "Marlune.ini"}));
  {
    auto again = make();
    EXPECT_EQ(again->_stock_items.size(), 3u) << "the next start finds the old stock";
  }

  disk.drain();
  EXPECT_TRUE(st->_stock_save());
  auto after = make();
  EXPECT_EQ(after->_stock_items.size(), 600u);
  EXPECT_EQ(velkora::platform::json_dump(after->dxf_matches(), -1), R"({"Priz": "I1", "Kablo": "I500"})");
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(Store, FailedFlushIsToldOncePerSession) {
  // The settings file's folder cannot exist: its parent is a plain file (as good as a read-only
  // program folder or a full disk, for whoever runs the test).
  velkora::test::write_file(dir / "blocker", "x");
  // Opening settings on such a path raises no error by itself; the failure shows when they are
  // flushed.
  ini = (dir / "blocker/Marlune.ini").string();
  auto st = make();
  int changed = 0;
  st->on_stock_changed([&] { ++changed; });
  st->_stock_items.push_back(velkora::platform::json_parse(R"({"id": "I1"})"));
  st->_stock_save();
  st->_stock_save();
  // Listeners are told of both changes although neither reached the disk, while the user gets a
  // single notice.
  EXPECT_EQ(changed, 2);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, StoreNotice::Kind::SettingsNotWritten);
  EXPECT_EQ(notices[0].title, "Depo kaydedilemedi");
  EXPECT_NE(notices[0].text.find("Stok verisi diske yazılamadı:\n" + ini), std::string::npos) << notices[0].text;
  EXPECT_EQ(st->_stock_items.size(), 1u) << "the change stays in memory";

  // A store that writes says nothing.
  ini = (dir / "ok.ini").string();
  notices.clear();
  auto ok = make();
  ok->_stock_save();
  EXPECT_TRUE(notices.empty());
}

TEST_F(Store, NonRecordCardsNeitherStopTheTakeOverNorTheNamingPasses) {
  // An older row that the normalisation pass names, and a card list with an entry that is no
  // record: the take-over passes over it, and the normalisation runs all the same.
  ledger.append("I1", "Kablo", "IN", 1, 1, "", "Blok C");
  put(StockStore::kItemsKey, QString::fromUtf8(R"([5, {"id": "I1", "name": "Kablo"}])"));
  put(StockStore::kMovementsKey, QString::fromUtf8(
      R"([{"date": "2024-05-03", "item_id": "I1", "type": "Giriş", "qty": 1, "unit_price": 1, "ref": "x"}])"));
  make();
  auto rows = ledger.query_page();
  // The ledger already held a row, so the movement from the list is not added as a second one.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].project_name, "Blok C");

  // Into an empty ledger the take-over goes through with the card's name.
  TempDir other;
  StockMovementStore fresh(other / "l.sqlite");
  // Uses the same INI file with another ledger, so the difference in outcome comes from the ledger
  // being empty. The store is declared after fresh and destroyed before it, which keeps the
  // captured reference valid.
  auto st = std::make_unique<StockStore>(settings());
  st->set_ledger([&]() -> StockMovementStore& { return fresh; });
  st->_stock_load();
  rows = fresh.query_page();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].product_name_snapshot, "Kablo");
  EXPECT_EQ(rows[0].project_name, "x");
}

TEST_F(Store, UnusableLedgerIsToldOnceAndADamagedOneCanBeSetAside) {
  // A file that is no database: the store cannot be made at start-up.
  const auto bad = dir / "bozuk.sqlite";
  velkora::test::write_file(bad, std::string(3000, 'x'));
  put(StockStore::kMovementsKey, QString::fromUtf8(
      R"([{"date": "2024-05-03", "item_id": "I1", "type": "Giriş", "qty": 2, "unit_price": 1, "ref": "Okul"}])"));
  // Filled by the provider below on first success. While opening fails it stays empty, so each
  // request tries the file again.
  std::unique_ptr<StockMovementStore> held;
  auto st = std::make_unique<StockStore>(settings());
  st->set_ledger([&]() -> StockMovementStore& {
                   if (!held) held = std::make_unique<StockMovementStore>(bad);
                   return *held;
                 },
                 bad);
  st->on_notice([this](const StoreNotice& n) { notices.push_back(n); });
  st->_stock_load();
  // Together with the load this makes three failed uses of the ledger, for which one notice is
  // expected.
  st->_sql_move_append_best_effort({.product_id = "I1", .movement_type = "IN", .quantity = 1});
  st->_sql_move_append_best_effort({.product_id = "I1", .movement_type = "IN", .quantity = 1});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, StoreNotice::Kind::LedgerUnusable);
  EXPECT_EQ(notices[0].ledger_kind, LedgerError::Kind::Damaged);
  EXPECT_NE(notices[0].text.find("Stok hareket defteri kullanılamıyor:\n"), std::string::npos);
  // The failed attempts to open the file must not have changed a byte of it.
  EXPECT_EQ(velkora::test::read_file(bad), std::string(3000, 'x'));

  // Set aside: the copy keeps the bytes, the new ledger takes the stock tab's list over.
  const auto copy = st->_set_aside_ledger_and_restart();
  EXPECT_EQ(velkora::test::read_file(copy), std::string(3000, 'x'));
  ASSERT_TRUE(held);
  const auto rows = held->query_page();
  // The row comes from the stored movement list. The two bookings that failed earlier are not made
  // up for.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].project_name, "Okul");
  st->_sql_move_append_best_effort({.product_id = "I1", .movement_type = "OUT", .quantity = 1});
  // One row taken over plus the one just booked. Booking works again on the same store object,
  // without a new notice.
  EXPECT_EQ(held->count_filtered(), 2);
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
