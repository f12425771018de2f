// The tour's demo stock on a real stock tab: the snapshot stored at the start, the demo cards of
// each load, the restore and the order in which it lets the stock tab write again, the purge of
// an interrupted tour's leftovers and the removal of the demo drawing from the screen and from the
// region store.
#include <gtest/gtest.h>

#include <QSettings>

#include "cad_engine/stock/stock_store.h"
#include "cad_engine/ui/learning_mode/demo_session.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "fake_tour.h"
#include "platform/json_text.h"
#include "platform/paths.h"

using namespace velkora;
using learning::LearningDemoSession;
using stock::Record;
using test::card;

namespace {

// UUID texts, the form of id that a seeded card carries. The purge tests depend on it, because a
// card with a demo code but another form of id is left alone.
const char* const kU1 = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const kU2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const char* const kU3 = "16fd2706-8baf-433b-82eb-8c7fada847da";

// item_id is the link to a card's id, and it is what the purge follows when it removes a card's
// movements together with the card.
Record movement(const std::string& item, double qty) {
  Record m = Record::object();
  m["item_id"] = item;
  m["type"] = "OUT";
  m["qty"] = qty;
  m["note"] = "Şantiye";
  return m;
}

// A stock tab whose store writes nothing while `tour` holds, as the window's does.
struct Stock {
  // Declared first and so destroyed last: the settings folder outlives the tab and the host that
  // use it.
  test::TourSettings settings;
  test::DepoFixture fixture;
  test::FakeHost host;
  bool tour = false;
  ui::DepoTab* depo = nullptr;

  explicit Stock(const std::vector<Record>& items, const std::vector<Record>& movements = {}) {
    depo = &fixture.make(items, movements);
    // The hook captures this object and reads the flag at each call, so a test switches writing
    // off or on just by setting tour. A copied or moved Stock would leave the hook bound to the
    // old object.
    depo->store().set_tour_hooks({[this] { return tour; }, {}});
    host.depo = depo;
    host.region_store = settings.dir() / ".regions.json";
  }
  stock::StockStore& store() { return depo->store(); }
  // Reads what is in the settings, as opposed to the lists in memory. During a tour the two
  // differ, and many checks below rest on that difference.
  QString stored(const char* key) { return store().settings().value(QString::fromLatin1(key)).toString(); }
};

std::vector<std::string> codes(const std::vector<Record>& items) {
  std::vector<std::string> out;
  for (const Record& r : items) out.push_back(stock::field_text(r, "code"));
  return out;
}

TEST(DemoSession, SnapshotStoredAsOneLineWithTheStockAsItWas) {
  Stock s(std::vector<Record>{card("I1", "K1", "Kablo çekme yayı", 3, 1)}, {movement("I1", 1)});
  // Linked before begin(), so that the link is part of the snapshot's matches.
  s.store().set_dxf_match("Priz", "I1");
  LearningDemoSession session(s.host);
  ASSERT_TRUE(session.begin());
  EXPECT_TRUE(session.sql_blocked());
  EXPECT_TRUE(is_learning_in_progress());
  // The settings may be read only after this wait; until then the snapshot's text need not be
  // there.
  session.wait_for_snapshot_write();
  const QString text = test::TourSettings::value(kLearningCrashSnapshotKey);
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_TRUE(text.startsWith(QStringLiteral("{\"items\": [{\"id\": \"I1\"")));
  // Letters outside ASCII are stored as they are, not as escape sequences.
  EXPECT_TRUE(text.contains(QStringLiteral("çekme")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\"matches\": {\"Priz\": \"I1\"}}")));
  EXPECT_EQ(*load_crash_snapshot(), *session.snapshot());
}

