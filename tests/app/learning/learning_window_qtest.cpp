// The guided tour on the real main window: created last as the window's tour, its first steps on
// the demo drawing through the real load, its refusal of the user's own drawing, the stock and
// ledger left exactly as they were after a tour, the undoing of a tour a crash interrupted, the
// ledger passes held while the tour blocks the ledger.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>

#include "app/drawing/load_flow.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/learning/learning_window.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "app/tour_window.h"
#include "app/wait_for_load.h"
#include "cad_engine/services/tour_flags.h"
#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/ui/learning_mode/demo_assets.h"
#include "cad_engine/ui/learning_mode/tour_autoplay.h"
#include "cad_engine/ui/learning_mode/tour_controller.h"
#include "cad_engine/ui/learning_mode/tour_steps.h"
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "support/widget_readability.h"
#include "ui/learning_mode/fake_tour.h"

using namespace velkora;
using stock::Record;
using test::card;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

using TourWindow = test::TourWindowTest;
using test::demo_on_screen;
using test::ledger_rows;

TEST_F(TourWindow, FirstStepsPlayOnTheDemoDrawingAndNeverOnTheUsersOwn) {
  Window w(settings_.dir());
  ASSERT_NE(app::window_tour(*w.win), nullptr);
  EXPECT_FALSE(w.win->_learning_intercept_open);
  w.start();
  ASSERT_TRUE(w.ctl().is_active());
  EXPECT_TRUE(w.depo().store()._ledger_blocked());
  // The open button keeps its own file dialog during a tour, also when asked to consult the tour.
  w.win->_learning_intercept_open = true;
  w.win->widgets()._btn_open->click();
  EXPECT_EQ(w.prompts->count("open_file"), 1u);

  w.win->widgets()._main_tabs->setCurrentIndex(1);
  ASSERT_TRUE(w.next());  // hosgeldin
  ASSERT_TRUE(w.next());  // intro
  ASSERT_EQ(w.step(), "open_project");
  ASSERT_TRUE(w.next());  // the demo drawing, through the worker
  EXPECT_EQ(w.step(), "project_ready");
  EXPECT_TRUE(demo_on_screen(*w.win));
  EXPECT_EQ(w.win->widgets()._main_tabs->currentWidget(), w.win->widgets().takeoff_tab);
  EXPECT_EQ(w.demo_cards(), 5u);
  ASSERT_TRUE(w.next());  // project_ready
  ASSERT_EQ(w.step(), "define_region");

  // The user opens a drawing of their own meanwhile: the tour seeds again, draws nothing on it.
  test::TempDir own_dir;
  const auto own = test::write_six_line_dxf(own_dir.path(), "own.dxf");
  w.win->load_flow()._open_dxf_path(QString::fromStdString(own.string()));
  ASSERT_TRUE(test::wait_for_load(*w.win));
  EXPECT_EQ(w.step(), "define_region");
  EXPECT_EQ(w.demo_cards(), 10u);
  EXPECT_FALSE(w.next(1500));
  EXPECT_EQ(w.step(), "define_region");
  EXPECT_TRUE(w.win->scene()._region_defs.empty());
  EXPECT_EQ(w.messages.back(), QString::fromUtf8(learning::kStepFailedText));

  // Back on the demo drawing (from the memory cache) the region is drawn and committed.
  w.win->load_flow()._open_dxf_path(QString::fromStdString(learning::tutorial_dxf_path()->string()));
  ASSERT_TRUE(demo_on_screen(*w.win));
  ASSERT_TRUE(w.next());
  EXPECT_EQ(w.step(), "magic_pick");
  ASSERT_EQ(w.win->scene()._region_defs.size(), 1u);
  EXPECT_EQ(w.win->scene()._region_defs[0].name, "Zemin Kat");
  EXPECT_EQ(w.win->scene()._region_defs[0].rect, learning::_drawing_bounds(w.win->scene()._norm_buf_full));
  EXPECT_EQ(w.win->scene()._region_active_idx, 0);
  EXPECT_EQ(w.win->widgets()._cmb_regions->currentText(), "Zemin Kat");

  // Atla: the demo drawing leaves the screen, its stored regions the store, the demo cards the stock.
  test::write_file(regions_, platform::json_dump(
      Record{{platform::resolved_path_text(*learning::tutorial_dxf_path()), Record::array()},
             {platform::resolved_path_text(own), Record::array()}}, 2));
  w.ctl().overlay()->tooltip()->skip_btn->click();
  EXPECT_FALSE(w.ctl().is_active());
  EXPECT_FALSE(w.win->load_flow()._current_path);
  EXPECT_EQ(w.win->scene().segment_count(), 0u);
  EXPECT_EQ(w.demo_cards(), 0u);
  EXPECT_FALSE(w.depo().store()._ledger_blocked());
  const Record left = platform::json_parse(test::read_file(regions_));
  EXPECT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.contains(platform::resolved_path_text(own)));
}

