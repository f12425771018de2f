// The stock tab as a user meets it: its widgets, the lazy first filling of the inventory and
// movement tables, critical rows and the critical-only filter, the summary banner and the
// critical-stock warning in the main window's status bar.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>

#include "app/scripted_prompts.h"
#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/ui/stock/inventory_table.h"
#include "stock_fixture.h"

using namespace velkora;
using test::card;
using test::DepoFixture;
using test::Record;
using test::text_of_cell;

namespace {

// Gives the caption that the layout test compares. QAbstractButton covers push buttons and check
// boxes alike. A line edit answers with its placeholder, not with what was typed. Anything else,
// such as the list panel or a table, gives a null QString, which Qt treats as equal to "", so
// those rows carry "" as their expected text.
QString text_of(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->placeholderText();
  return QString();
}

// Reads the captions from the model, not from the header view, so a hidden column is listed too:
// the inventory table yields "ID" although that column is out of sight.
QStringList headers(QAbstractItemView* t) {
  QStringList out;
  for (int c = 0; c < t->model()->columnCount(); ++c)
    out << t->model()->headerData(c, Qt::Horizontal).toString();
  return out;
}

// Items come in index order, so a comparison with a list checks the order as well as the content.
QStringList combo_items(QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Builds a movement record under the keys the tab reads. item_id is "I1" whatever code is passed,
// so records with different codes still belong to the same card.
Record movement(const std::string& date, const std::string& code, const std::string& type, double qty,
                double price, const std::string& ref) {
  Record m = Record::object();
  m["date"] = date;
  m["item_id"] = "I1";
  m["item_code"] = code;
  m["type"] = type;
  m["qty"] = qty;
  m["unit_price"] = price;
  m["ref"] = ref;
  return m;
}

}  // namespace

TEST(DepoTabLayout, WidgetTable) {
  DepoFixture f;
  ui::DepoTab& tab = f.make({});
  ui::DepoWidgets& w = tab.widgets();
  EXPECT_EQ(tab.objectName(), "depoTabRoot");
  // The selector must match the object name of the table, checked in the rows below; if only one
  // of the two is renamed, the rule no longer reaches the table.
  EXPECT_TRUE(tab.styleSheet().contains("QTableView#depoInventoryTable"));

  // One expected widget per row. object_name and tooltip may be nullptr to skip that check, but
  // text is compared for each row and must not be null.
  struct Row {
    QWidget* widget;
    const char* object_name;  // nullptr: not checked
    const char* text;         // button/label text, group title or line-edit hint
    const char* tooltip;      // nullptr: not checked
  } rows[] = {
      {w.hero_title, "depoHeroTitle", "Depo kontrol merkezi", nullptr},
      {w.form_group, "depoFormCard", "📦 Stok kartı", nullptr},
      {w.movement_group, "depoMovCard", "📋 Stok hareketi", nullptr},
      {w.stock_code_edit, nullptr, "Kod (boş bırakılırsa malzeme adı kullanılır)", nullptr},
      {w.stock_name_edit, nullptr, "Malzeme adı", nullptr},
      {w.stock_barcode_edit, nullptr, "Barkod", nullptr},
      {w.btn_barcode_generate, "stockBarcodeBtn", "Barkod üret", "Barkod üret"},
      {w.btn_barcode_find, "stockBarcodeBtn", "Barkod bul", "Barkod ile bul"},
      {w.btn_stock_save, "primaryButton", "Kaydet / Güncelle",
       "Kodu ve adı doldurun; listeye kaydeder ve depoya yazar."},
      {w.btn_stock_clear, nullptr, "Formu temizle",
       "Yeni kart için alanları sıfırlar. Listeye eklemek için «Kaydet / Güncelle»ye basın."},
      {w.btn_stock_delete, "dangerButton", "Seçili kartı sil", nullptr},
      {w.mov_ref, nullptr, "Proje adı", nullptr},
      {w.scan_auto_apply_cb, nullptr, "Okutunca otomatik hareket", nullptr},
      {w.btn_mov_add, "primaryButton", "Hareket ekle", nullptr},
      {w.list_panel, "depoListPanel", "", nullptr},
      {w.stock_search, nullptr, "Ara (kod / barkod / ad) — yazdıkça öneriler açılır", nullptr},
      {w.stock_low_only_cb, nullptr, "Sadece kritik stok", nullptr},
      {w.btn_export_pdf, "accentAmberButton", "PDF rapor", "Stok raporunu PDF olarak dışa aktar"},
      {w.btn_export_excel, "accentAmberButton", "Excel", "Stok raporunu Excel (.xlsx) olarak dışa aktar"},
      {w.btn_export_json, "accentAmberButton", "JSON", "Stok verisini JSON olarak dışa aktar"},
      {w.stock_summary_label, "depoSummaryBanner", "Toplam kalem: 0 | Kritik: 0 | Stok değeri: 0.00 ₺", nullptr},
      {w.stock_table, "depoInventoryTable", "", nullptr},
      {w.btn_mov_pdf, "accentAmberButton", "📄 Hareketleri PDF al",
       "Hareket geçmişini PDF olarak kaydet. Gün sonu çıktısı için ideal — kaydettikten sonra "
       "'Sıfırla' ile listeyi temizleyebilirsin."},
      {w.btn_mov_clear, "dangerButton", "🗑 Hareketleri sıfırla",
       "Hareket geçmişini tamamen temizler. Stok miktarları korunur; yalnızca işlem kayıtları silinir."},
  };
  for (const Row& r : rows) {
    // ASSERT leaves the test here, because the checks below dereference the widget. The streamed
    // text tells which row failed.
    ASSERT_NE(r.widget, nullptr) << r.text;
    if (r.object_name) EXPECT_EQ(r.widget->objectName(), r.object_name) << r.text;
    EXPECT_EQ(text_of(r.widget), QString::fromUtf8(r.text));
    if (r.tooltip) EXPECT_EQ(r.widget->toolTip(), QString::fromUtf8(r.tooltip)) << r.text;
    EXPECT_TRUE(r.widget->isEnabled()) << r.text;
  }
  EXPECT_EQ(w.btn_barcode_generate->size(), QSize(126, 32));
  EXPECT_TRUE(w.btn_mov_clear->styleSheet().contains("#b91c1c"));

  // Field labels come from one maker.
  QStringList labels;
  // findChildren walks the object tree, so the list fixes the order of the labels too: the first
  // seven belong to the card form, the last five to the movement form. A label made any other way,
  // without this object name, would be absent.
  for (QLabel* l : tab.findChildren<QLabel*>(QStringLiteral("depoFieldLabel"))) labels << l->text();
  EXPECT_EQ(labels, QStringList({"Kod", "Malzeme adı", "Barkod", "Birim", "Birim fiyat",
                                 "Min. stok uyarısı", "Başlangıç miktarı", "Tarih", "Tip", "Miktar",
                                 "Birim maliyet", "Açıklama"}));

  EXPECT_EQ(combo_items(w.stock_unit_combo), QStringList({"adet", "m", "kg", "paket", "kutu"}));
  EXPECT_EQ(combo_items(w.mov_type), QStringList({"Giriş", "Çıkış"}));
  // The same two types as mov_type but in reverse. A combo box makes its first item current when
  // it is filled, so the order also sets the default unless other code selects an item.
  EXPECT_EQ(combo_items(w.scan_auto_type), QStringList({"Çıkış", "Giriş"}));
  // Expected lower limit, starting value and suffix of each decimal field. Both movement
  // quantities start from a minimum of 0.01, so a movement of zero cannot be entered, while prices
  // and the opening quantity may be 0.
  struct Spin {
    QDoubleSpinBox* s;
    double min, value;
    const char* suffix;
  } spins[] = {{w.stock_price_spin, 0.0, 0.0, " ₺"}, {w.stock_qty_spin, 0.0, 0.0, ""},
               {w.mov_qty, 0.01, 0.01, ""},         {w.mov_price, 0.0, 0.0, " ₺"},
               {w.scan_auto_qty, 0.01, 1.0, ""}};
  for (const Spin& s : spins) {
    EXPECT_EQ(s.s->minimum(), s.min);
    // A QDoubleSpinBox stops at 99.99 unless told otherwise and cuts larger values down to its
    // limit, so the wide range has to be set on each field.
    EXPECT_EQ(s.s->maximum(), 1e15);
    EXPECT_EQ(s.s->decimals(), 2);
    EXPECT_EQ(s.s->value(), s.value);
    EXPECT_TRUE(s.s->isGroupSeparatorShown());
    EXPECT_EQ(s.s->suffix(), QString::fromUtf8(s.suffix));
  }
  // The largest 32-bit int. This is an integer field, whose default maximum would be 99.
  EXPECT_EQ(w.stock_min_spin->maximum(), 2147483647);
  EXPECT_EQ(w.mov_date->date(), QDate::currentDate());
  EXPECT_TRUE(w.mov_date->calendarPopup());
  EXPECT_FALSE(w.scan_auto_apply_cb->isChecked());
  EXPECT_FALSE(w.stock_low_only_cb->isChecked());

  EXPECT_EQ(headers(w.stock_table),
            QStringList({"ID", "Kod", "Barkod", "Ad", "Miktar", "Birim", "Min", "Birim ₺"}));
  // The id stays in the model as a column, so it can be read from a row while the user does not
  // see it.
  EXPECT_TRUE(w.stock_table->isColumnHidden(ui::kColId));
  EXPECT_EQ(w.stock_table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(w.stock_table->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(headers(w.mov_table), QStringList({"Tarih", "Kod", "Tip", "Miktar", "Birim ₺", "Proje"}));
  EXPECT_EQ(w.mov_table->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(w.stock_table->rowCount(), 0);
  EXPECT_EQ(w.mov_table->rowCount(), 0);
}

TEST(DepoTabTables, FilledLazilyOnFirstShow) {
  DepoFixture f;
  std::vector<Record> items;
  // Every third card has quantity 0 against a minimum of 1 and is critical: 400 of 1200. The other
  // 800 hold 10 at a price of 1.0, which makes the stock value 8000.00.
  for (int i = 0; i < 1200; ++i)
    items.push_back(card("I" + std::to_string(i), "K" + std::to_string(i), "Ürün", i % 3 == 0 ? 0.0 : 10.0, 1, 1.0));
  ui::DepoTab& tab = f.make(items, {movement("2026-01-02", "K1", "Giriş", 2, 1, "")});
  ui::DepoWidgets& w = tab.widgets();
  // While the tables are unfilled the banner groups thousands (1,200). Once they are filled it is
  // written without grouping (1200), as checked further down, so the two texts are not
  // interchangeable.
  const QString grouped = "Toplam kalem: 1,200 | Kritik: 400 | Stok değeri: 8000.00 ₺";
  EXPECT_EQ(w.stock_summary_label->text(), grouped);

  // Hidden and never filled: a rebuild only refreshes the banner; lookups scan the cards.
  tab._stock_refresh_tables();
  EXPECT_EQ(w.stock_table->rowCount(), 0);
  EXPECT_EQ(w.mov_table->rowCount(), 0);
  EXPECT_TRUE(tab._stock_search_cache().empty());
  EXPECT_EQ(w.stock_summary_label->text(), grouped);
  // Eleven codes contain "k119": K119 and K1190 to K1199. The result of 10 therefore comes from
  // the limit passed in, and it is reached although the search cache is still empty.
  EXPECT_EQ(tab.store().search_top_matches("k119", 10).size(), 10u);

  DepoFixture::show_and_fill(tab);
  EXPECT_TRUE(tab._tables_populated);
  EXPECT_EQ(w.stock_table->rowCount(), 1200);
  EXPECT_EQ(w.mov_table->rowCount(), 1);
  EXPECT_EQ(w.stock_summary_label->text(), "Toplam kalem: 1200 | Kritik: 400 | Stok değeri: 8000.00 ₺");
  ASSERT_EQ(tab._stock_search_cache().size(), 1200u);
  // A search text is code, barcode and name in lower case, joined by single spaces. The empty
  // barcode leaves two spaces in a row. Entry 7 belongs to table row 7.
  EXPECT_EQ(tab._stock_search_cache()[7], "k7  ürün");

  // From now on a rebuild fills the tables also while the tab is hidden.
  tab.hide();
  // Changes the card list directly, which the table does not notice by itself; the refresh below
  // brings it back in step. That it fills a hidden tab follows from the first filling having taken
  // place.
  tab.store()._stock_items.resize(3);
  tab._stock_refresh_tables();
  EXPECT_EQ(w.stock_table->rowCount(), 3);
}

// A card is critical when its quantity is at or below its minimum: 0 against 0 and 5 against 5
// are, 5.01 against 5 is not. The record without either number counts as 0 against 0 and is
// critical too.
TEST(DepoTabTables, CriticalRowsAndCriticalOnlyFilter) {
  DepoFixture f;
  Record odd = Record::object();  // a hand-edited record: only a name and its own key
  odd["name"] = "Elle";
  odd["extra"] = true;
  ui::DepoTab& tab = f.make({card("I1", "A", "Sıfır", 0.0, 0, 1.5, "111"),
                             card("I2", "B", "Eşit", 5.0, 5, 2.0), card("I3", "C", "Üstünde", 5.01, 5, 10.0),
                             odd});
  DepoFixture::show_and_fill(tab);
  ui::InventoryTableView* t = tab.widgets().stock_table;
  ASSERT_EQ(t->rowCount(), 4);
  EXPECT_TRUE(t->isColumnHidden(ui::kColId)) << "the rebuild keeps the id column out of sight";
  // Quantities and minimums drop needless decimals (5, 5.01), while prices keep two. Missing texts
  // show as empty cells and missing numbers as 0 or 0.00, so an incomplete record still gets its
  // row.
  const std::vector<std::vector<std::string>> want = {
      {"I1", "A", "111", "Sıfır", "0", "adet", "0", "1.50"},
      {"I2", "B", "", "Eşit", "5", "adet", "5", "2.00"},
      {"I3", "C", "", "Üstünde", "5.01", "adet", "5", "10.00"},
      {"", "", "", "Elle", "0", "", "0", "0.00"},
  };
  const bool critical[] = {true, true, false, true};
  // The colour is expected in all eight columns, the hidden id included. A default QColor is
  // invalid and stands for a cell with no background of its own.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(text_of_cell(t, r, c), want[r][c]) << r << "," << c;
      EXPECT_EQ(test::background_of(t, r, c), critical[r] ? QColor("#4c1d1d") : QColor()) << r << "," << c;
    }
    for (int c : {ui::kColQty, ui::kColMin, ui::kColPrice})
      EXPECT_EQ(t->model()->index(r, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The model itself refuses editing, in addition to the view's NoEditTriggers, so changing the
    // view's triggers alone would not make cells editable.
    EXPECT_FALSE(t->model()->flags(t->model()->index(r, ui::kColName)) & Qt::ItemIsEditable);
  }
  // The value is the sum of quantity times price: 0 × 1.5 + 5 × 2 + 5.01 × 10 + 0 = 60.10. With
  // the filter on, the third card drops out and 10.00 is left.
  EXPECT_EQ(tab.widgets().stock_summary_label->text(),
            "Toplam kalem: 4 | Kritik: 3 | Stok değeri: 60.10 ₺");

  // The filter: only the critical rows, their value, their search texts.
  tab.widgets().stock_low_only_cb->setChecked(true);
  ASSERT_EQ(t->rowCount(), 3);
  EXPECT_EQ(text_of_cell(t, 2, ui::kColName), "Elle");
  EXPECT_EQ(tab.widgets().stock_summary_label->text(),
            "Toplam kalem: 3 | Kritik: 3 | Stok değeri: 10.00 ₺");
  // Both caches follow the rows on display, not the full card list, so index 2 is "Elle" here.
  // With neither code nor barcode, its text starts with the two joining spaces.
  EXPECT_EQ(tab._stock_search_cache(), (std::vector<std::string>{"a 111 sıfır", "b  eşit", "  elle"}));
  ASSERT_EQ(tab._stock_rows_cache().size(), 3u);
  EXPECT_EQ(tab._stock_rows_cache()[2].name, "Elle");
  EXPECT_TRUE(tab._stock_rows_cache()[2].critical);
  // The lookups still find what the table hides.
  ASSERT_EQ(tab.store().search_top_matches("üstünde").size(), 1u);

  tab.widgets().stock_low_only_cb->setChecked(false);
  EXPECT_EQ(t->rowCount(), 4);
  // A rebuild makes new cells: the row that was critical and no longer is loses its colour.
  tab.store()._stock_items[0]["qty"] = 9.0;
  // The quantity is now 9 against a minimum of 0, so the first card is no longer critical.
  tab._stock_refresh_tables();
  EXPECT_EQ(test::background_of(t, 0, ui::kColName), QColor());
}

// Movements are held newest first and the table takes the first 400 of them. Of the 401 records K0
// to K399 appear and K400 is left out. The dates repeat every ten records, so the cut and the row
// order follow the position in the list, not the date.
TEST(DepoTabTables, NewestMovementsOnly) {
  DepoFixture f;
  std::vector<Record> movs;
  for (int i = 0; i < 401; ++i)
    movs.push_back(movement("2026-02-" + std::to_string(10 + i % 10), "K" + std::to_string(i),
                            i % 2 ? "Çıkış" : "Giriş", 1.5, 3.0, "Proje " + std::to_string(i)));
  // These four references cover how the project column is derived. "DXF:" with a path is reduced
  // to the file name without folder and extension, also with backslashes. Notes for barcode scans
  // and opening quantities give an empty cell, even after leading blanks. "DXF düşüm" has no colon
  // after DXF and stays as it is.
  movs[1]["ref"] = "DXF: C:\\işler\\Kat Planı.dxf";
  movs[2]["ref"] = "Barkod okutma: 123";
  movs[3]["ref"] = "  Yeni kart (başlangıç miktarı)";
  movs[4]["ref"] = "DXF düşüm";
  ui::DepoTab& tab = f.make({card("I1", "A", "Kablo", 1, 0)}, movs);
  DepoFixture::show_and_fill(tab);
  QTableWidget* t = tab.widgets().mov_table;
  ASSERT_EQ(t->rowCount(), 400);
  // The stored yyyy-MM-dd date reads the Turkish way.
  EXPECT_EQ(text_of_cell(t, 0, 0), "10.02.2026");
  EXPECT_EQ(text_of_cell(t, 0, 1), "K0");
  EXPECT_EQ(text_of_cell(t, 0, 2), "Giriş");
  // Movement quantities show two decimals, unlike the inventory table, which would show 1.5 or 5.
  EXPECT_EQ(text_of_cell(t, 0, 3), "1.50");
  EXPECT_EQ(text_of_cell(t, 0, 4), "3.00");
  EXPECT_EQ(text_of_cell(t, 0, 5), "Proje 0");
  EXPECT_EQ(text_of_cell(t, 1, 5), "Kat Planı");
  EXPECT_EQ(text_of_cell(t, 2, 5), "");
  EXPECT_EQ(text_of_cell(t, 3, 5), "");
  EXPECT_EQ(text_of_cell(t, 4, 5), "DXF düşüm");
  EXPECT_EQ(text_of_cell(t, 399, 1), "K399");
  EXPECT_EQ(t->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(t->item(0, 4)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST(DepoTabWarning, FirstFillingShowsCriticalStockOnce) {
  DepoFixture f;
  QMainWindow win;
  win.statusBar()->showMessage("önceki");
  ui::DepoTab& tab = f.make({card("I1", "A", "Lamba", 2, 3), card("I2", "B", "Sıfır", 0, 0)}, {}, &win);
  // The tab has to sit in the window before the first showing, since that showing fills the tables
  // and raises the warning in this window's status bar.
  win.setCentralWidget(&tab);
  // Made after the earlier message was set, so it counts only what the filling itself sends.
  QSignalSpy spy(win.statusBar(), &QStatusBar::messageChanged);
  DepoFixture::show_and_fill(win);
  // Only Lamba is named, with 2 against a minimum of 3. Sıfır has 0 against 0: the table colours
  // such a card as critical, but the warning requires a minimum above 0.
  EXPECT_EQ(win.statusBar()->currentMessage(), "⚠️ Kritik stok — «Lamba» 2 kaldı (kritik eşik 3)");
  // A second call finds the tables filled, so neither the rows nor the warning are produced again;
  // the message count stays at 1.
  tab.ensure_tables_populated();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(tab.widgets().stock_table->rowCount(), 2);

  // Nothing at or below a minimum above 0: the status bar keeps its message.
  win.statusBar()->showMessage("önceki");
  // Neither card qualifies: the first has a minimum of 0 and the second holds 9 against 2.
  tab.store()._stock_items = {card("I2", "B", "Sıfır", 0, 0), card("I3", "C", "Bol", 9, 2)};
  tab._maybe_flash_stock_critical_banner();
  EXPECT_EQ(win.statusBar()->currentMessage(), "önceki");

  // A top-level tab without a status bar: nothing, and no status bar is made.
  DepoFixture g;
  ui::DepoTab& alone = g.make({card("I1", "A", "Lamba", 2, 3)});
  DepoFixture::show_and_fill(alone);
  EXPECT_TRUE(alone._tables_populated);
}

TEST(DepoTabNotices, StoreWarningsReachTheUserOnceTheWindowRuns) {
  DepoFixture f;  // the ledger's data folder
  test::TempDir dir;
  // Opens an INI file as UTF-8. Each call returns a new object that the tab takes over, so writing
  // the test data and reading it go through separate QSettings, both with the same codec.
  auto settings_at = [](const std::filesystem::path& file) {
    auto s = std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    s->setIniCodec("UTF-8");
    return s;
  };
  auto prompts = std::make_shared<test::ScriptedPrompts>();

  // A card list that is no JSON: told once the event loop runs, through the prompts the window
  // hands over after building the tab.
  {
    auto s = settings_at(dir / "bad.ini");
    s->setValue("stock/items_v1", "[{\"id\": ");
    // Writes the value out to the file before the tab opens it through its own settings object.
    s->sync();
    ui::DepoTab tab(nullptr, settings_at(dir / "bad.ini"));
    tab.set_prompts(prompts);
    // The problem is found while the tab is built, when it has no prompts yet. The notice
    // therefore waits for the event loop, and set_prompts has to come before the events are
    // processed.
    EXPECT_TRUE(prompts->shown.empty());
    QApplication::processEvents();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, "warning");
    EXPECT_EQ(prompts->shown[0].title, "Depo verisi okunamadı");
    EXPECT_TRUE(prompts->shown[0].text.contains("stock/items_v1.bad-"));
  }

  // A settings file that cannot be written: one warning for any number of saves.
  prompts->shown.clear();
  // An ordinary file stands where the settings path needs a folder, so the INI file cannot be
  // created below it. This does not depend on file permissions, which an administrator account may
  // bypass.
  test::write_file(dir / "blocker", "x");
  {
    ui::DepoTab tab(nullptr, settings_at(dir / "blocker/Marlune.ini"));
    tab.set_prompts(prompts);
    tab.store()._stock_items.push_back(card("I1", "A", "Lamba", 1, 0));
    tab.store()._stock_save();
    // Both saves fail before the event loop gets a turn, and the user still sees a single warning.
    tab.store()._stock_save();
    QApplication::processEvents();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].title, "Depo kaydedilemedi");
  }

  // A damaged ledger: asked whether to set it aside; yes starts a new one that books again.
  prompts->shown.clear();
  const auto bad = dir / "ledger.sqlite";
  // Not empty on purpose: SQLite accepts an empty file as a new database, while 2048 bytes without
  // its header are rejected.
  test::write_file(bad, std::string(2048, 'x'));
  // Filled by the callback below on first use, so the damaged file is opened during a store call
  // and not here. If the constructor throws, the pointer stays empty and the next call tries
  // again.
  std::unique_ptr<stock::StockMovementStore> held;
  ui::DepoTab& tab = f.make({card("I1", "A", "Lamba", 1, 0)});
  tab.set_prompts(prompts);
  // Lets notices from building this tab come out first; they are then cleared, so the counts below
  // cover the ledger alone.
  QApplication::processEvents();
  prompts->shown.clear();
  tab.store().set_ledger([&]() -> stock::StockMovementStore& {
                           if (!held) held = std::make_unique<stock::StockMovementStore>(bad);
                           return *held;
                         },
                         bad);
  tab.store()._stock_load();
  tab.store()._sql_move_append_best_effort({.product_id = "I1", .movement_type = "IN", .quantity = 1});
  // The answer must be queued before the events run, because the question is asked and answered
  // inside processEvents. True means yes, set the ledger aside.
  prompts->answers.push_back(true);
  QSignalSpy changed(&tab, &ui::DepoTab::stock_changed);
  QApplication::processEvents();
  ASSERT_EQ(prompts->shown.size(), 2u);
  EXPECT_EQ(prompts->shown[0].kind, "question");
  EXPECT_EQ(prompts->shown[0].title, "Stok hareket defteri");
  EXPECT_EQ(prompts->shown[1].kind, "information");
  EXPECT_TRUE(prompts->shown[1].text.startsWith("Eski defter şuraya kopyalandı:\n")) << prompts->shown[1].text.toStdString();
  EXPECT_EQ(changed.count(), 1);
  ASSERT_TRUE(held);
  tab.store()._sql_move_append_best_effort({.product_id = "I1", .movement_type = "IN", .quantity = 1});
  // One entry, not two: the booking tried against the damaged file is not carried into the new
  // ledger, and the one made after the replacement is stored.
  EXPECT_EQ(held->count_filtered(), 1);
}
