// The main window's frame as a user meets it before any drawing: widgets with their texts, object
// names, states and tooltips, the tab order, the status bar and the shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "app/learning/learning_window.h"
#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "cad_engine/ui/stock/stock_io_tab.h"
#include "home_env.h"
#include "scripted_prompts.h"

using namespace velkora;
using namespace velkora::app;

namespace {

// Builds a real main window with no drawing loaded and compares its start state, geometry and key
// handling with fixed expectations. Each test makes its own Fixture, reaches the child widgets
// through widgets(), and reads either widget properties or the calls that ScriptedPrompts recorded
// in place of real dialogs. No window is shared between tests, so a test may show, resize or
// switch tabs freely. The temporary HOME is the one thing they share: it is registered during
// static initialisation and set up by gtest before the first test, so every window built here
// already sees it. Gtest owns and deletes the environment object.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// A plain struct made as a local in each test, not a gtest fixture class. The prompts are held by
// shared_ptr because the test reads the recorded calls while the window has been given the same
// object.
struct Fixture {
  std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
  // Must stay below prompts: members are initialised in declaration order and this initialiser
  // uses prompts. Destruction runs in reverse, so the window goes while the fixture still holds
  // the prompts.
  std::unique_ptr<MainWindow> win = std::make_unique<MainWindow>(prompts);
};

// Gives one comparable text for different widget kinds, so that a single table can cover them.
// QAbstractButton takes in push buttons, tool buttons and check boxes; a group box answers with
// its title and a combo with its current entry. Any other kind, such as a progress bar, falls
// through to a null string, which compares equal to an empty one, so such widgets need checks of
// their own.
QString text_of(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return QString();
}

}  // namespace