TEST_F(TourWindow, AfterATourTheStoredStockIsByteForByteAsBeforeAndTheLedgerHasNoNewRow) {
  Record extra = card("I2", "PRZ-16", "Priz 16A", 40, 5, 32.5);
  extra["renk"] = "beyaz";  // a key of the user's own
  Record m1{{"id", "M1"}, {"item_id", "I1"}, {"type", "IN"}, {"qty", 10.0}, {"note", "Açılış"}};
  Record m2{{"id", "M2"}, {"item_id", "I2"}, {"type", "OUT"}, {"qty", 2.0}, {"note", "Blok A"}};
  store_stock({card("I1", "KBL-25", "Kablo 2,5", 300, 20, 14.0), extra, card("I3", "ANH", "Anahtar", 12, 2)},
              {m2, m1}, Record{{"Priz grubu", "I2"}});
  const QString items = stored("stock/items_v1"), moves = stored("stock/movements_v1"),
                links = stored("stock/dxf_match_v1");
  Window w(settings_.dir());
  const std::int64_t rows = ledger_rows();
  const QByteArray ini_before = [&] {
    QFile f(stock_ini());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();

  w.start();
  ASSERT_TRUE(w.next());
  ASSERT_TRUE(w.next());
  ASSERT_TRUE(w.next());  // first load of the demo drawing
  ASSERT_EQ(w.step(), "project_ready");
  // A second load during the same tour, from the memory cache.
  w.win->load_flow()._open_dxf_path(QString::fromStdString(learning::tutorial_dxf_path()->string()));
  ASSERT_EQ(w.demo_cards(), 10u);

  // A card the user adds meanwhile, with its starting quantity.
  ui::DepoTab& depo = w.depo();
  depo._stock_clear_form();
  depo.widgets().stock_code_edit->setText(QStringLiteral("YENİ-1"));
  depo.widgets().stock_name_edit->setText(QStringLiteral("Yeni kart"));
  depo.widgets().stock_qty_spin->setValue(7);
  depo._stock_save_or_update();
  ASSERT_EQ(depo.store()._stock_items.size(), 14u);

  // The stock tab's own deduction, its dialog confirmed: the user's socket card through its stored
  // link, a demo card through a link made during the tour. Both go down and are booked as
  // movements; the ledger is told nothing.
  stock::StockStore& st = depo.store();
  st.set_dxf_match("Demo priz", w.card_id("DEMO-PRIZ"));
  const Record totals{{"Priz grubu", {{"kind", "symbol"}, {"unit", "adet"}, {"total", 14}}},
                      {"Demo priz", {{"kind", "symbol"}, {"unit", "adet"}, {"total", 6}}}};
  Record offered;
  w.prompts->dialogs.push_back([&](QDialog& d) {
    offered = dynamic_cast<ui::DxfStockMatchDialog&>(d).matches();
    return ui::DxfStockMatchDialog::RESULT_DEDUCT_ONLY;
  });
  const std::size_t movements_before = st._stock_movements.size();
  EXPECT_EQ(depo.run_dxf_deduction(totals, "velkora_demo.dxf", "Velkora Ogrenim"), 2);
  EXPECT_EQ(offered, (Record{{"Demo priz", w.card_id("DEMO-PRIZ")}, {"Priz grubu", "I2"}}));
  EXPECT_EQ(stock::field_number(*st.find_item_by_id("I2"), "qty"), 26.0);
  EXPECT_EQ(stock::field_number(*st.find_item_by_id(w.card_id("DEMO-PRIZ")), "qty"), 94.0);
  EXPECT_EQ(st._stock_movements.size(), movements_before + 2);
  EXPECT_EQ(w.prompts->count("save_file"), 0u);  // no report PDF during a tour
  EXPECT_EQ(ledger_rows(), rows);

  w.ctl().stop();
  EXPECT_EQ(stored("stock/items_v1"), items);
  EXPECT_EQ(stored("stock/movements_v1"), moves);
  EXPECT_EQ(stored("stock/dxf_match_v1"), links);
  QFile f(stock_ini());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), ini_before);
  EXPECT_EQ(ledger_rows(), rows);
  EXPECT_EQ(st._stock_items.size(), 3u);
  EXPECT_EQ(st.dxf_matches(), (Record{{"Priz grubu", "I2"}}));
  EXPECT_FALSE(is_learning_in_progress());
  EXPECT_TRUE(test::TourSettings::value(kLearningCrashSnapshotKey).isEmpty());
}

