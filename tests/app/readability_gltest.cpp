// Every tab and dialog of the window read as a new user meets it, at 1280 × 800 and 1920 × 1080
// with the program's fonts: no widget lies over a sibling or runs out of its parent, and no
// button, label, field, combo box, group box title or tab cuts its text. A new tab or dialog
// joins the table of surfaces below with one line. Each case also leaves a screenshot in
// readability/ under the working folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QStatusBar>
#include <QAbstractItemView>
#include <QScreen>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QGroupBox>
#include <QScrollArea>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/drawing/drawing_info.h"
#include "app/drawing/layers_dialog.h"
#include "app/drawing/load_flow.h"
#include "app/drawing/scene_install.h"
#include "app/main_window.h"
#include "app/reports/report_glue.h"
#include "app/shell/terms_dialogs.h"
#include "app/shell/user_guide.h"
#include "app/stock/group_match_combos.h"
#include "app/takeoff/exploded_expansion_dialog.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/metraj_calculation_dialog.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/template_chooser_dialog.h"
#include "cad_engine/ui/admin_panel.h"
#include "cad_engine/ui/learning_mode/demo_session.h"
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"
#include "cad_engine/ui/reports/analytics_dialog.h"
#include "cad_engine/ui/reports/report_dialog.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "cad_engine/ui/stock/ledger_tab.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "home_env.h"
#include "platform/json_text.h"
#include "readability_cases.h"
#include "scripted_prompts.h"
#include "support/temp_dir.h"
#include "support/widget_readability.h"
#include "wait_for_load.h"

using namespace velkora;
using namespace velkora::app;

// Sizes read as "1280x800" in the test list.
void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// A small plan: walls, two installation layers with block references of two symbols, and a
// cable run, so the layers and block counts dialogs have rows to show.
std::string small_plan_dxf() {
  auto num = [](double v) { return std::to_string(v); };
  auto line = [&](const char* layer, int colour, double x1, double y1, double x2, double y2) {
    return "0\nLINE\n8\n" + std::string(layer) + "\n62\n" + std::to_string(colour) + "\n10\n" + num(x1) +
           "\n20\n" + num(y1) + "\n30\n0\n11\n" + num(x2) + "\n21\n" + num(y2) + "\n31\n0\n";
  };
  auto block = [&](const char* name, const std::string& content) {
    return "0\nBLOCK\n8\n0\n2\n" + std::string(name) + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n" +
           content + "0\nENDBLK\n8\n0\n";
  };
  int handle = 0x100;
  auto insert = [&](const char* layer, const char* name, double x, double y) {
    char h[16];
    std::snprintf(h, sizeof h, "%X", handle++);
    return "0\nINSERT\n5\n" + std::string(h) + "\n8\n" + layer + "\n2\n" + name + "\n10\n" + num(x) + "\n20\n" +
           num(y) + "\n30\n0\n";
  };
  std::string blocks = block("PRIZ_TOPRAKLI", line("0", 256, 0, 0, 4, 0) + line("0", 256, 4, 0, 4, 4));
  blocks += block("ARMATUR_60x60", line("0", 256, 0, 0, 6, 6) + line("0", 256, 0, 6, 6, 0));
  std::string ents;
  ents += line("MIMARI_DUVAR", 7, 0, 0, 400, 0) + line("MIMARI_DUVAR", 7, 400, 0, 400, 250);
  ents += line("MIMARI_DUVAR", 7, 400, 250, 0, 250) + line("MIMARI_DUVAR", 7, 0, 250, 0, 0);
  ents += line("E-KABLO_NYM_3x2.5", 1, 20, 20, 380, 20) + line("E-KABLO_NYM_3x2.5", 1, 380, 20, 380, 200);
  for (int i = 0; i < 6; ++i) ents += insert("E-PRIZ", "PRIZ_TOPRAKLI", 30.0 + 50 * i, 30);
  for (int i = 0; i < 4; ++i) ents += insert("E-AYDINLATMA", "ARMATUR_60x60", 60.0 + 80 * i, 150);
  return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + ents +
         "0\nENDSEC\n0\nEOF\n";
}

// What a surface needs: the window at the size under test, a loaded drawing, and the dialogs it
// opened, which are closed after the check.
class Host {
 public:
  explicit Host(QSize size) : size_(size) {}
  ~Host() {
    for (auto& f : cleanups_) f();
    owned_.clear();
    win_.reset();
  }