TEST(MainWindowFrame, WidgetTable) {
  Fixture f;
  FrameWidgets& w = f.win->widgets();
  // One expected widget state. The field name only labels failures; the other members are compared
  // with the widget, the tooltip by its beginning.
  struct Row {
    const char* field;
    QWidget* widget;
    QString text;
    QString object_name;
    bool enabled;
    bool hidden;
    QString tooltip_start;  // "" means: no tooltip
  };
  const QString none;
  // The rows are read after the constructor has finished, so they describe the settled start
  // state, not the values first given to the widgets. Symbols and line breaks are part of the
  // compared text: the magic button must read as its symbol, a newline, then its caption.
  const std::vector<Row> rows = {
      {"_lbl_left_title", w._lbl_left_title, "⚡ tomrel\nDXF Viewer", "brandTitle", true, false, none},
      {"file group", w.file_group, "📁 Dosya", "", true, false, none},
      {"_btn_open", w._btn_open, "📂 DXF aç", "", true, false, "DXF dosyası aç (Ctrl+O)"},
      {"project group", w.project_group, "🗂 Proje", "projectGroup", true, false, none},
      {"_btn_project_save", w._btn_project_save, "💾 Proje kaydet", "projectSaveBtn", false, false,
       "Açık DXF + tüm seçimler/hesaplamalar tek .qelm paketinde saklanır (Ctrl+S)."},
      {"_btn_project_open", w._btn_project_open, "📂 Proje aç", "projectOpenBtn", true, false,
       "Daha önce kaydedilmiş .qelm projesini geri yükler (Ctrl+Shift+O)."},
      {"_btn_project_recent", w._btn_project_recent, "🕒 Son projeler", "projectRecentBtn", true, false, none},
      {"_btn_fit", w._btn_fit, "🔍 Tümünü göster", "", true, false, none},
      {"_btn_layers", w._btn_layers, "📑 Katmanlar", "", false, false, "Katman görünürlüğü (tomrel düzeni)."},
      {"_btn_define_region", w._btn_define_region, "🧭 Kat tanımla", "", false, false,
       "Açıkken tuvalde sürükleyip dikdörtgen bölge çizersiniz."},
      {"_cmb_regions", w._cmb_regions, "Tüm çizim", "", false, false, none},
      {"_file_label", w._file_label, "Dosya: —", "insetLabel", true, false, none},
      {"_entity_label", w._entity_label, "0 öğe", "insetLabel", true, false, none},
      {"_type_label", w._type_label, "Tip: —", "insetLabel", true, false, none},
      {"_units_label", w._units_label, "Çizim birimi: —", "insetLabel", true, false,
       "DXF başlığındaki $INSUNITS değeri (okuma)."},
      {"_meta_label", w._meta_label, "", "insetLabel", true, true, none},
      {"_skip_label", w._skip_label, "", "insetLabel", true, true, "Bu çizimde"},
      {"layout_combo", w.layout_combo, "Modelspace", "", true, false, "DXF açıkken sayfayı değiştir"},
      {"cb_detailed_text", w.cb_detailed_text, "Detaylı yazı", "", true, false,
       "Açık (önerilir): TEXT/MTEXT'ler harf harf çizilir — yazılar okunur.\nKapalı:"},
      {"_metraj_header_lbl", w._metraj_header_lbl, "📋 Metraj kontrolü", "metrajPanelTitle", true, false, none},
      {"_lbl_similarity", w._lbl_similarity, "Benzerlik %90", "", true, false, none},
      {"_symbol_pick_group", w._symbol_pick_group, "Son seçim", "metrajPickCard", true, false, none},
      {"symbol_block_label", w.symbol_block_label, "Blok (bilgi): —", "symbolBlockName", true, false, none},
      {"symbol_count_label", w.symbol_count_label, "", "symbolCount", true, false, none},
      {"magic_btn", w.magic_btn, "✨\nSihirli seçim", "", false, false,
       "Aktif bölge içinde geometri bazlı eşleşme yapar."},
      {"box_pick_btn", w.box_pick_btn, "🔲\nKutu eşleşme", "", false, false, "Sembol etrafına küçük bir kare çiz"},
      {"cable_btn", w.cable_btn, "🔌\nKablo metrajı", "", false, false, "Açıkken kablo çizgisine tıklayın"},
      {"cable_line_btn", w.cable_line_btn, "📏\nTek çizgi", "", false, false, "Her tıklamada yalnızca"},
      {"_cable_settings_group", w._cable_settings_group, "Kablo seçimi", "metrajCableCard", true, false, none},
      {"cable_unit_combo", w.cable_unit_combo, "Otomatik (DXF: —)", "", true, false,
       "DXF dosyasındaki $INSUNITS değeri bazen yanlış olur"},
      {"_cable_bundle_name_lbl", w._cable_bundle_name_lbl, "Tek çizgi — grup adı (aynı isimde birikir):", "",
       true, true, none},
      {"_cable_bundle_name_edit", w._cable_bundle_name_edit, "Kablo", "", true, true, "«📏 Tek çizgi» açıkken"},
      {"cable_color_label", w.cable_color_label, "Renk (RGB): —", "symbolHint", true, false, none},
      {"cable_length_label", w.cable_length_label, "Kablo: —", "symbolCount", true, false, none},
      {"_selection_group", w._selection_group, "Seçim grupları", "", true, false, none},
      // The frame's placeholder totals are rewritten by the panel reset at the end of construction.
      {"_lbl_total_summary", w._lbl_total_summary, "Toplam: 0 sembol · 0.0 cm kablo (0 kablo grubu)",
       "metrajTotalSummary", true, false, none},
      {"_btn_metraj_hesapla", w._btn_metraj_hesapla, "Hesapla", "metrajHesaplaBtn", false, false,
       "Her bölge için kat sayısı"},
      {"_btn_metraj_depodan_dus", w._btn_metraj_depodan_dus, "Depodan düş + PDF rapor", "metrajDepodanDusBtn",
       false, false, "DXF metrajda hesaplanan"},
      {"_metraj_report_group", w._metraj_report_group, "Metraj raporu", "metrajReportGroup", true, true, none},
      {"_btn_metraj_report", w._btn_metraj_report, "📋 Rapor (tablo, Excel, PDF)", "metrajReportBtn", false,
       false, "Tek diyalogda metraj tablosu önizleme + Excel/PDF/JSON kaydetme."},
      {"_sb_region_label", w._sb_region_label, "📐 Tüm çizim", "", true, false, "Aktif kat (region)."},
      {"_sb_symbols_label", w._sb_symbols_label, "◯ 0 sembol / 0 grup", "", true, false, "Görünür seçim"},
      {"_sb_cable_label", w._sb_cable_label, "∿ 0.0 cm kablo", "", true, false, "Görünür kablo gruplarının"},
      {"_learning_btn", w._learning_btn, "🎓 Hızlı Öğrenim", "", true, false, "Demo proje"},
      {"_help_btn", w._help_btn, "📖 Kullanım", "", true, false, "Kullanım kılavuzunu"},
      {"_terms_btn", w._terms_btn, "Kullanım Sözleşmesi", "", true, false, none},
  };
  for (const Row& r : rows) {
    // All rows share the same expectations below, so without this trace a failure would not tell
    // which widget it concerns.
    SCOPED_TRACE(r.field);
    // An assertion, because the lines below dereference the pointer; a null widget ends the test
    // here.
    ASSERT_NE(r.widget, nullptr);
    EXPECT_EQ(text_of(r.widget), r.text);
    EXPECT_EQ(r.widget->objectName(), r.object_name);
    EXPECT_EQ(r.widget->isEnabled(), r.enabled);
    // isHidden() tells the widget's own state, so it works although this test never shows the
    // window. isVisible() would be false for every child here.
    EXPECT_EQ(r.widget->isHidden(), r.hidden);
    // The empty case needs its own branch: any tooltip text starts with an empty string, so
    // startsWith() would accept an unexpected tooltip.
    if (r.tooltip_start.isEmpty()) {
      EXPECT_TRUE(r.widget->toolTip().isEmpty()) << r.widget->toolTip().toStdString();
    } else {
      EXPECT_TRUE(r.widget->toolTip().startsWith(r.tooltip_start)) << r.widget->toolTip().toStdString();
    }
  }
  // Tooltips that must be whole, not only their start.
  EXPECT_EQ(w.cb_detailed_text->toolTip().count('\n'), 2);
  // The progress bar is checked apart from the table because text_of() has no case for it. Qt
  // replaces %p with the percentage, so the format shows for instance 40%.
  EXPECT_TRUE(w._load_progress->isHidden());
  EXPECT_EQ(w._load_progress->format(), "%p%");
  EXPECT_TRUE(w.cb_detailed_text->isChecked());
  EXPECT_EQ(w.layout_combo->count(), 1);
  EXPECT_EQ(w.layout_combo->itemData(0).toString(), "");
  // The item data is the stable key behind the shown text: the tour tests select a unit with
  // findData("cm") and read it back with currentData(). The table above covers only the current
  // entry, so the order and keys of all four are fixed here.
  const QStringList units = {"auto", "mm", "cm", "m"};
  ASSERT_EQ(w.cable_unit_combo->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.cable_unit_combo->itemData(i).toString(), units[i]);
  EXPECT_EQ(w.cable_unit_combo->itemText(3), "1 birim = m   (×1.0)");
  for (QPushButton* b : {w.magic_btn, w.box_pick_btn, w.cable_btn, w.cable_line_btn}) {
    EXPECT_TRUE(b->isCheckable());
    EXPECT_FALSE(b->isChecked());
    // Equal minimum and maximum sizes pin each mode button to 100 by 84, whatever the layout would
    // give it.
    EXPECT_EQ(b->minimumSize(), QSize(100, 84));
    EXPECT_EQ(b->maximumSize(), QSize(100, 84));
  }
  EXPECT_TRUE(w._btn_define_region->isCheckable());
}