TEST_F(TourWindow, ATourACrashInterruptedIsUndoneWhenTheNextWindowStarts) {
  const Record own_demo_code = card("I20240101090000000001", "DEMO-X", "Kendi deneme kartım", 3, 0);
  const Record hand_made_socket = card("I20240101090000000002", "DEMO-PRIZ", "Elle açılmış kart", 8, 0);
  store_stock({own_demo_code, hand_made_socket}, {}, Record::object());
  {
    Window w(settings_.dir());
    w.start();
    ASSERT_TRUE(w.next());
    ASSERT_TRUE(w.next());
    ASSERT_TRUE(w.next());
    ASSERT_EQ(w.demo_cards(), 6u);  // five of the tour's and the hand-made one
    // As if a demo card had reached the store, and the regions had been stored.
    Record leaked = learning::make_demo_card(learning::DEMO_PRODUCTS[0]);
    store_stock({own_demo_code, hand_made_socket, leaked}, {}, Record{{"Priz", leaked["id"]}});
    test::write_file(regions_, platform::json_dump(
        Record{{platform::resolved_path_text(*learning::tutorial_dxf_path()), Record::array()}}, 2));
    // The window goes without ending the tour, as a crash would.
  }
  EXPECT_TRUE(is_learning_in_progress());

  Window w(settings_.dir());
  int offered = 0;
  ui::set_welcome_dialog_runner([&](QDialog&) { return ++offered, int(QDialog::Rejected); });
  w.tour().setup_after_show();
  EXPECT_TRUE(w.messages.contains(QString::fromUtf8(learning::kRecoveredText)));
  EXPECT_FALSE(is_learning_in_progress());
  std::vector<std::string> ids;
  for (const Record& c : w.depo().store()._stock_items) ids.push_back(stock::field_text(c, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"I20240101090000000001", "I20240101090000000002"}));
  EXPECT_FALSE(stored("stock/items_v1").contains(QStringLiteral("Demo Priz")));
  EXPECT_EQ(w.depo().store().dxf_matches(), Record::object());
  EXPECT_EQ(platform::json_parse(test::read_file(regions_)), Record::object());
  // The welcome is offered again: neither a completion nor a skip was stored.
  ASSERT_TRUE(test::wait_until([&] { return offered == 1; }));
}

TEST_F(TourWindow, LedgerPassesWaitWhileTheTourBlocksTheLedger) {
  Window w(settings_.dir());
  w.start();
  stock::StockMovementStore& ledger = stock::get_stock_movement_store();
  const std::int64_t id = ledger.append("I9", "Priz", "IN", 1, 1, "", "Blok A şantiyesi");
  const auto project_of = [&] {
    for (const auto& r : ledger.query_page({}, 5000))
      if (r.id == id) return r.project_name;
    return std::string("<none>");
  };
  QTabWidget* tabs = w.win->widgets()._main_tabs;
  tabs->setCurrentWidget(w.win->widgets()._stock_mov_tab);
  QApplication::processEvents();
  EXPECT_EQ(project_of(), "");
  tabs->setCurrentIndex(0);
  w.ctl().stop();
  tabs->setCurrentWidget(w.win->widgets()._stock_mov_tab);
  QApplication::processEvents();
  EXPECT_EQ(project_of(), "Blok A şantiyesi");
}

}  // namespace