  QSize size() const { return size_; }
  // The main window when a surface opened it, else null.
  QWidget* open_window() const { return win_.get(); }

  MainWindow& window() {
    if (!win_) {
      win_ = std::make_unique<MainWindow>(prompts_);
      win_->resize(size_);
      win_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(win_.get()));
    }
    return *win_;
  }

  // Loads the small plan once and waits for the scene.
  MainWindow& window_with_drawing() {
    MainWindow& win = window();
    if (loaded_) return win;
    test::write_file(dir_ / "ELEKTRIK_ZEMIN_KAT_PLANI_REV03.dxf", small_plan_dxf());
    win.load_flow()._open_dxf_path(QString::fromStdString((dir_ / "ELEKTRIK_ZEMIN_KAT_PLANI_REV03.dxf").string()));
    EXPECT_TRUE(test::wait_for_load(win));
    EXPECT_EQ(prompts_->count("critical"), 0u);
    EXPECT_GT(win.scene().segment_count(), 0u);
    loaded_ = true;
    return win;
  }

  // The main window showing the tab of this title.
  QWidget* tab(const QString& title) {
    MainWindow& win = window();
    QTabWidget* tabs = win.widgets()._main_tabs;
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->tabText(i) == title) tabs->setCurrentIndex(i);
    }
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), title);
    return &win;
  }

  QWidget* keep(std::unique_ptr<QWidget> w) {
    owned_.push_back(std::move(w));
    return owned_.back().get();
  }
  void on_close(std::function<void()> f) { cleanups_.push_back(std::move(f)); }

 private:
  QSize size_;
  test::TempDir dir_;
  std::shared_ptr<test::ScriptedPrompts> prompts_ = std::make_shared<test::ScriptedPrompts>();
  std::unique_ptr<MainWindow> win_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<QWidget>> owned_;
  std::vector<std::function<void()>> cleanups_;
};