TEST(DemoSession, EveryLoadAddsTheFiveDemoCards) {
  Stock s(std::vector<Record>{card("I1", "K1", "Kablo", 3, 1)});
  LearningDemoSession session(s.host);
  ASSERT_TRUE(session.begin());
  // Set after begin() and before the first seeding, so that the demo cards stay in memory and out
  // of the settings.
  s.tour = true;
  session.seed_demo_products();
  // A copy, because the second seeding replaces the session's list of ids.
  const std::vector<std::string> first = session.demo_ids();
  session.seed_demo_products();
  const auto& items = s.store()._stock_items;
  // One card of the user's plus two loads of five. The second load therefore starts at index 6.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(codes({items.begin() + 6, items.end()}),
            (std::vector<std::string>{"DEMO-PRIZ", "DEMO-ANAHTAR", "DEMO-AYD", "DEMO-KABLO-2.5", "DEMO-KABLO-1.5"}));
  std::set<std::string> ids;
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_TRUE(learning::is_uuid4_text(stock::field_text(items[i], "id")));
    ids.insert(stock::field_text(items[i], "id"));
  }
  EXPECT_EQ(ids.size(), 10u);
  // Ten demo cards are in the list, but the session names just the five of the latest load.
  EXPECT_EQ(session.demo_ids().size(), 5u);
  EXPECT_NE(session.demo_ids(), first);
  // Index 3 is the lighting card of the first load, after the user's card, the socket and the
  // switch. The comparison is between texts, so 60.0 and 60 would differ although they are equal
  // as numbers.
  EXPECT_EQ(items[3].dump(), Record::parse(std::string(R"({"id": ")") + stock::field_text(items[3], "id") +
                                           R"(", "code": "DEMO-AYD", "name": "Demo Aydınlatma", "barcode": "",
                                               "unit": "adet", "qty": 60.0, "price": 120.0, "min": 3})")
                                 .dump());
  // Nothing of it reached the store.
  EXPECT_FALSE(s.stored(stock::StockStore::kItemsKey).contains(QStringLiteral("DEMO-")));
}

TEST(DemoSession, RestorePutsTheListsBackBeforeTheStockTabMayWriteAgain) {
  Stock s(std::vector<Record>{card("I1", "K1", "Kablo", 3, 1), card("I2", "K2", "Priz", 9, 2)}, {movement("I1", 1)});
  const QString items_before = s.stored(stock::StockStore::kItemsKey);
  const QString moves_before = s.stored(stock::StockStore::kMovementsKey);
  LearningDemoSession session(s.host);
  ASSERT_TRUE(session.begin());
  s.tour = true;
  session.seed_demo_products();
  // The tour leaves its mark in four places here: a changed quantity, an emptied movement list, a
  // selected demo card and a drawing link. The restore has to undo each of them.
  s.store()._stock_items[0]["qty"] = 0.0;
  s.store()._stock_movements.clear();
  s.store()._stock_selected_id = session.demo_ids()[0];  // the card form on a demo card
  s.store().set_dxf_match("Priz", session.demo_ids()[0]);
  // The link works in memory during the tour while the settings have no entry for it.
  EXPECT_EQ(s.store().dxf_matches(), (Record{{"Priz", session.demo_ids()[0]}}));
  EXPECT_FALSE(s.store().settings().contains(stock::StockStore::_MATCH_SETTINGS_KEY));

  // A list rather than one flag, so the check below also proves that the callback ran exactly
  // once.
  std::vector<bool> lists_back_when_lifted;
  session.restore_depo([&] {
    // Evaluated at the moment writing is allowed again. If the lists came back later than this, a
    // save in between could put demo cards into the user's stored stock.
    lists_back_when_lifted.push_back(s.store()._stock_items.size() == 2 && s.store()._stock_movements.size() == 1 &&
                                     s.stored(stock::StockStore::kItemsKey) == items_before);
    s.tour = false;
  });
  EXPECT_EQ(lists_back_when_lifted, std::vector<bool>{true});
  EXPECT_EQ(s.stored(stock::StockStore::kItemsKey), items_before);
  EXPECT_EQ(s.stored(stock::StockStore::kMovementsKey), moves_before);
  // The tour's link is gone, and the store holds no links it did not hold before.
  EXPECT_EQ(s.store().dxf_matches(), Record::object());
  // Not even an empty set of links may be written, since the key was absent before the tour.
  EXPECT_FALSE(s.store().settings().contains(stock::StockStore::_MATCH_SETTINGS_KEY));
  EXPECT_EQ(s.store()._stock_selected_id, "");
  EXPECT_FALSE(session.sql_blocked());
  EXPECT_FALSE(session.snapshot());

  // A tour on an empty stock ends with an empty stock, written as empty lists.
  Stock empty(std::vector<Record>{});
  LearningDemoSession second(empty.host);
  ASSERT_TRUE(second.begin());
  empty.tour = true;
  second.seed_demo_products();
  // finish() takes the same callback as restore_depo() and also ends the learning-in-progress
  // mark, as the last check shows.
  second.finish([&] { empty.tour = false; });
  EXPECT_TRUE(empty.store()._stock_items.empty());
  EXPECT_EQ(empty.stored(stock::StockStore::kItemsKey), "[]");
  EXPECT_FALSE(is_learning_in_progress());
}