// The tour sets the cable unit its demo drawing needs; the user's own choice comes back when the
// tour is skipped, and at the next start after a window closed in mid-tour, so that the next
// drawing is not measured in the tour's unit.
TEST_F(TourWindow, TheUsersCableUnitComesBackAfterTheTourAndAfterAnInterruptedOne) {
  const auto play_past_the_unit_step = [](Window& w) {
    w.start();
    while (w.ctl().is_active() && w.step() != "cable_bucket")
      ASSERT_TRUE(w.next()) << w.step() << ": " << w.messages.back().toStdString();
    EXPECT_EQ(w.win->widgets().cable_unit_combo->currentData().toString(), "mm");
  };
  const auto choose = [](Window& w, const char* unit) {
    QComboBox* combo = w.win->widgets().cable_unit_combo;
    combo->setCurrentIndex(combo->findData(QString::fromLatin1(unit)));
  };
  {
    Window w(settings_.dir());
    choose(w, "cm");
    play_past_the_unit_step(w);
    w.ctl().overlay()->tooltip()->skip_btn->click();
    EXPECT_FALSE(w.ctl().is_active());
    EXPECT_EQ(w.win->widgets().cable_unit_combo->currentData().toString(), "cm");
    EXPECT_TRUE(test::TourSettings::value(kLearningCableUnitKey).isEmpty());
  }
  {
    Window w(settings_.dir());
    choose(w, "m");
    play_past_the_unit_step(w);
    // The window goes without ending the tour, as a crash would.
  }
  ASSERT_TRUE(is_learning_in_progress());
  Window w(settings_.dir());
  ui::set_welcome_dialog_runner([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_EQ(w.win->widgets().cable_unit_combo->currentData().toString(), "auto");
  w.tour().setup_after_show();
  EXPECT_TRUE(w.messages.contains(QString::fromUtf8(learning::kRecoveredText)));
  EXPECT_EQ(w.win->widgets().cable_unit_combo->currentData().toString(), "m");
  EXPECT_TRUE(test::TourSettings::value(kLearningCableUnitKey).isEmpty());
}

// While a tour runs the stock tab says, at its top, that what is changed there meanwhile is undone
// when the tour ends; before and after the tour it says nothing of the kind.
TEST_F(TourWindow, TheStockTabSaysItsChangesAreUndoneWhileATourRuns) {
  Window w(settings_.dir());
  ui::DepoTab& depo = w.depo();
  QTabWidget* tabs = w.win->widgets()._main_tabs;
  tabs->setCurrentWidget(&depo);
  QLabel* notice = depo.tour_notice();
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisible());

  w.start();
  ASSERT_TRUE(w.ctl().is_active());
  // The user goes to the stock tab during the tour.
  tabs->setCurrentWidget(&depo);
  QApplication::processEvents();
  ASSERT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->text().contains(QStringLiteral("tur bitince geri alınır")));
  // At the top of the tab, whole and in sight: not inside the part that scrolls.
  auto* scroll = depo.findChild<QWidget*>(QStringLiteral("depoTabScroll"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->isAncestorOf(notice));
  EXPECT_TRUE(depo.rect().contains(QRect(notice->mapTo(&depo, QPoint(0, 0)), notice->size())));
  EXPECT_LE(notice->geometry().bottom(), scroll->geometry().top());
  EXPECT_EQ(test::readability_faults(notice), std::vector<std::string>{});

  w.ctl().overlay()->tooltip()->skip_btn->click();
  ASSERT_FALSE(w.ctl().is_active());
  tabs->setCurrentWidget(&depo);
  QApplication::processEvents();
  EXPECT_FALSE(notice->isVisible());
}