// Types `text` into `w` key by key, as a keyboard would (any character, not only ASCII).
void type_text(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// Text in every field of the stock tab's two forms, as long as a user would type it.
void fill_stock_forms(ui::DepoWidgets& w) {
  type_text(w.stock_code_edit, QStringLiteral("KBL-001"));
  type_text(w.stock_name_edit, QStringLiteral("NYM 3x2.5 kablo"));
  type_text(w.stock_barcode_edit, QStringLiteral("8690123456789"));
  w.stock_unit_combo->setCurrentIndex(w.stock_unit_combo->findText(QStringLiteral("paket")));
  w.stock_price_spin->setValue(1234567.89);
  w.stock_min_spin->setValue(2500);
  w.stock_qty_spin->setValue(98765.25);
  w.mov_type->setCurrentIndex(1);
  w.mov_qty->setValue(1250.5);
  w.mov_price->setValue(1234567.89);
  type_text(w.mov_ref, QStringLiteral("Ataşehir Konutları B Blok"));
  w.scan_auto_type->setCurrentIndex(1);
  w.scan_auto_qty->setValue(12.5);
}

QWidget* stock_tab(Host& h) {
  QWidget* top = h.tab(QStringLiteral("📦 Depo Stok Yönetimi"));
  fill_stock_forms(h.window().widgets()._depo_tab->widgets());
  return top;
}

// A new card as users most often write it: no code (the name stands in for it), a name as long
// as the wholesaler's, the cursor gone on to the barcode.
QWidget* stock_tab_new_card(Host& h) {
  QWidget* top = h.tab(QStringLiteral("📦 Depo Stok Yönetimi"));
  ui::DepoWidgets& w = h.window().widgets()._depo_tab->widgets();
  w.stock_name_edit->setFocus();
  type_text(w.stock_name_edit, QStringLiteral("NYM 3x2,5 mm² kablo, 100 m makara, gri (TSE belgeli)"));
  w.stock_barcode_edit->setFocus();
  type_text(w.stock_barcode_edit, QStringLiteral("8690123456789"));
  return top;
}

QWidget* ledger_tab(Host& h) {
  QWidget* top = h.tab(QStringLiteral("📒 Stok hareket"));
  ui::StockMovementsTab* t = h.window().widgets()._stock_mov_tab;
  type_text(t->product_edit(), QStringLiteral("NYM 3x2.5"));
  type_text(t->project_edit(), QStringLiteral("Ataşehir Konutları"));
  t->type_combo()->setCurrentIndex(t->type_combo()->findText(QStringLiteral("ADJUST")));
  return top;
}

QWidget* appearance_page(Host& h, int page) {
  MainWindow& win = h.window();
  win._open_admin_panel();
  ui::AdminPanelDialog* dlg = win._admin_dialog();
  dlg->tabs()->setCurrentIndex(page);
  h.on_close([dlg] { dlg->close(); });
  return dlg;
}

QWidget* user_guide(Host& h) {
  QDialog* dlg = build_user_guide_dialog(&h.window());
  dlg->show();
  h.on_close([p = QPointer<QDialog>(dlg)] {
    if (p) p->close();
  });
  return dlg;
}

// At start the acceptance dialog comes before the window and its application-wide style sheet.
QWidget* terms_accept(Host& h) {
  const QString sheet = qApp->styleSheet();
  qApp->setStyleSheet(QString());
  h.on_close([sheet] { qApp->setStyleSheet(sheet); });
  QWidget* dlg = h.keep(std::make_unique<EulaAcceptDialog>());
  dlg->show();
  return dlg;
}

QWidget* terms_view(Host& h) {
  QWidget* dlg = h.keep(std::make_unique<EulaViewDialog>(&h.window()));
  dlg->show();
  return dlg;
}

// The tour's offers: the welcome at start-up and the same dialog behind the status-bar button.
template <class Dialog>
QWidget* tour_dialog(Host& h) {
  QWidget* dlg = h.keep(std::make_unique<Dialog>(&h.window()));
  dlg->show();
  return dlg;
}

QWidget* layers_dialog(Host& h) {
  MainWindow& win = h.window_with_drawing();
  win.layers_dialog()._open_layers_dialog();
  QDialog* dlg = win.layers_dialog()._layers_dialog();
  h.on_close([dlg] { dlg->close(); });
  return dlg;
}

QWidget* block_counts(Host& h) {
  MainWindow& win = h.window_with_drawing();
  std::unique_ptr<QDialog> dlg = win.drawing_info().make_block_counts_dialog();
  EXPECT_NE(dlg, nullptr);
  if (!dlg) return nullptr;
  QWidget* top = h.keep(std::move(dlg));
  top->show();
  return top;
}

// Stock cards with long names and codes, as a warehouse holds them.
const std::vector<stock::Record>& sample_cards() {
  static const std::vector<stock::Record> cards = [] {
    std::vector<stock::Record> v;
    for (const auto& [id, code, name, qty] :
         {std::tuple{"I1", "PRZ-TOPRAKLI-01", "Priz, topraklı, beyaz, sıva altı", 120.0},
          std::tuple{"I2", "NYM-3X2.5", "Kablo NYM 3x2,5 mm² (100 m makara)", 850.0},
          std::tuple{"I3", "ANH-KOMUTATOR", "Anahtar, komütatör, beyaz", 4.0}}) {
      stock::Record r = stock::Record::object();
      r["id"] = id;
      r["code"] = code;
      r["name"] = name;
      r["price"] = 1234.5;
      r["qty"] = qty;
      v.push_back(r);
    }
    return v;
  }();
  return cards;
}

// The selection-group rows with their stock-link combos, linked and not.
QWidget* takeoff_rows_with_links(Host& h) {
  MainWindow& win = h.window_with_drawing();
  stock::StockStore& st = win.widgets()._depo_tab->store();
  st._stock_items = sample_cards();
  st.set_dxf_match("Priz topraklı", "I1");
  st.set_dxf_match("Kablo · ELEKTRIK · (255,0,0)", "I2");
  for (const char* name : {"Priz topraklı", "Kablo · ELEKTRIK · (255,0,0)", "Anahtar komütatör"}) {
    SelectionGroup g;
    g.name = name;
    g.color = takeoff::Rgba{239, 68, 68, 255};
    g.handles = std::vector<std::string>{name};
    g.points = std::vector<takeoff::GroupPoint>{{0.0, 0.0}};
    g.visible = true;
    win.selection_groups()._append_group(std::move(g), {});
  }
  return h.tab(QStringLiteral("🧮 DXF Metraj"));
}

QWidget* deduction_dialog(Host& h) {
  const stock::Record totals = stock::Record::parse(R"json({
    "Priz topraklı": {"kind": "symbol", "unit": "adet", "total": 48},
    "Kablo · ELEKTRIK · (255,0,0)": {"kind": "cable", "unit": "m", "total": 1234.56},
    "Anahtar komütatör": {"kind": "symbol", "unit": "adet", "total": 14},
    "Aplik · 3 kopya": {"kind": "exploded", "unit": "kopya", "total": 3}})json");
  const stock::Record links = stock::Record::parse(R"json({"Priz topraklı": "I1", "Kablo · ELEKTRIK · (255,0,0)": "I2"})json");
  QWidget* dlg = h.keep(std::make_unique<ui::DxfStockMatchDialog>(totals, sample_cards(), links, &h.window()));
  dlg->show();
  return dlg;
}

