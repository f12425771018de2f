// The stock tab inside the main window: its page and title, its store in the portable settings
// folder, the first filling when the user switches to it with the critical-stock warning in the
// window's status bar, and no writes to the store while a tour runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

#include "app/home_env.h"
#include "app/learning_hook.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "depo_fixture.h"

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
