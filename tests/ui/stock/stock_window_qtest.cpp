// The stock tab inside the main window: its page and title, its store in the portable settings
// folder, the first filling when the user switches to it with the critical-stock warning in the
// window's status bar, no writes to the store while a tour runs, and the wheel over the fields
// of the stock tab and of the data-transfer page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <memory>

#include "app/home_env.h"
#include "app/learning/learning_hook.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "cad_engine/ui/stock/stock_io_tab.h"
#include "stock_fixture.h"
#include "support/wheel_events.h"

using namespace velkora;
using test::card;
using test::Record;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

class RunningTour : public app::LearningHook {
 public:
  bool is_active() const override { return true; }
  void on_event(const std::string&) override {}
  void setup_after_show() override {}
  void start_manual() override {}
};

class PortableStore : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::env_set("QIRANA_PORTABLE", "1");
    // The ledger is one store per process: one data folder for the whole test program.
    static test::TempDir data_dir;
    platform::env_set("QIRANA_DATA_DIR", data_dir.path().string());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.path().string()));
  }
  void TearDown() override {
    platform::env_unset("QIRANA_PORTABLE");
    platform::env_unset("QIRANA_DATA_DIR");
  }
  QString ini() const { return QString::fromStdString((dir_ / "Qirana/Marlune.ini").string()); }
  void store_items(const std::vector<Record>& items) {
    QSettings s(ini(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.setValue("stock/items_v1", QString::fromStdString(platform::json_dump(Record(items), -1)));
    s.sync();
  }
  QString stored_items() const {
    QSettings s(ini(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    return s.value("stock/items_v1").toString();
  }
  test::TempDir dir_;
};

}  // namespace

TEST_F(PortableStore, SecondPageFilledOnFirstVisitWithWarning) {
  store_items({card("I1", "A", "Lamba", 1, 4), card("I2", "B", "Priz", 9, 4)});
  app::MainWindow win(std::make_shared<test::ScriptedPrompts>());
  ui::DepoTab* tab = win.widgets()._depo_tab;
  ASSERT_NE(tab, nullptr);
  QTabWidget* tabs = win.widgets()._main_tabs;
  EXPECT_EQ(tabs->indexOf(tab), 1);
  EXPECT_EQ(tabs->tabText(1), "📦 Depo Stok Yönetimi");
  EXPECT_EQ(tab->store()._stock_items.size(), 2u);

  win.show();
  QApplication::processEvents();
  EXPECT_FALSE(tab->_tables_populated);  // the takeoff tab is in front
  EXPECT_EQ(tab->widgets().stock_summary_label->text(), "Toplam kalem: 2 | Kritik: 1 | Stok değeri: 0.00 ₺");

  tabs->setCurrentIndex(1);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(tab->_tables_populated);
  EXPECT_EQ(tab->widgets().stock_table->rowCount(), 2);
  EXPECT_EQ(win.statusBar()->currentMessage(), "⚠️ Kritik stok — «Lamba» 1 kaldı (kritik eşik 4)");

  // Every save tells the listeners and writes the store.
  QSignalSpy changed(tab, &ui::DepoTab::stock_changed);
  tab->store()._stock_items.pop_back();
  tab->store()._stock_save();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored_items().count("\"id\""), 1);
}

TEST_F(PortableStore, NothingWrittenWhileATourRuns) {
  store_items({card("I1", "A", "Lamba", 1, 4)});
  app::MainWindow win(std::make_shared<test::ScriptedPrompts>());
  win.set_learning(std::make_unique<RunningTour>());
  ui::DepoTab* tab = win.widgets()._depo_tab;
  QSignalSpy changed(tab, &ui::DepoTab::stock_changed);
  tab->store()._stock_items.push_back(card("I9", "Z", "Demo", 5, 0));
  tab->store()._stock_save();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored_items().count("\"id\""), 1);
}