// The loose-line box's question, with counts as wide as a large plan gives.
QWidget* exploded_expansion(Host& h) {
  QWidget* dlg = h.keep(std::make_unique<ExplodedExpansionDialog>(1234, 56789, 4321, &h.window()));
  dlg->show();
  return dlg;
}

// The small plan's takeoff as the report dialogs meet it: symbol groups of both blocks and the
// cable run made on the window, a calculation over two regions with long names, and the stock and
// cost keys a payload may carry (a project package brings them), so that every column and badge
// shows.
nlohmann::ordered_json report_payload(Host& h) {
  using Json = nlohmann::ordered_json;
  MainWindow& win = h.window_with_drawing();
  SceneState& s = win.scene();
  auto commit = [&](Json record) {
    const SelectionGroup g = SelectionGroup::from_record(record);
    win.selection_groups()._append_group(g, commit_keys_for(g));
  };
  for (const auto& [block, name] : {std::pair{"PRIZ_TOPRAKLI", "Topraklı priz 2×16 A (ankastre)"},
                                    std::pair{"ARMATUR_60x60", "LED panel armatür 60×60 40 W"}}) {
    Json handles = Json::array(), points = Json::array();
    for (const InsertRef& r : *s._insert_refs) {
      if (r.block != block) continue;
      handles.push_back(r.handle);
      points.push_back({r.x, r.y});
    }
    commit({{"name", name}, {"color", "#ffef4444"}, {"handles", handles}, {"points", points}, {"region_idx", 0}});
  }
  Json cable = Json::array();
  for (std::size_t i = 0; i < s.segment_count(); ++i)
    if (s._layer_per_segment->at(i) == "E-KABLO_NYM_3x2.5") cable.push_back(i);
  commit({{"kind", "cable"}, {"name", "Kablo · e-kablo_nym_3x2.5 · (255,0,0)"}, {"color", "#ff3b82f6"},
          {"seg_idx", cable}, {"region_idx", nullptr}});
  s._calculated_results = std::make_shared<const Json>(platform::json_parse(R"json({
    "regions": [
      {"region_idx": 0, "name": "Zemin kat — A blok kuzey cephesi", "rect": [0.0, 0.0, 200.0, 250.0],
       "floor_multiplier": 12, "apartment_multiplier": 4, "items": {
         "Topraklı priz 2×16 A (ankastre)": {"kind": "symbol", "raw": 6, "unit": "adet", "floor": 12, "apt": 4,
           "final": 288, "product_sku": "PRZ-TOPRAKLI-0016", "unit_price": 42.5, "total_cost": 12240.0,
           "stock_qty": 38, "stock_status": "insufficient"},
         "LED panel armatür 60×60 40 W": {"kind": "symbol", "raw": 4, "unit": "adet", "floor": 12, "apt": 4,
           "final": 192, "stock_status": "unmatched"}}},
      {"region_idx": -1, "name": "Genel", "rect": null, "floor_multiplier": 1, "apartment_multiplier": 1, "items": {
         "Kablo · e-kablo_nym_3x2.5 · (255,0,0)": {"kind": "cable", "raw": 5.4, "unit": "m", "floor": 1, "apt": 1,
           "final": 5.4, "product_sku": "KBL-NYM-3X2.5", "unit_price": 18.9, "total_cost": 102.06,
           "stock_qty": 1250.5, "stock_status": "ok"}}}],
    "totals": {
      "Topraklı priz 2×16 A (ankastre)": {"kind": "symbol", "unit": "adet", "total": 288},
      "LED panel armatür 60×60 40 W": {"kind": "symbol", "unit": "adet", "total": 192},
      "Kablo · e-kablo_nym_3x2.5 · (255,0,0)": {"kind": "cable", "unit": "m", "total": 5.4}}})json"));
  Json payload = win.report_glue()._build_export_payload();
  payload["groups"][0]["product_sku"] = "PRZ-TOPRAKLI-0016";
  payload["groups"][0]["unit_price"] = 42.5;
  payload["totals_cost"] = {{"Topraklı priz 2×16 A (ankastre)", 12240.0}, {"Kablo · e-kablo_nym_3x2.5 · (255,0,0)", 102.06}};
  payload["grand_total_cost"] = 1234567.89;
  payload["stock_summary"] = {{"total_items", 3}, {"matched", 1}, {"unmatched", 1}, {"ok", 1},
                              {"insufficient", 1}, {"missing", 0}, {"grand_total_cost", 1234567.89}};
  return payload;
}