TEST(MainWindowFrame, WindowTabsColumnsAndStatusBar) {
  Fixture f;
  MainWindow& win = *f.win;
  FrameWidgets& w = win.widgets();
  EXPECT_EQ(win.windowTitle(), "Velkora");
  EXPECT_EQ(win.minimumSize(), QSize(1024, 640));
  EXPECT_FALSE(win.styleSheet().isEmpty());
  // menuBar() creates a bar when the window has none, so the pointer is never null here.
  EXPECT_TRUE(win.menuBar()->isHidden());

  // The order counts as well as the number, since tabs are also chosen by index: the shortcut test
  // below goes to the stock tab with index 1.
  ASSERT_EQ(w._main_tabs->count(), 4);
  const QStringList titles = {"🧮 DXF Metraj", "📦 Depo Stok Yönetimi", "📒 Stok hareket", "📥 Veri Aktarımı"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w._main_tabs->tabText(i), titles[i]);
  EXPECT_EQ(w._main_tabs->objectName(), "mainTabs");
  EXPECT_TRUE(w._main_tabs->documentMode());
  EXPECT_FALSE(w._main_tabs->isMovable());
  EXPECT_EQ(w._depo_tab->objectName(), "depoTabRoot");
  // The stock tab and the movement tab share one object name, so a style rule for that name
  // applies to both; the transfer tab has its own.
  EXPECT_EQ(w._stock_mov_tab->objectName(), "depoTabRoot");
  EXPECT_EQ(w._depo_io_tab->objectName(), "depoIOTabRoot");

  // Style sheet selectors and findChild() match these names as plain strings, so a rename compiles
  // but silently loses its match.
  EXPECT_EQ(w._left_scroll->objectName(), "toolSideScroll");
  EXPECT_EQ(w._left_panel->objectName(), "toolSidePanel");
  EXPECT_EQ(w._right_scroll->objectName(), "metrajSideScroll");
  EXPECT_EQ(w._right_panel->objectName(), "metrajSidePanel");
  EXPECT_EQ(w.canvas_shell->objectName(), "canvasShell");
  EXPECT_EQ(w._selection_scroll->objectName(), "metrajSelectionScroll");
  EXPECT_EQ(w._selection_rows_host->objectName(), "metrajSelectionRowsHost");
  EXPECT_EQ(w._metraj_report_rows_host->objectName(), "metrajReportRowsHost");
  EXPECT_EQ(w._mode_btn_row->objectName(), "metrajModeRow");
  EXPECT_EQ(win._gl(), w._canvas_host->_gl);
  EXPECT_NE(app::window_tour(win), nullptr);  // the guided tour, created last

  // The side columns keep their widths whatever the window's size.
  win.resize(1600, 900);
  win.show();
  // The layout settles only once the window is shown and its events are handled; widths read
  // earlier would not be the final ones.
  QApplication::processEvents();
  EXPECT_EQ(w._left_scroll->width(), 200);
  EXPECT_EQ(w._right_scroll->width(), 450);
  // Of 1600 pixels the side columns take 200 + 450, leaving 950 for the canvas; the limit of 800
  // allows for margins and spacing.
  EXPECT_GT(w.canvas_shell->width(), 800);
  // The overlay lies exactly on the view.
  EXPECT_EQ(w._canvas_host->overlay->geometry(), w._canvas_host->_gl->geometry());
  // The overlay covers the whole view, so without this attribute it would take the mouse events
  // meant for the drawing beneath.
  EXPECT_TRUE(w._canvas_host->overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

  EXPECT_EQ(win.statusBar()->currentMessage(), "Hazır — DXF açın; bölge seçip sihirli seçim yapın");
  EXPECT_EQ(w.block_counts_action->shortcut(), QKeySequence("Ctrl+B"));
  EXPECT_EQ(w.batch_excel_action->shortcut(), QKeySequence("Ctrl+Shift+E"));
  EXPECT_TRUE(w.batch_excel_action->statusTip().startsWith("Bir klasör seç;"));
  // A QAction's shortcut works only when the action belongs to a widget. With the menu bar hidden,
  // the window itself has to carry both.
  EXPECT_TRUE(win.actions().contains(w.block_counts_action));
  EXPECT_TRUE(win.actions().contains(w.batch_excel_action));
}

TEST(MainWindowFrame, ShortcutsActWhereTheySay) {
  Fixture f;
  MainWindow& win = *f.win;
  FrameWidgets& w = win.widgets();
  win.show();
  QApplication::setActiveWindow(&win);
  // Window shortcuts fire only in the active window, so without activation the key presses below
  // would do nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win));

  // Ctrl+B before any drawing: the information box.
  QTest::keyClick(&win, Qt::Key_B, Qt::ControlModifier);
  QTest::qWait(50);
  // Asserted before shown.back(), which needs at least one recorded prompt.
  ASSERT_EQ(f.prompts->count("information"), 1u);
  EXPECT_EQ(f.prompts->shown.back().title, "Blok adetleri");
  EXPECT_EQ(f.prompts->shown.back().text, "Önce bir DXF yükleyin.");

  // Ctrl+O on the takeoff tab opens the file dialog (cancelled here: nothing changes).
  QTest::keyClick(&win, Qt::Key_O, Qt::ControlModifier);
  QTest::qWait(300);  // a button's shortcut clicks it after its press animation
  ASSERT_EQ(f.prompts->count("open_file"), 1u);
  EXPECT_EQ(f.prompts->shown.back().title, "DXF seç");
  EXPECT_EQ(f.prompts->shown.back().informative, "DXF çizimleri (*.dxf);;Tüm dosyalar (*.*)");
  EXPECT_EQ(win.statusBar()->currentMessage(), "Hazır — DXF açın; bölge seçip sihirli seçim yapın");

  // On the stock tab Ctrl+O does nothing, Ctrl+B still answers.
  w._main_tabs->setCurrentIndex(1);
  QApplication::processEvents();
  QTest::keyClick(&win, Qt::Key_O, Qt::ControlModifier);
  // As long as the wait that let the click through above, so an unchanged count means no click,
  // not a late one.
  QTest::qWait(300);
  EXPECT_EQ(f.prompts->count("open_file"), 1u);
  QTest::keyClick(&win, Qt::Key_B, Qt::ControlModifier);
  QTest::qWait(50);
  EXPECT_EQ(f.prompts->count("information"), 2u);
}

TEST(MainWindowFrame, DetailedTextWithoutDrawingOnlyTellsTheMode) {
  Fixture f;
  FrameWidgets& w = f.win->widgets();
  // The box starts checked, so it is cleared first; setting it to true straight away would change
  // nothing and emit no toggled signal.
  w.cb_detailed_text->setChecked(false);
  EXPECT_EQ(f.win->statusBar()->currentMessage(), "Detaylı yazı: kapalı");
  w.cb_detailed_text->setChecked(true);
  EXPECT_EQ(f.win->statusBar()->currentMessage(), "Detaylı yazı: AÇIK (sonraki açılışta etkili)");
}