TEST_F(PortableStore, TheWheelScrollsTheStockPagesOverFieldsWithoutTheFocus) {
  std::vector<Record> items;
  for (int i = 0; i < 12; ++i) items.push_back(card("I" + std::to_string(i), "K" + std::to_string(i),
                                                    "Kablo " + std::to_string(i), 10 + i, 4));
  store_items(items);
  app::MainWindow win(std::make_shared<test::ScriptedPrompts>());
  // A laptop's screen: the tab's two forms and lists need a little more height than it gives.
  win.resize(1280, 720);
  win.show();
  QApplication::setActiveWindow(&win);
  ui::DepoTab* tab = win.widgets()._depo_tab;
  win.widgets()._main_tabs->setCurrentWidget(tab);
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  auto* area = tab->findChild<QScrollArea*>(QStringLiteral("depoTabScroll"));
  ASSERT_NE(area, nullptr);
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the tab fits the window: nothing to scroll";
  ui::DepoWidgets& w = tab->widgets();
  w.stock_qty_spin->setValue(5.0);

  // Each field's value as text, so that one table covers spin boxes, combos and dates.
  struct Field {
    const char* name;
    QWidget* widget;
    std::function<std::string()> value;
  };
  const std::vector<Field> fields = {
      {"Başlangıç miktarı", w.stock_qty_spin, [&] { return w.stock_qty_spin->text().toStdString(); }},
      {"Birim fiyat", w.stock_price_spin, [&] { return w.stock_price_spin->text().toStdString(); }},
      {"Min. stok uyarısı", w.stock_min_spin, [&] { return w.stock_min_spin->text().toStdString(); }},
      {"Birim", w.stock_unit_combo, [&] { return w.stock_unit_combo->currentText().toStdString(); }},
      {"hareket türü", w.mov_type, [&] { return w.mov_type->currentText().toStdString(); }},
      {"hareket tarihi", w.mov_date, [&] { return w.mov_date->text().toStdString(); }},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    bar->setValue(0);
    area->ensureWidgetVisible(f.widget);
    QApplication::processEvents();
    // A notch down, or up where the field is in sight only at the end of the tab.
    const int before = bar->value();
    const std::string value = f.value();
    test::wheel_at(&win, test::centre_of(f.widget), before < bar->maximum() ? -120 : 120);
    EXPECT_EQ(f.value(), value);
    EXPECT_NE(bar->value(), before);
  }

  // With the keyboard focus the field takes the wheel, and the tab stays where it is.
  bar->setValue(0);
  area->ensureWidgetVisible(w.stock_qty_spin);
  w.stock_qty_spin->setFocus(Qt::TabFocusReason);
  const int before = bar->value();
  test::wheel_at(&win, test::centre_of(w.stock_qty_spin));
  EXPECT_EQ(w.stock_qty_spin->value(), 4.0);
  EXPECT_EQ(bar->value(), before);

  // The data-transfer page: the merge strategy stays over a scroll of the page.
  QWidget* io = win.widgets()._depo_io_tab;
  ASSERT_NE(io, nullptr);
  win.widgets()._main_tabs->setCurrentWidget(io);
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  auto* io_area = io->findChild<QScrollArea*>(QStringLiteral("depoIOTabScroll"));
  ASSERT_NE(io_area, nullptr);
  QScrollBar* io_bar = io_area->verticalScrollBar();
  ASSERT_GT(io_bar->maximum(), 0);
  QComboBox* strategy = win.widgets()._depo_io_tab->strategy_combo();
  io_bar->setValue(0);
  io_area->ensureWidgetVisible(strategy);
  const int io_before = io_bar->value();
  const int chosen = strategy->currentIndex();
  test::wheel_at(&win, test::centre_of(strategy), io_before < io_bar->maximum() ? -120 : 120);
  EXPECT_EQ(strategy->currentIndex(), chosen);
  EXPECT_NE(io_bar->value(), io_before);
}