// The report dialog over the takeoff, showing all regions or the first region's items.
QWidget* report_dialog(Host& h, int filter_entry) {
  auto dlg = std::make_unique<ui::MetrajReportDialog>(report_payload(h), &h.window());
  dlg->findChild<QComboBox*>()->setCurrentIndex(filter_entry);
  QWidget* top = h.keep(std::move(dlg));
  top->show();
  return top;
}

QWidget* analytics_dialog(Host& h, int tab) {
  auto dlg = std::make_unique<ui::MetrajAnalyticsDialog>(report_payload(h), &h.window());
  dlg->tabs()->setCurrentIndex(tab);
  QWidget* top = h.keep(std::move(dlg));
  top->show();
  return top;
}

// A box around three kinds of symbols, one of them anonymous and one with a long block name.
QWidget* template_chooser(Host& h) {
  const auto refs = [](std::size_t n) { return std::vector<takeoff::InsertPickRef>(n, {"H", "", 0.0, 0.0}); };
  std::vector<takeoff::BlockGroup> kinds = {
      {"AYDINLATMA_SIVA_ALTI_2X36W_ACIL", refs(12)}, {"PRIZ", refs(3)}, {"?", refs(1)}};
  QWidget* dlg = h.keep(std::make_unique<TemplateChooserDialog>(std::move(kinds), &h.window()));
  dlg->show();
  return dlg;
}

// Two regions and three groups over the small plan, as after a user's first picks.
MainWindow& window_with_takeoff(Host& h) {
  MainWindow& win = h.window_with_drawing();
  if (!win.scene()._region_defs.empty()) return win;
  win.scene()._region_defs = {{"Zemin Kat — Daire Tipi A (Kuzey Blok)", {-200, -125, 0, 125}, 12, 4},
                              {"Çatı Katı", {0, -125, 200, 125}}};
  win.scene()._region_active_idx = 0;
  win.region_tools()._rebuild_region_combo();
  const char* names[] = {"Priz · Topraklı Antrasit (Viko Karre)", "Armatür 60x60 LED Panel", "Anahtar"};
  for (int i = 0; i < 3; ++i) {
    takeoff::SelectionGroup g;
    g.name = names[i];
    g.color = takeoff::Rgba{10, 120, 200, 255};
    g.handles = std::vector<std::string>(1234, std::string("H") + std::to_string(i));
    g.points = std::vector<takeoff::GroupPoint>{{-100.0 + 150 * (i % 2), 0.0}};
    g.region_idx = takeoff::RegionIndex{};
    win.selection_groups()._append_group(std::move(g), {});
  }
  return win;
}

QWidget* calculation_dialog(Host& h) {
  QWidget* dlg = h.keep(std::make_unique<_MetrajCalculationDialog>(window_with_takeoff(h)));
  dlg->show();
  return dlg;
}

// Without regions the dialog asks for "Genel" alone, under its hint.
QWidget* calculation_dialog_without_regions(Host& h) {
  QWidget* dlg = h.keep(std::make_unique<_MetrajCalculationDialog>(h.window_with_drawing()));
  dlg->show();
  return dlg;
}