TEST(DemoSession, PurgeRemovesOnlyTheDemoCardsOfTheInterruptedTour) {
  // A card goes only if it has one of the tour's codes, a UUID as its id and no entry in the
  // snapshot. Each of the three cards that can stay fails a different one of these conditions.
  const std::vector<Record> stock_cards{
      card(kU1, "DEMO-PRIZ", "Demo Priz", 100, 5),        // seeded by the tour: goes
      card(kU2, "DEMO-PRIZ", "Demo Priz", 90, 5),         // in the snapshot: the user's by then
      card(kU3, "DEMO-X", "Deneme", 1, 0),                // not a demo code
      card("I20240101120000000001", "DEMO-ANAHTAR", "Anahtar", 4, 0),  // made by hand
  };
  Record snapshot = Record::object();
  snapshot["items"] = Record::array({card(kU2, "DEMO-PRIZ", "Demo Priz", 90, 5)});
  struct Case {
    const char* name;
    std::optional<Record> snapshot;
    std::vector<std::string> kept;
  };
  // Without a snapshot nothing shows that the kU2 card belongs to the user, so it goes along with
  // kU1.
  const Case cases[] = {
      {"with the snapshot", snapshot, {kU2, kU3, "I20240101120000000001"}},
      {"without a readable snapshot", std::nullopt, {kU3, "I20240101120000000001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stock s(stock_cards, {movement(kU1, 2), movement(kU3, 1)});
    s.store().set_dxf_match("Priz", kU1);
    s.store().set_dxf_match("Deneme", kU3);
    s.store()._stock_selected_id = kU1;
    // True means that something was removed. The movement, the link and the selection that point
    // at kU1 must go with it, while those of kU3 stay.
    EXPECT_TRUE(learning::_purge_demo_only(s.depo, c.snapshot));
    std::vector<std::string> ids;
    for (const Record& r : s.store()._stock_items) ids.push_back(stock::field_text(r, "id"));
    EXPECT_EQ(ids, c.kept);
    ASSERT_EQ(s.store()._stock_movements.size(), 1u);
    EXPECT_EQ(stock::field_text(s.store()._stock_movements[0], "item_id"), kU3);
    EXPECT_EQ(s.store().dxf_matches(), (Record{{"Deneme", kU3}}));
    EXPECT_EQ(s.store()._stock_selected_id, "");
    // The purge writes its result to the settings itself; no separate save follows.
    EXPECT_TRUE(s.stored(stock::StockStore::kItemsKey).contains(QString::fromLatin1(kU3)));
    EXPECT_FALSE(s.stored(stock::StockStore::kItemsKey).contains(QString::fromLatin1(kU1)));
  }
}

TEST(DemoSession, PurgeWritesNothingWhenNothingGoesOrAListCannotBeRead) {
  {
    // A stored text in a form of its own stays byte for byte when no card goes.
    Stock s(std::vector<Record>{card(kU3, "DEMO-X", "Deneme", 1, 0)});
    // The extra blanks inside the brackets make any rewrite visible, even one that keeps the same
    // card.
    const QString odd = QStringLiteral("[ {\"id\":\"%1\",\"code\":\"DEMO-X\"} ]").arg(QString::fromLatin1(kU3));
    s.store().settings().setValue(stock::StockStore::kItemsKey, odd);
    EXPECT_FALSE(learning::_purge_demo_only(s.depo, std::nullopt));
    EXPECT_EQ(s.stored(stock::StockStore::kItemsKey), odd);
  }
  {
    // A movement list the store could not read is never written over.
    Stock s(std::vector<Record>{card(kU1, "DEMO-PRIZ", "Demo Priz", 100, 5)});
    s.store().settings().setValue(stock::StockStore::kMovementsKey, QStringLiteral("[{broken"));
    EXPECT_FALSE(learning::_purge_demo_only(s.depo, std::nullopt));
    EXPECT_EQ(s.stored(stock::StockStore::kMovementsKey), "[{broken");
    EXPECT_TRUE(s.stored(stock::StockStore::kItemsKey).contains(QString::fromLatin1(kU1)));
  }
}

TEST(DemoSession, CleanupTakesOnlyTheDemoDrawingAwayFromScreenAndRegionStore) {
  const std::filesystem::path demo = *learning::tutorial_dxf_path();
  // The region store is keyed by resolved path, so one file has one key however its path is
  // spelled.
  const std::string demo_key = platform::resolved_path_text(demo);
  const auto regions_with = [&](const std::filesystem::path& own) {
    Record r = Record::object();
    r[platform::resolved_path_text(own)] = Record::array({Record{{"name", "Kat 1"}, {"rect", {0, 0, 1, 1}}}});
    r[demo_key] = Record::array({Record{{"name", "Zemin Kat"}, {"rect", {0, 0, 5, 5}}}});
    return platform::json_dump(r, 2);
  };
  {
    // The demo drawing on screen under another spelling of its folder.
    Stock s(std::vector<Record>{});
    // Through the link the path differs as text but leads to the same file. Comparing plain paths
    // would miss it and leave the demo drawing on screen.
    const std::filesystem::path link = s.settings.dir() / "kisayol";
    std::filesystem::create_directory_symlink(demo.parent_path(), link);
    s.host.current = link / demo.filename();
    const std::filesystem::path own = s.settings.dir() / "own.dxf";
    test::write_file(s.host.region_store, regions_with(own));
    // The cleanup runs on a session that was never begun, so it does not depend on a snapshot.
    LearningDemoSession(s.host).cleanup_scene();
    EXPECT_EQ(s.host.cleared, 1);
    EXPECT_FALSE(s.host.current);
    const Record left = platform::json_parse(test::read_file(s.host.region_store));
    EXPECT_FALSE(left.contains(demo_key));
    EXPECT_TRUE(left.contains(platform::resolved_path_text(own)));
  }
  {
    // The user's own drawing on screen stays, its regions too.
    Stock s(std::vector<Record>{});
    const std::filesystem::path own = s.settings.dir() / "own.dxf";
    test::write_file(own, "0\nEOF\n");
    s.host.current = own;
    test::write_file(s.host.region_store, regions_with(own));
    LearningDemoSession(s.host).cleanup_scene();
    // What is on screen and what is in the region store are decided separately: the user's drawing
    // stays, yet the demo entry is still removed from the store.
    EXPECT_EQ(s.host.cleared, 0);
    EXPECT_EQ(s.host.current, own);
    EXPECT_FALSE(platform::json_parse(test::read_file(s.host.region_store)).contains(demo_key));
  }
  // A text that is not JSON, a list, and an object without the demo key: each has nothing to
  // remove, so the file must keep its exact bytes.
  for (const std::string& text : {std::string("{not json"), std::string("[1, 2]"), std::string("{\"x\": []}")}) {
    Stock s(std::vector<Record>{});
    test::write_file(s.host.region_store, text);
    LearningDemoSession(s.host).cleanup_scene();
    EXPECT_EQ(test::read_file(s.host.region_store), text);
  }
}

}  // namespace
