// The takeoff calculation on the window: a region drawn and named on the canvas, a symbol group
// picked in it, "Hesapla" with its multiplier dialog, and the report panel's rows; the dialog's
// edges (no groups, cancelled, no regions) and failed calculations that keep the last result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "app/drawing/load_flow.h"
#include "app/home_env.h"
#include "app/region_drag.h"
#include "app/shell/text_util.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/metraj_calculation_dialog.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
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

// A window whose region store lives in a folder of its own, with `plan.dxf` there as the drawing
// on screen.
struct StoreWindow {
  test::TempDir dir;
  TakeoffWindow f;
  fs::path plan = dir / "plan.dxf";

  StoreWindow() {
    f.win->region_tools().set_program_folder(dir.path());
    f.win->load_flow()._current_path = QString::fromStdString(plan.string());
  }
  fs::path store() const { return f.win->region_tools()._region_store_path(); }
};

// A symbol group as the symbol tools commit it: one point per handle, in region `region`.
SelectionGroup symbol(const std::string& name, std::vector<takeoff::GroupPoint> points,
                      takeoff::RegionIndex region = std::nullopt) {
  SelectionGroup g;
  g.name = name;
  g.color = takeoff::Rgba{10, 20, 30, 255};
  g.handles = std::vector<std::string>{};
  for (std::size_t i = 0; i < points.size(); ++i) g.handles->push_back(name + std::to_string(i));
  g.points = std::move(points);
  g.visible = true;
  g.region_idx = region;
  return g;
}

void add(TakeoffWindow& f, SelectionGroup g) {
  std::vector<GuardKey> keys;
  if (g.handles) keys.push_back(GuardKey::of_handles(*g.handles));
  f.win->selection_groups()._append_group(std::move(g), std::move(keys));
}

// The report panel's rows as a user reads them.
std::vector<QString> report_rows(TakeoffWindow& f) {
  std::vector<QString> out;
  QVBoxLayout* lay = f.ui()._metraj_report_rows_layout;
  for (int i = 0; i < lay->count(); ++i) {
    if (auto* label = qobject_cast<QLabel*>(lay->itemAt(i)->widget())) {
      out.push_back(QTextDocumentFragment::fromHtml(label->text()).toPlainText().replace(QChar(0xa0), ' '));
    }
  }
  return out;
}

bool report_shown(TakeoffWindow& f) { return !f.ui()._metraj_report_group->isHidden(); }

QString plain(const QLabel* label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); }

// A dialog script: checks the dialog with `look`, then presses "Hesapla".
std::function<int(QDialog&)> accept_with(std::function<void(_MetrajCalculationDialog&)> look) {
  return [look](QDialog& d) {
    auto* dialog = dynamic_cast<_MetrajCalculationDialog*>(&d);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return int(QDialog::Rejected);
    look(*dialog);
    QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(ok->text(), "Hesapla");
    ok->click();
    return d.result();
  };
}

}  // namespace