QWidget* takeoff_report(Host& h) {
  MainWindow& win = window_with_takeoff(h);
  win.metraj()._run_metraj_calculation();
  QWidget* top = h.tab(QStringLiteral("🧮 DXF Metraj"));
  QApplication::processEvents();
  win.widgets()._right_scroll->ensureWidgetVisible(win.widgets()._metraj_report_group);
  return top;
}

// The summary column as a large drawing from the disk cache fills it: counts of a million
// segments, a long file name, the load worker as the source and both report lines.
QWidget* takeoff_tab_large_drawing_summary(Host& h) {
  MainWindow& win = h.window_with_drawing();
  win.scene_install()._apply_summary_file_type("ELEKTRIK_TESISAT_PROJESI_B_BLOK_ZEMIN_KAT_REV07.dxf",
                                               "disk (worker)", "mm");
  FrameWidgets& ui = win.widgets();
  ui._entity_label->setText(QStringLiteral("1130616 / 1130616 segment"));
  ui._meta_label->setText(QStringLiteral("DXF: AC1032 (R2018) · 148 katman · 912 blok"));
  ui._meta_label->show();
  ui._skip_label->setText(QStringLiteral("Atlanan: 12 IMAGE, 3 WIPEOUT, 1 OLE2FRAME"));
  ui._skip_label->show();
  win.show_status(QString::fromUtf8(learning::kRecoveredText) +
                  QStringLiteral(" ELEKTRIK_TESISAT_PROJESI_B_BLOK_ZEMIN_KAT_REV07.dxf (disk): 1130616 seg görünür"));
  return h.tab(QStringLiteral("🧮 DXF Metraj"));
}

// Stock cards with codes and names as long as a wholesaler's list gives them.
std::vector<stock::Record> long_cards(int n) {
  static const char* names[] = {"NYM 3x2,5 mm² kablo, 100 m makara, gri (TSE belgeli)",
                                "Topraklı priz 2×16 A, ankastre, antrasit çerçeveli (Viko Karre)",
                                "LED panel armatür 60×60 40 W 4000 K, sıva altı, UGR<19",
                                "Anahtar komütatör, beyaz, vidalı bağlantı, çerçeve dahil",
                                "Buat 100×100 sıva altı, IP54, halojen içermez"};
  std::vector<stock::Record> v;
  for (int i = 0; i < n; ++i) {
    stock::Record r = stock::Record::object();
    r["id"] = "L" + std::to_string(i);
    r["code"] = "KBL-" + std::to_string(20 + i);
    r["barcode"] = "86901234567" + std::to_string(10 + i);
    r["name"] = names[i % 5];
    r["unit"] = i % 2 ? "adet" : "m";
    r["price"] = 1234.5 + i;
    r["min"] = 10;
    r["qty"] = 850.0 + i;
    v.push_back(r);
  }
  return v;
}

// Ten groups with long names, most of them linked to a stock card, after the picks of a real
// takeoff: the rows fill the panel and the links show card names.
QWidget* takeoff_ten_groups_with_links(Host& h) {
  MainWindow& win = h.window_with_drawing();
  stock::StockStore& st = win.widgets()._depo_tab->store();
  st._stock_items = long_cards(10);
  for (int i = 0; i < 10; ++i) {
    SelectionGroup g;
    g.name = "Grup " + std::to_string(i + 1) + " · Topraklı priz 2×16 A ankastre — B blok zemin kat daire " +
             std::to_string(i + 1);
    if (i % 4 != 3) st.set_dxf_match(g.name, "L" + std::to_string(i));
    g.color = takeoff::Rgba{static_cast<std::uint8_t>(20 * i), 120, 200, 255};
    g.handles = std::vector<std::string>(120 + i, "H" + std::to_string(i));
    g.points = std::vector<takeoff::GroupPoint>{{10.0 * i, 0.0}};
    g.visible = true;
    win.selection_groups()._append_group(std::move(g), {});
  }
  win.group_match_combos()._refresh_group_match_combos();
  return h.tab(QStringLiteral("🧮 DXF Metraj"));
}

