// The whole guided tour played through the real window on the demo drawing: every one of the
// fourteen steps succeeds with the autoplay's constants, each step's tooltip reads whole beside
// its ringed widget, the takeoff the tour builds is the one the drawing was made for, the
// deduction goes through the stock tab's own dialog (a cancelled one fails the step), and at the
// end the stock, the ledger and the region store are as the user left them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <map>

#include "app/home_env.h"
#include "app/shell/canvas_host.h"
#include "app/takeoff/selection_group_list.h"
#include "app/tour_window.h"
#include "cad_engine/services/tour_flags.h"
#include "cad_engine/ui/learning_mode/tour_autoplay.h"
#include "cad_engine/ui/learning_mode/tour_overlay.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "support/widget_readability.h"

using namespace velkora;
using stock::Record;
using test::card;
using test::ledger_rows;
using app::SelectionGroup;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

using TourAutoplay = test::TourWindowTest;

const SelectionGroup* group_named(app::MainWindow& win, const std::string& name) {
  for (const auto& e : win.scene()._selection_groups.entries())
    if (e.group.name == name) return &e.group;
  return nullptr;
}

double qty_of(app::MainWindow& win, const std::string& id) {
  const Record* c = win.widgets()._depo_tab->store().find_item_by_id(id);
  return c ? stock::field_number(*c, "qty").value_or(-1) : -1;
}