TEST(MetrajWindow, DrawARegionPickInItCalculateAndReadTheReport) {
  StoreWindow w;
  TakeoffWindow& f = w.f;

  // Drag a region over the left half of the view and name it.
  test::draw_region(f, {200, 290}, {10, 10}, "  Zemin <Kat> & Çatı ");
  ASSERT_EQ(f.scene()._region_defs.size(), 1u);
  const RegionDef region = f.scene()._region_defs[0];
  EXPECT_EQ(region.name, "Zemin <Kat> & Çatı");
  EXPECT_EQ(f.scene()._region_active_idx, 0);
  // The store holds it under the drawing's path, before any calculation.
  EXPECT_EQ(takeoff::load_regions(w.store(), w.plan), std::vector<RegionDef>{region});

  // A symbol group picked in the active region, and one made over the whole drawing outside it.
  const double cx = (region.rect[0] + region.rect[2]) / 2, cy = (region.rect[1] + region.rect[3]) / 2;
  add(f, symbol("Priz", {{cx, cy}, {cx, cy}}, 0));
  add(f, symbol("Lamba", {{1e6, 1e6}}));
  EXPECT_FALSE(report_shown(f));

  f.prompts->dialogs.push_back(accept_with([](_MetrajCalculationDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Metraj hesabı — kat × daire");
    ASSERT_EQ(d.region_rows().size(), 1u);
    // The region's name reaches the rich-text label as typed, not as markup.
    bool named = false;
    for (const QLabel* l : d.findChildren<QLabel*>()) named = named || plain(l) == "Zemin <Kat> & Çatı";
    EXPECT_TRUE(named);
    EXPECT_EQ(d.findChild<QLabel*>("metrajNoRegionHint"), nullptr);
    EXPECT_EQ(d.region_rows()[0].floor->value(), 1);
    d.region_rows()[0].floor->setValue(3);
    d.region_rows()[0].apartment->setValue(2);
  }));
  f.clear_messages();
  f.ui()._btn_metraj_hesapla->click();

  EXPECT_TRUE(report_shown(f));
  EXPECT_EQ(report_rows(f), (std::vector<QString>{
                                "Zemin <Kat> & Çatı  (3 kat × 2 daire)",
                                "Priz: 2 × 3 × 2 = 12 adet",
                                "Genel  (1 kat × 1 daire)",
                                "Lamba: 1 × 1 × 1 = 1 adet",
                                "TOPLAM",
                                "Priz: 12 adet",
                                "Lamba: 1 adet",
                            }));
  EXPECT_EQ(f.messages, std::vector<QString>{"Metraj hesaplandı: 2 bölge · 2 kalem"});
  EXPECT_TRUE(f.ui()._btn_metraj_depodan_dus->isEnabled());
  EXPECT_EQ(f.events, (std::vector<std::string>{"region_defined", "metraj_calculated"}));
  // The multipliers entered are stored with the region.
  const std::vector<RegionDef> stored = takeoff::load_regions(w.store(), w.plan);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].floor_multiplier, 3);
  EXPECT_EQ(stored[0].apartment_multiplier, 2);

  // Drawing another region leaves the report as it is, until the next "Hesapla".
  test::draw_region(f, {210, 290}, {390, 10}, "Çatı");
  ASSERT_EQ(f.scene()._region_defs.size(), 2u);
  EXPECT_TRUE(report_shown(f));

  // A new group drops the result; the deduction button stays for its handler to refuse.
  add(f, symbol("Anahtar", {{cx, cy}}, 0));
  EXPECT_FALSE(report_shown(f));
  EXPECT_EQ(f.scene()._calculated_results, nullptr);
  EXPECT_TRUE(f.ui()._btn_metraj_depodan_dus->isEnabled());
}