// A group row's stock-link field typed into: the suggestions of long card labels open under it.
QWidget* group_link_suggestions(Host& h) {
  QWidget* top = takeoff_ten_groups_with_links(h);
  auto* combo = top->findChild<GroupMatchCombo*>(QStringLiteral("groupMatchCombo"));
  EXPECT_NE(combo, nullptr);
  if (!combo) return top;
  auto* scroll = top->findChild<QScrollArea*>(QStringLiteral("metrajSideScroll"));
  if (scroll) scroll->ensureWidgetVisible(combo);
  combo->lineEdit()->setFocus();
  combo->lineEdit()->clear();
  type_text(combo->lineEdit(), QStringLiteral("kbl"));
  EXPECT_TRUE(combo->completer->popup()->isVisible());
  QCompleter* completer = combo->completer;
  h.on_close([completer] { completer->popup()->hide(); });
  return top;
}

// "📏 Tek çizgi" switched on: the bundle name label and field show under the unit combo.
QWidget* single_line_mode(Host& h) {
  MainWindow& win = h.window_with_drawing();
  QWidget* top = h.tab(QStringLiteral("🧮 DXF Metraj"));
  win.widgets().cable_line_btn->click();
  EXPECT_TRUE(win.widgets().cable_line_btn->isChecked());
  EXPECT_TRUE(win.widgets()._cable_bundle_name_edit->isVisible());
  return top;
}

// The stock tab's search with its suggestions open over long card names.
QWidget* stock_search_suggestions(Host& h) {
  MainWindow& win = h.window();
  ui::DepoTab& tab = *win.widgets()._depo_tab;
  tab.store()._stock_items = long_cards(12);
  QWidget* top = h.tab(QStringLiteral("📦 Depo Stok Yönetimi"));
  tab._stock_refresh_tables();
  QLineEdit* search = tab.widgets().stock_search;
  search->setFocus();
  type_text(search, QStringLiteral("kbl"));
  QCompleter* completer = search->completer();
  EXPECT_NE(completer, nullptr);
  if (completer && !completer->popup()->isVisible()) completer->complete();
  EXPECT_TRUE(completer && completer->popup()->isVisible());
  h.on_close([completer] {
    if (completer) completer->popup()->hide();
  });
  return top;
}

// The calculation dialog over five regions with long names, as a block of flats gives them.
QWidget* calculation_dialog_five_regions(Host& h) {
  MainWindow& win = window_with_takeoff(h);
  win.scene()._region_defs = {{"Zemin Kat — Daire Tipi A (Kuzey Blok)", {-200, -125, 0, 125}, 1, 4},
                              {"1. Normal Kat — Daire Tipi B (Güney Blok)", {0, -125, 200, 125}, 6, 4},
                              {"Bodrum Kat — Otopark ve Sığınak", {-200, -125, -100, 0}, 1, 1},
                              {"Çatı Katı — Teknik Hacimler", {-100, 0, 0, 125}, 1, 1},
                              {"Ticari Alan — Dükkanlar (Cadde Cephesi)", {100, -125, 200, 0}, 1, 6}};
  win.region_tools()._rebuild_region_combo();
  QWidget* dlg = h.keep(std::make_unique<_MetrajCalculationDialog>(win));
  dlg->show();
  return dlg;
}

struct Surface {
  const char* name;
  std::function<QWidget*(Host&)> open;
  test::ReadabilityOptions options = {};
};

