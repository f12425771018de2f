// The regions of the drawing on screen and their store: a drawing opens with its stored regions
// (and without the report of the one before), the combo and the active region follow them, and
// a region drawn while the store cannot be written still counts.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>

#include "app/drawing/layer_filter.h"
#include "app/drawing/load_flow.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/region_drag.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/metraj_calculation_dialog.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
#include "app/wait_for_load.h"
#include "cad_engine/takeoff/region_store.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"

using namespace velkora;
using namespace velkora::app;
using test::TakeoffWindow;
namespace fs = std::filesystem;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

std::vector<QString> combo_items(QComboBox* c) {
  std::vector<QString> out;
  for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
  return out;
}

void add_symbol(TakeoffWindow& f, double x, double y) {
  SelectionGroup g;
  g.name = "Priz";
  g.color = takeoff::Rgba{10, 20, 30, 255};
  g.handles = std::vector<std::string>{"P1"};
  g.points = std::vector<takeoff::GroupPoint>{{x, y}};
  g.region_idx = takeoff::RegionIndex{};
  f.win->selection_groups()._append_group(std::move(g), {GuardKey::of_handles({"P1"})});
}

}  // namespace

TEST(RegionWindow, ADrawingOpensWithItsStoredRegionsAndWithoutTheOldReport) {
  test::TempDir dir;
  TakeoffWindow f;
  RegionTools& regions = f.win->region_tools();
  regions.set_program_folder(dir.path());
  const fs::path plan = dir / "plan.dxf";
  nlohmann::ordered_json store = nlohmann::ordered_json::object();
  store[takeoff::region_store_key(plan)] = platform::json_parse(R"([
    {"name": " Zemin ", "rect": [0, 0, 32, 20], "floor_multiplier": 1500},
    {"name": "Kat", "rect": ["x", 0, 1, 1]},
    {"name": "Zemin", "rect": [40, 0, 80, 20]}
  ])");
  test::write_file(regions._region_store_path(), platform::json_dump(store, 2));

  // The report of the drawing before is on screen when the next one's regions are read.
  add_symbol(f, 1, 1);
  f.win->metraj()._run_metraj_calculation();
  ASSERT_FALSE(f.ui()._metraj_report_group->isHidden());
  regions._load_regions_for_path(QString::fromStdString(plan.string()));
  EXPECT_EQ(f.scene()._calculated_results, nullptr);
  EXPECT_TRUE(f.ui()._metraj_report_group->isHidden());

  // Only the element with the unreadable rectangle is skipped; names may repeat.
  ASSERT_EQ(f.scene()._region_defs.size(), 2u);
  EXPECT_EQ(f.scene()._region_active_idx, 0);
  EXPECT_EQ(combo_items(f.ui()._cmb_regions), (std::vector<QString>{"Tüm çizim", "Zemin", "Zemin"}));
  EXPECT_EQ(f.ui()._cmb_regions->currentIndex(), 1);
  EXPECT_TRUE(f.ui()._cmb_regions->isEnabled());
  // The popup lists whole names, each also as its tooltip, however narrow the field.
  QComboBox* combo = f.ui()._cmb_regions;
  EXPECT_GE(combo->view()->minimumWidth(), combo->fontMetrics().horizontalAdvance("Zemin"));
  EXPECT_EQ(combo->itemData(2, Qt::ToolTipRole).toString(), "Zemin");
  // The flow filters next: the view shows the first region only.
  const auto [in_first, total] = f.win->layer_filter()._apply_layer_filter(true);
  EXPECT_GT(in_first, 0u);
  EXPECT_LT(in_first, total);

  // A stored multiplier beyond the dialog's range opens at its end.
  f.prompts->dialogs.push_back([](QDialog& d) {
    EXPECT_EQ(dynamic_cast<_MetrajCalculationDialog&>(d).region_rows().at(0).floor->value(), 999);
    return int(QDialog::Rejected);
  });
  f.ui()._btn_metraj_hesapla->click();
  EXPECT_EQ(f.prompts->count("exec_dialog"), 1u);

  // Choosing another entry of the combo changes the view, never the result.
  f.win->metraj()._run_metraj_calculation();
  const JsonPtr result = f.scene()._calculated_results;
  f.ui()._cmb_regions->setCurrentIndex(0);
  EXPECT_EQ(f.scene()._region_active_idx, -1);
  EXPECT_EQ(f.win->layer_filter()._apply_layer_filter(true).first, total);
  EXPECT_EQ(f.scene()._calculated_results, result);
  EXPECT_FALSE(f.ui()._metraj_report_group->isHidden());

  // A drawing without an entry has no regions.
  regions._load_regions_for_path(QString::fromStdString((dir / "other.dxf").string()));
  EXPECT_TRUE(f.scene()._region_defs.empty());
  EXPECT_EQ(f.scene()._region_active_idx, -1);
  EXPECT_EQ(combo_items(f.ui()._cmb_regions), std::vector<QString>{"Tüm çizim"});
}

TEST(RegionWindow, ARegionDrawnWhileTheStoreCannotBeWrittenStillCounts) {
  test::TempDir dir;
  TakeoffWindow f;
  // A file where the program folder should be: no store can be written beneath it.
  test::write_file(dir / "taken", "");
  f.win->region_tools().set_program_folder(dir / "taken");
  f.win->load_flow()._current_path = QString::fromStdString((dir / "plan.dxf").string());
  EXPECT_THROW(f.win->region_tools()._save_regions_for_current(), std::runtime_error);

  test::draw_region(f, {20, 20}, {300, 250}, "Çatı katı");
  ASSERT_EQ(f.scene()._region_defs.size(), 1u);
  EXPECT_EQ(f.ui()._cmb_regions->currentText(), "Çatı katı");
  EXPECT_EQ(f.events, std::vector<std::string>{"region_defined"});
  EXPECT_EQ(test::entry_names(dir.path()), std::vector<std::string>{"taken"});
}

TEST(RegionWindow, OpeningADrawingAgainBringsBackItsStoredRegions) {
  test::TempDir dir;
  TakeoffWindow f(0);
  f.win->region_tools().set_program_folder(dir.path());
  const QString path = QString::fromStdString(test::write_six_line_dxf(dir.path(), "kat.dxf").string());
  f.win->load_flow()._open_dxf_path(path);
  ASSERT_TRUE(test::wait_for_load(*f.win));
  ASSERT_EQ(f.scene().segment_count(), 6u);
  EXPECT_TRUE(f.scene()._region_defs.empty());

  // A region tight around the first segment, kept in the store and then forgotten in memory.
  const double* seg = f.scene()._norm_buf_full->data();
  f.scene()._region_defs = {{"Duvar",
                             {std::min(seg[0], seg[2]) - 1, std::min(seg[1], seg[3]) - 1,
                              std::max(seg[0], seg[2]) + 1, std::max(seg[1], seg[3]) + 1}}};
  f.win->region_tools()._save_regions_for_current();
  f.scene()._region_defs.clear();
  f.scene()._region_active_idx = -1;

  f.win->load_flow()._open_dxf_path(path);
  ASSERT_TRUE(test::wait_for_load(*f.win));
  ASSERT_EQ(f.scene()._region_defs.size(), 1u);
  EXPECT_EQ(f.scene()._region_active_idx, 0);
  EXPECT_EQ(f.ui()._cmb_regions->currentText(), "Duvar");
  const auto [shown, total] = f.win->layer_filter()._apply_layer_filter(true);
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, total);
}