TEST(MetrajWindow, HesaplaAsksOnlyWithGroupsAndCancellingChangesNothing) {
  StoreWindow w;
  TakeoffWindow& f = w.f;
  f.ui()._btn_metraj_hesapla->click();
  EXPECT_EQ(f.messages, std::vector<QString>{
                            "Önce en az bir seçim grubu oluşturun (sihirli seçim, kutu eşleşme veya kablo metrajı)."});
  EXPECT_EQ(f.prompts->count("exec_dialog"), 0u);

  add(f, symbol("Priz", {{1, 1}}));
  f.scene()._general_floor_mult = 2;
  f.scene()._general_apartment_mult = 3;
  // Cancelled after editing: nothing is written, nothing calculated.
  f.prompts->dialogs.push_back([](QDialog& d) {
    auto& dialog = dynamic_cast<_MetrajCalculationDialog&>(d);
    dialog.general_floor_spin()->setValue(9);
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    return d.result();
  });
  f.ui()._btn_metraj_hesapla->click();
  EXPECT_EQ(f.prompts->count("exec_dialog"), 1u);
  EXPECT_EQ(f.scene()._calculated_results, nullptr);
  EXPECT_EQ(f.scene()._general_floor_mult, 2);
  EXPECT_FALSE(fs::exists(w.store()));

  // Without regions only "Genel" is asked for, with the hint, from the general multipliers.
  f.prompts->dialogs.push_back(accept_with([](_MetrajCalculationDialog& d) {
    EXPECT_TRUE(d.region_rows().empty());
    EXPECT_NE(d.findChild<QLabel*>("metrajNoRegionHint"), nullptr);
    EXPECT_EQ(d.general_floor_spin()->value(), 2);
    EXPECT_EQ(d.general_apartment_spin()->value(), 3);
    d.general_apartment_spin()->setValue(4);
  }));
  f.ui()._btn_metraj_hesapla->click();
  EXPECT_EQ(report_rows(f), (std::vector<QString>{"Genel  (2 kat × 4 daire)", "Priz: 1 × 2 × 4 = 8 adet", "TOPLAM",
                                                  "Priz: 8 adet"}));
  EXPECT_EQ(f.scene()._general_apartment_mult, 4);
}

TEST(MetrajWindow, AnEmptyRunHidesTheReportAndDisablesTheDeduction) {
  TakeoffWindow f;
  f.ui()._btn_metraj_depodan_dus->setEnabled(true);
  f.win->metraj()._run_metraj_calculation();
  ASSERT_NE(f.scene()._calculated_results, nullptr);
  EXPECT_FALSE(report_shown(f));
  EXPECT_FALSE(f.ui()._btn_metraj_depodan_dus->isEnabled());
  EXPECT_EQ(f.status(), "Metraj hesaplandı: 0 bölge · 0 kalem");
}

TEST(MetrajWindow, AFailedCalculationShowsTheErrorAndKeepsTheLastResult) {
  const struct {
    const char* name;
    std::function<void(TakeoffWindow&)> spoil;
    const char* detail;
  } cases[] = {
      {"multipliers past 64 bits",
       [](TakeoffWindow& f) {
         // Multipliers as a hand-edited store or package may hold them.
         f.scene()._region_defs = {{"Kule", {0, 0, 100, 100}, std::numeric_limits<std::int64_t>::max() / 2, 4}};
       },
       "64 bitlik"},
      {"a cable length that is no number",
       [](TakeoffWindow& f) {
         add(f, SelectionGroup::from_record(
                    platform::json_parse(R"({"kind": "cable", "name": "NYM", "length_m": "uzun", "seg_idx": [0]})")));
       },
       "'NYM' kablo grubunun uzunluğu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TakeoffWindow f;
    add(f, symbol("Priz", {{1, 1}}));
    EXPECT_TRUE(f.win->metraj()._run_metraj_calculation());
    const JsonPtr before = f.scene()._calculated_results;
    ASSERT_NE(before, nullptr);
    c.spoil(f);
    // Adding a group drops the result; the restored one stands in for a package's.
    f.scene()._calculated_results = before;
    f.win->metraj()._rebuild_metraj_report();
    const std::vector<QString> rows = report_rows(f);

    EXPECT_FALSE(f.win->metraj()._run_metraj_calculation());
    ASSERT_EQ(f.prompts->count("critical"), 1u);
    EXPECT_EQ(f.prompts->shown.back().title, "Metraj hesabı hatası");
    const QString text = f.prompts->shown.back().text;
    EXPECT_TRUE(text.startsWith("Hesap sırasında beklenmedik bir hata oluştu.\n\nTeknik ayrıntı: ")) << ss(text);
    EXPECT_TRUE(text.contains(c.detail)) << ss(text);
    EXPECT_EQ(f.scene()._calculated_results, before);
    EXPECT_EQ(report_rows(f), rows);
    EXPECT_TRUE(f.ui()._btn_metraj_depodan_dus->isEnabled());
  }
}