const std::vector<Surface>& surfaces() {
  static const std::vector<Surface> list = {
      {"takeoff_tab", [](Host& h) { return h.tab(QStringLiteral("🧮 DXF Metraj")); }},
      {"takeoff_tab_with_drawing",
       [](Host& h) {
         h.window_with_drawing();
         return h.tab(QStringLiteral("🧮 DXF Metraj"));
       }},
      {"takeoff_report", takeoff_report},
      {"calculation_dialog", calculation_dialog},
      {"calculation_dialog_without_regions", calculation_dialog_without_regions},
      {"takeoff_rows_with_stock_links", takeoff_rows_with_links},
      {"stock_tab", stock_tab},
      {"ledger_tab", ledger_tab},
      {"data_transfer_tab", [](Host& h) { return h.tab(QStringLiteral("📥 Veri Aktarımı")); }},
      {"layers_dialog", layers_dialog},
      {"block_counts_dialog", block_counts},
      {"deduction_dialog", deduction_dialog},
      {"exploded_expansion_dialog", exploded_expansion},
      {"appearance_panels", [](Host& h) { return appearance_page(h, 0); }},
      {"appearance_mode_buttons", [](Host& h) { return appearance_page(h, 1); }},
      {"appearance_buttons", [](Host& h) { return appearance_page(h, 2); }},
      {"appearance_general", [](Host& h) { return appearance_page(h, 3); }},
      {"user_guide", user_guide},
      {"terms_accept_dialog", terms_accept},
      {"terms_view_dialog", terms_view},
      {"tour_welcome_dialog", tour_dialog<ui::LearningWelcomeDialog>},
      {"tour_restart_dialog", tour_dialog<ui::LearningRestartConfirmDialog>},
      {"template_chooser_dialog", template_chooser},
      {"report_dialog", [](Host& h) { return report_dialog(h, 0); }},
      {"report_dialog_region", [](Host& h) { return report_dialog(h, 1); }},
      {"analytics_summary", [](Host& h) { return analytics_dialog(h, 0); }},
      {"analytics_regions", [](Host& h) { return analytics_dialog(h, 1); }},
      {"analytics_top", [](Host& h) { return analytics_dialog(h, 2); }},
      {"analytics_match", [](Host& h) { return analytics_dialog(h, 3); }},
      {"takeoff_tab_large_drawing_summary", takeoff_tab_large_drawing_summary},
      {"stock_tab_new_card", stock_tab_new_card},
      {"takeoff_ten_groups_with_links", takeoff_ten_groups_with_links},
      {"single_line_mode", single_line_mode},
      {"stock_search_suggestions", stock_search_suggestions},
      {"group_link_suggestions", group_link_suggestions},
      {"calculation_dialog_five_regions", calculation_dialog_five_regions},
  };
  return list;
}

// The sizes users meet most, and the window's smallest.
const QSize kSizes[] = {{1280, 800}, {1600, 1000}, {1920, 1080}, {1024, 640}};

using Case = std::tuple<std::size_t, QSize>;

class Readability : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Readability, NoWidgetCoversAnotherOrCutsItsText) {
  const auto& [index, size] = GetParam();
  const Surface& surface = surfaces()[index];
  const std::string case_name =
      std::string(surface.name) + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height());
  Host host(size);
  QWidget* top = surface.open(host);
  ASSERT_NE(top, nullptr);
  if (!top->isWindow()) top = top->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  test::settle(top);

  // The window keeps the size it was given: no content may force it wider or taller.
  if (top == host.open_window()) {
    EXPECT_EQ(top->size(), size);
  }

  test::ReadabilityOptions options = surface.options;
  // In the window's smallest size the stock tab's two columns do not fit beside each other: the
  // tab scrolls sideways as a whole, so that no form is squeezed.
  if (size == kSizes[std::size(kSizes) - 1]) options.scrolls_sideways.insert(QStringLiteral("depoTabScroll"));
  std::vector<std::string> faults = test::readability_faults(top, options);
  // Popups the surface opened (a completer's suggestions) are read as well.
  const std::vector<QWidget*> popups = test::open_popups();
  for (QWidget* p : popups) {
    for (std::string& f : test::readability_faults(p, options)) faults.push_back(std::move(f));
  }
  test::expect_readable(case_name, faults);
  test::save_screenshot("readability/" + case_name + ".png", top, popups);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, Readability,
    ::testing::Combine(::testing::Range<std::size_t>(0, surfaces().size()), ::testing::ValuesIn(kSizes)),
    [](const ::testing::TestParamInfo<Case>& info) {
      const QSize s = std::get<1>(info.param);
      return std::string(surfaces()[std::get<0>(info.param)].name) + "_" + std::to_string(s.width()) + "x" +
             std::to_string(s.height());
    });

// The filters' two date fields share their row: neither stretches over it while the other is
// squeezed.
TEST(LedgerFilters, StartAndEndDateShareTheRowEvenly) {
  for (const QSize size : kSizes) {
    Host host(size);
    QWidget* top = host.tab(QStringLiteral("📒 Stok hareket"));
    test::settle(top);
    ui::StockMovementsTab* t = host.window().widgets()._stock_mov_tab;
    // Within a pixel: the spare width may not split evenly.
    EXPECT_NEAR(t->from_date()->width(), t->to_date()->width(), 1) << size.width();
    EXPECT_NEAR(t->project_edit()->width(), t->type_combo()->width(), 1) << size.width();
  }
}
