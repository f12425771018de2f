#pragma once
// The guided tour on a real main window, for the window's tour tests: portable settings in a
// fresh folder (stock and tour stores), the ledger's data folder shared by the whole test program
// (one ledger per process), a region store of the window's own, and a window whose tour is
// started and stepped the way the user does it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QSettings>
#include <QStatusBar>

#include <memory>
#include <string>
#include <vector>

#include "app/drawing/load_flow.h"
#include "app/learning/learning_window.h"
#include "app/main_window.h"
#include "app/takeoff/region_tools.h"
#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/takeoff/region_store.h"
#include "cad_engine/ui/learning_mode/demo_assets.h"
#include "cad_engine/ui/learning_mode/tour_controller.h"
#include "cad_engine/ui/learning_mode/tour_steps.h"
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "scripted_prompts.h"
#include "ui/learning_mode/fake_tour.h"

namespace velkora::test {

class TourWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static TempDir data_dir;
    platform::env_set("QIRANA_DATA_DIR", data_dir.path().string());
    regions_ = takeoff::region_store_path(settings_.dir());
  }

  QString stock_ini() const { return QString::fromStdString((settings_.dir() / "Qirana" / "Marlune.ini").string()); }
  // The three stock lists as the settings store holds them before the window starts.
  void store_stock(const std::vector<stock::Record>& items, const std::vector<stock::Record>& movements,
                   const stock::Record& links) {
    QSettings s(stock_ini(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.setValue("stock/items_v1", QString::fromStdString(platform::json_dump(stock::Record(items), -1)));
    s.setValue("stock/movements_v1", QString::fromStdString(platform::json_dump(stock::Record(movements), -1)));
    s.setValue("stock/dxf_match_v1", QString::fromStdString(platform::json_dump(links, -1)));
    s.sync();
  }
  QString stored(const char* key) const {
    QSettings s(stock_ini(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    return s.value(QString::fromLatin1(key)).toString();
  }
  QByteArray stock_file_bytes() const {
    QFile f(stock_ini());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  struct Window {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<app::MainWindow> win = std::make_unique<app::MainWindow>(prompts);
    QStringList messages;

    // The region store in `program_folder`.
    explicit Window(const std::filesystem::path& program_folder, QSize size = {1280, 800}) {
      QObject::connect(win->statusBar(), &QStatusBar::messageChanged,
                       [this](const QString& m) { if (!m.isEmpty()) messages << m; });
      win->region_tools().set_program_folder(program_folder);
      win->resize(size);
      win->show();
    }
    app::WindowTour& tour() { return *app::window_tour(*win); }
    learning::LearningModeController& ctl() { return tour().controller(); }
    ui::DepoTab& depo() { return *win->widgets()._depo_tab; }
    std::string step() {
      return std::string(learning::STEPS[static_cast<std::size_t>(ctl().step_index())].step_id);
    }
    // The status-bar button, with the "Hızlı Öğrenim" dialog answered "start".
    void start() {
      ui::set_welcome_dialog_runner([](QDialog& d) {
        static_cast<ui::LearningWelcomeDialog&>(d)._on_start();
        return d.result();
      });
      win->widgets()._learning_btn->click();
    }
    // Presses Next and waits until the step has moved on; false when it failed (Next is enabled
    // again on the same step) or took too long.
    bool next(int timeout_ms = 60000) {
      const int from = ctl().step_index();
      ctl()._on_next_clicked();
      const auto moved = [&] { return !ctl().is_active() || ctl().step_index() != from; };
      wait_until([&] { return moved() || (!ctl().busy() && !ctl().advance_pending()); }, timeout_ms);
      return moved();
    }
    std::size_t demo_cards() {
      std::size_t n = 0;
      for (const stock::Record& r : depo().store()._stock_items)
        n += learning::is_demo_code(stock::field_text(r, "code")) ? 1 : 0;
      return n;
    }
    // The id of the first card with this code; "" for none.
    std::string card_id(const std::string& code) {
      for (const stock::Record& r : depo().store()._stock_items)
        if (stock::field_text(r, "code") == code) return stock::field_text(r, "id");
      return {};
    }
  };

  TourSettings settings_;
  std::filesystem::path regions_;  // the region store of every window, in the settings folder
};

inline std::int64_t ledger_rows() { return stock::get_stock_movement_store().count_filtered(); }

// The demo drawing is the one on screen, with its scene installed.
inline bool demo_on_screen(app::MainWindow& win) {
  const auto& p = win.load_flow()._current_path;
  return p && win.scene().segment_count() > 0 &&
         learning::same_file(p->toStdString(), *learning::tutorial_dxf_path());
}

}  // namespace velkora::test