TEST_F(TourAutoplay, WholeTourOnDemoDrawing) {
  // The user's stock, and the stored regions of a drawing of the user's.
  store_stock({card("I1", "KBL-25", "Kablo 2,5", 300, 20, 14.0), card("I2", "PRZ-16", "Priz 16A", 40, 5, 32.5)},
              {Record{{"id", "M1"}, {"item_id", "I1"}, {"type", "IN"}, {"qty", 10.0}}}, Record{{"Priz", "I2"}});
  const QByteArray stock_before = stock_file_bytes();
  const std::string own_key = platform::resolved_path_text(settings_.dir() / "own.dxf");
  test::write_file(regions_, platform::json_dump(Record{{own_key, Record::array()}}, 2));
  const std::string demo_key = platform::resolved_path_text(*learning::tutorial_dxf_path());

  Window w(settings_.dir());
  app::MainWindow& win = *w.win;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  const std::int64_t rows_before = ledger_rows();

  // The first deduction dialog is cancelled, the second confirmed as the tour's links propose.
  Record proposed;
  w.prompts->dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
  w.prompts->dialogs.push_back([&](QDialog& d) {
    proposed = dynamic_cast<ui::DxfStockMatchDialog&>(d).matches();
    return ui::DxfStockMatchDialog::RESULT_DEDUCT_ONLY;
  });

  // What each step leaves behind, checked once the tour has moved on from it.
  const std::map<std::string, std::function<void()>> after = {
      {"open_project",
       [&] {
         EXPECT_TRUE(test::demo_on_screen(win));
         EXPECT_EQ(w.demo_cards(), 5u);
       }},
      {"define_region",
       [&] {
         ASSERT_EQ(win.scene()._region_defs.size(), 1u);
         EXPECT_EQ(win.scene()._region_defs[0].name, "Zemin Kat");
         EXPECT_EQ(win.scene()._region_defs[0].rect, learning::_drawing_bounds(win.scene()._norm_buf_full));
         EXPECT_EQ(win.scene()._region_active_idx, 0);
         EXPECT_TRUE(platform::json_parse(test::read_file(regions_)).contains(demo_key));
       }},
      {"magic_pick",
       [&] {
         const SelectionGroup* g = group_named(win, "DEMO_PRIZ");
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->handles->size(), 14u);
       }},
      {"depo_match",
       [&] { EXPECT_EQ(w.depo().store().dxf_matches().value("DEMO_PRIZ", ""), w.card_id("DEMO-PRIZ")); }},
      {"cable_unit", [&] { EXPECT_EQ(win.widgets().cable_unit_combo->currentData().toString(), "mm"); }},
      {"cable_bucket",
       [&] {
         const SelectionGroup* g = group_named(win, "Kablo · KABLO_2.5 · (255,119,0)");
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->seg_idx->size(), 26u);
         EXPECT_NEAR(*g->length_m, 54.60, 1e-9);
       }},
      {"cable_line", [&] { EXPECT_NE(group_named(win, "Kablo · 2 çizgi"), nullptr); }},
      {"cable_undo",
       [&] {
         const SelectionGroup* g = group_named(win, "Kablo · 1 çizgi");
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->seg_idx->size(), 1u);
       }},
      {"calculate",
       [&] {
         const Record& r = *win.scene()._calculated_results;
         ASSERT_EQ(r["regions"].size(), 1u);
         EXPECT_EQ(r["regions"][0]["name"], "Zemin Kat");
         EXPECT_EQ(r["regions"][0]["floor_multiplier"], 1);
         EXPECT_EQ(r["regions"][0]["apartment_multiplier"], 4);
         EXPECT_EQ(r["totals"]["DEMO_PRIZ"]["total"], 56);
         EXPECT_NEAR(r["totals"]["Kablo · KABLO_2.5 · (255,119,0)"]["total"].get<double>(), 218.4, 1e-9);
         EXPECT_EQ(r["totals"].size(), 3u);
         // The multipliers are stored with the demo drawing's region.
         EXPECT_EQ(platform::json_parse(test::read_file(regions_))[demo_key][0]["apartment_multiplier"], 4);
       }},
      {"deduct",
       [&] {
         // The sockets went to the demo card the tour linked them to, in memory only; the ledger
         // is told nothing while the tour runs.
         EXPECT_EQ(proposed.value("DEMO_PRIZ", ""), w.card_id("DEMO-PRIZ"));
         EXPECT_EQ(qty_of(win, w.card_id("DEMO-PRIZ")), 44.0);
         // The dialog also proposed the user's own cable card for the cable bucket: one movement
         // a line, newest first, the user's own movement after them.
         EXPECT_EQ(proposed.value("Kablo · KABLO_2.5 · (255,119,0)", ""), "I1");
         EXPECT_NEAR(qty_of(win, "I1"), 300.0 - 218.4, 1e-9);
         const std::vector<Record>& movements = w.depo().store()._stock_movements;
         ASSERT_EQ(movements.size(), 3u);
         EXPECT_EQ(movements[0]["item_id"], "I1");
         EXPECT_EQ(movements[1]["item_id"], w.card_id("DEMO-PRIZ"));
         EXPECT_EQ(movements[1]["qty"], 56);
         for (const Record& m : {movements[0], movements[1]}) {
           EXPECT_EQ(m["ref"], "DXF: velkora_demo.dxf");
           EXPECT_EQ(m["type"], "Çıkış");
         }
         EXPECT_EQ(movements[2]["id"], "M1");
         EXPECT_EQ(ledger_rows(), rows_before);
         EXPECT_EQ(w.prompts->count("save_file"), 0u);
         EXPECT_EQ(w.prompts->shown.back().title, "Depodan düş — tamamlandı");
       }},
  };

  w.start();
  ASSERT_TRUE(w.ctl().is_active());
  ui::LearningOverlay& overlay = *w.ctl().overlay();
  ui::LearningTooltipWidget& tip = *overlay.tooltip();
  const QRect client = win.rect();
  int shown = 0;
  while (w.ctl().is_active() && w.step() != "done") {
    const std::string step = w.step();
    SCOPED_TRACE(step);
    ++shown;
    EXPECT_EQ(tip._step_lbl->text(), QString::number(shown) + "/14");
    // The ring goes round the step's widget, and the tooltip reads whole inside the window.
    EXPECT_FALSE(overlay.target_rect().isEmpty());
    EXPECT_TRUE(client.contains(tip.geometry()));
    EXPECT_EQ(test::readability_faults(&tip), std::vector<std::string>{});

    if (step == "deduct") {
      // Cancelled: the step fails, stays current and plays again on the next press.
      EXPECT_FALSE(w.next());
      EXPECT_EQ(w.messages.back(), QString::fromUtf8(learning::kStepFailedText));
      EXPECT_TRUE(tip.next_btn->isEnabled());
      EXPECT_EQ(ledger_rows(), rows_before);
    }
    ASSERT_TRUE(w.next()) << "the step failed: " << w.messages.back().toStdString();
    if (const auto check = after.find(step); check != after.end()) check->second();
  }
  ASSERT_EQ(w.step(), "done");
  EXPECT_EQ(tip.next_btn->text(), "Bitir ✓");
  EXPECT_EQ(w.prompts->count("warning") + w.prompts->count("critical"), 0u);

  // Bitir: the demo drawing leaves the screen and the region store, the stock is put back.
  tip.next_btn->click();
  EXPECT_FALSE(w.ctl().is_active());
  EXPECT_EQ(w.messages.back(), QString::fromUtf8(learning::kCompletedText));
  EXPECT_EQ(test::TourSettings::value(kLearningCompletedVersionKey), "2.0.0");
  EXPECT_FALSE(is_learning_in_progress());
  EXPECT_FALSE(win.load_flow()._current_path);
  EXPECT_EQ(win.scene().segment_count(), 0u);
  EXPECT_TRUE(win.scene()._selection_groups.empty());
  EXPECT_TRUE(win.scene()._region_defs.empty());
  EXPECT_EQ(platform::json_parse(test::read_file(regions_)), (Record{{own_key, Record::array()}}));
  EXPECT_EQ(stock_file_bytes(), stock_before);
  EXPECT_EQ(ledger_rows(), rows_before);
  EXPECT_EQ(w.demo_cards(), 0u);
  EXPECT_EQ(qty_of(win, "I1"), 300.0);
  EXPECT_EQ(w.depo().store()._stock_movements.size(), 1u);
  EXPECT_EQ(w.depo().store().dxf_matches(), (Record{{"Priz", "I2"}}));
  EXPECT_FALSE(w.depo().store()._ledger_blocked());
}

