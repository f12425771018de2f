// The guided tour's demo stock on a large stock: the start of a tour (snapshot of every card and
// movement, stored with the in-progress flag), the demo cards of one drawing load, and the end
// (the lists put back and saved, the table rebuilt), on a stock tab whose tables are filled.
//
//   bench_tour_session [CARDS]
//
// CARDS defaults to 10,000 (with as many movements); the target is under 0.2 s for the start and
// for the end, so that pressing "Öğrenimi başlat" or "Atla" never holds the window (the stored
// copy of the snapshot is written on a thread of its own; its time is shown, without a target).
// Each step is timed three times; the median is printed. Everything lives in a temporary folder.
#include <QApplication>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cad_engine/services/tour_flags.h"
#include "cad_engine/ui/learning_mode/demo_session.h"
#include "cad_engine/ui/learning_mode/tour_host.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "platform/text_forms.h"

using namespace velkora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr double kTargetMs = 200.0;

double median_ms(const std::function<void()>& before, const std::function<void()>& step) {
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) {
    before();
    const auto t0 = Clock::now();
    step();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

bool report(const std::string& what, double ms, bool targeted = true) {
  const bool ok = !targeted || ms < kTargetMs;
  std::printf("%-40s %10s ms  %s\n", what.c_str(), platform::format_fixed(ms, 1).c_str(), ok ? "" : "OVER 0.2 s");
  return ok;
}

// The host of a window that holds only its stock tab.
class StockOnlyHost : public learning::TourHost {
 public:
  explicit StockOnlyHost(ui::DepoTab& tab) : tab_(tab) {}
  QWidget* window() override { return &tab_; }
  QWidget* widget(learning::TourWidget) override { return nullptr; }
  void show_status(const QString&, int) override {}
  ui::Prompts& prompts() override { return tab_.prompts(); }
  void set_learning_intercept_open(bool) override {}
  ui::DepoTab* depo_tab() override { return &tab_; }
  std::optional<fs::path> current_path() const override { return std::nullopt; }
  void clear_drawing() override {}
  fs::path region_store_file() const override { return {}; }

 private:
  ui::DepoTab& tab_;
};

std::vector<stock::Record> cards(std::size_t n) {
  std::vector<stock::Record> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    stock::Record r = stock::Record::object();
    r["id"] = "I20240101120000" + std::to_string(100000 + i);
    r["code"] = "KOD-" + std::to_string(i);
    r["barcode"] = std::to_string(8690000000000ULL + i);
    r["name"] = "Kablo NYM 3x2,5 çift yalıtımlı " + std::to_string(i);
    r["unit"] = i % 3 ? "adet" : "m";
    r["price"] = static_cast<double>(i % 9973) / 7.0;
    r["min"] = static_cast<std::int64_t>(i % 50);
    r["qty"] = static_cast<double>(i % 1009) * 1.5;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<stock::Record> movements(std::size_t n) {
  std::vector<stock::Record> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    stock::Record m = stock::Record::object();
    m["date"] = "2024-05-03 10:15";
    m["item_id"] = "I20240101120000" + std::to_string(100000 + i);
    m["type"] = i % 2 ? "Giriş" : "Çıkış";
    m["qty"] = static_cast<double>(i % 40);
    m["note"] = "Blok A şantiyesi";
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::env_get("QT_QPA_PLATFORM").value_or("").empty()) platform::env_set("QT_QPA_PLATFORM", "offscreen");
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::max<long long>(1, std::atoll(argv[1]))) : 10000;
  const fs::path dir = fs::temp_directory_path() / ("velkora-tour-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::env_set("QIRANA_DATA_DIR", dir.string());
  platform::env_set("QIRANA_PORTABLE", "1");
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.string()));

  auto settings = std::make_unique<QSettings>(QString::fromStdString((dir / "Marlune.ini").string()), QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  ui::DepoTab tab(nullptr, std::move(settings));
  tab.store()._stock_items = cards(n);
  tab.store()._stock_movements = movements(n);
  tab.store()._stock_save();
  tab.show();
  tab.ensure_tables_populated();
  bool tour = false;
  tab.store().set_tour_hooks({[&] { return tour; }, {}});
  StockOnlyHost host(tab);
  learning::LearningDemoSession session(host);
  std::printf("%s cards, %s movements\n", platform::format_int_grouped(static_cast<std::int64_t>(n)).c_str(),
              platform::format_int_grouped(static_cast<std::int64_t>(n)).c_str());

  bool ok = true;
  // Each round begins from the stock as the user left it.
  const auto end_tour = [&] {
    if (session.snapshot()) session.finish([&] { tour = false; });
  };
  ok &= report("start of a tour (snapshot, stored)", median_ms(end_tour, [&] {
                 if (!session.begin()) std::puts("  the snapshot could not be stored");
                 tour = true;
               }));
  report("  snapshot stored (on its own thread)", median_ms(end_tour, [&] {
           session.begin();
           tour = true;
           session.wait_for_snapshot_write();
         }),
         false);
  ok &= report("demo cards of one load", median_ms([] {}, [&] { session.seed_demo_products(); }));
  ok &= report("end of a tour (restore, save)", median_ms(
                                                      [&] {
                                                        if (!session.snapshot()) {
                                                          session.begin();
                                                          tour = true;
                                                        }
                                                        // A tour lasts minutes: its snapshot is
                                                        // stored long before it ends.
                                                        session.wait_for_snapshot_write();
                                                      },
                                                      [&] { session.finish([&] { tour = false; }); }));
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