// The widget each step rings, found the way the user sees the window: the first stock-link combo
// of the group rows for the linking step.
QWidget* step_target(app::MainWindow& win, const std::string& step) {
  app::FrameWidgets& ui = win.widgets();
  const std::map<std::string, QWidget*> fixed = {
      {"hosgeldin", ui._canvas_host},         {"intro", ui._btn_open},
      {"open_project", ui._btn_open},         {"project_ready", ui._canvas_host},
      {"define_region", ui._btn_define_region}, {"magic_pick", ui.magic_btn},
      {"cable_unit", ui.cable_unit_combo},    {"cable_bucket", ui.cable_btn},
      {"cable_line", ui.cable_line_btn},      {"cable_undo", ui.cable_line_btn},
      {"calculate", ui._btn_metraj_hesapla},  {"deduct", ui._btn_metraj_depodan_dus},
      {"done", ui._btn_metraj_depodan_dus}};
  if (step == "depo_match") return ui._selection_rows_host->findChild<QComboBox*>();
  const auto it = fixed.find(step);
  return it == fixed.end() ? nullptr : it->second;
}

// The scroll areas that hide some of `w` from sight, by object name; none when it is in full view.
std::vector<std::string> clipping_scroll_areas(QWidget* w) {
  std::vector<std::string> out;
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(w)) continue;
    const QRect in_view(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    if (!area->viewport()->rect().contains(in_view)) out.push_back(area->objectName().toStdString());
  }
  return out;
}

// At the window's own default size the side panel scrolls: every step's widget is brought into
// view before its ring is drawn, the ring stands on that widget, and the tooltip stays inside the
// window beside it. The tour is started from the stock tab, as a user may, and the unit the user
// had chosen for cables is theirs again once the tour is over.
TEST_F(TourAutoplay, EveryStepRingsItsWidgetInViewAtTheDefaultWindowSize) {
  Window w(settings_.dir(), QSize(1120, 700));
  app::MainWindow& win = *w.win;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  QComboBox* unit = win.widgets().cable_unit_combo;
  unit->setCurrentIndex(unit->findData(QStringLiteral("cm")));
  w.prompts->dialogs.push_back([](QDialog&) { return ui::DxfStockMatchDialog::RESULT_DEDUCT_ONLY; });
  QTabWidget* tabs = win.widgets()._main_tabs;
  tabs->setCurrentWidget(win.widgets()._depo_tab);

  w.start();
  ASSERT_TRUE(w.ctl().is_active());
  EXPECT_EQ(tabs->currentWidget(), win.widgets().takeoff_tab);
  ui::LearningOverlay& overlay = *w.ctl().overlay();
  ui::LearningTooltipWidget& tip = *overlay.tooltip();
  bool side_panel_scrolled = false;
  while (w.ctl().is_active()) {
    const std::string step = w.step();
    SCOPED_TRACE(step);
    QWidget* target = step_target(win, step);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisible());
    EXPECT_EQ(clipping_scroll_areas(target), std::vector<std::string>{});
    const QRect on_target(target->mapTo(&win, QPoint(0, 0)), target->size());
    EXPECT_EQ(overlay.target_rect(), on_target);
    EXPECT_TRUE(overlay.ring()->isVisible());
    EXPECT_EQ(overlay.ring()->geometry(), on_target.adjusted(-8, -8, 8, 8));
    EXPECT_FALSE(overlay.ring()->geometry().intersects(win.statusBar()->geometry()));
    EXPECT_TRUE(win.rect().contains(overlay.ring()->geometry()));
    EXPECT_TRUE(win.rect().contains(tip.geometry()));
    EXPECT_FALSE(tip.geometry().intersects(overlay.ring()->geometry()));
    for (QWidget* p = target; p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p); area && area->verticalScrollBar()->value() > 0)
        side_panel_scrolled = true;
    if (step == "done") {
      tip.next_btn->click();
      break;
    }
    ASSERT_TRUE(w.next()) << "the step failed: " << w.messages.back().toStdString();
  }
  // The panel was too short for all its buttons: the tour did have to scroll.
  EXPECT_TRUE(side_panel_scrolled);
  EXPECT_FALSE(w.ctl().is_active());
  EXPECT_EQ(w.messages.back(), QString::fromUtf8(learning::kCompletedText));
  EXPECT_EQ(unit->currentData().toString(), "cm");
}

}  // namespace
