// The stock tab's inventory table at the store size it is built for: 100 000 cards (one in ten
// critical). Times, each the median of five runs, on the offscreen platform:
//   - a full rebuild of the tables and the banner (what every save, movement and filter toggle
//     costs), with the tab on screen;
//   - the rebuild with "Sadece kritik stok" on;
//   - one search after the typing pause (highlight, current row, scroll);
//   - the first show, which fills the tables;
//   - writing both lists to the settings file (what a save adds to the rebuild).
//
//   bench_inventory_table [CARDS]
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad_engine/stock/stock_record.h"
#include "cad_engine/ui/stock/stock_search.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"

using namespace velkora;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median_ms(const std::function<void()>& step, int runs = 5) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    step();
    t.push_back(ms_since(t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void report(const char* what, double ms) {
  std::printf("%-44s %10s ms\n", what, platform::format_fixed(ms, 1).c_str());
}

std::string cards_json(int n) {
  stock::Record list = stock::Record::array();
  for (int i = 0; i < n; ++i) {
    stock::Record r = stock::Record::object();
    const std::string k = std::to_string(i);
    r["id"] = "I" + k;
    r["code"] = "KOD-" + k;
    r["barcode"] = "869" + k;
    r["name"] = "Malzeme " + k + " kablo NYM 3x2,5";
    r["unit"] = "adet";
    r["price"] = 1.25 + i % 7;
    r["min"] = 5;
    r["qty"] = i % 10 == 0 ? 2.0 : 50.0 + i % 13;
    list.push_back(std::move(r));
  }
  return platform::json_dump(list, -1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velkora_bench_inventory_" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(dir);
  qputenv("QIRANA_DATA_DIR", QByteArray::fromStdString(dir.string()));
  auto settings = std::make_unique<QSettings>(QString::fromStdString((dir / "Marlune.ini").string()),
                                              QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  settings->setValue("stock/items_v1", QString::fromStdString(cards_json(n)));
  settings->setValue("stock/movements_v1", QStringLiteral("[]"));
  settings->sync();

  auto t0 = Clock::now();
  ui::DepoTab tab(nullptr, std::move(settings));
  report("construction and load (tables not filled)", ms_since(t0));
  tab.resize(1600, 900);
  t0 = Clock::now();
  tab.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  report("first show with the first filling", ms_since(t0));
  std::printf("%s cards\n", platform::format_int_grouped(n).c_str());

  report("rebuild (every save or movement)", median_ms([&] {
           tab._stock_refresh_tables();
           QApplication::processEvents();
         }));
  tab.widgets().stock_low_only_cb->setChecked(true);
  report("rebuild with the critical-only filter", median_ms([&] {
           tab._stock_refresh_tables();
           QApplication::processEvents();
         }));
  tab.widgets().stock_low_only_cb->setChecked(false);
  report("save of both lists to the settings file", median_ms([&] { tab.store()._stock_save(); }, 3));

  // The search field without its pause timer: the text is set and the search run at once.
  tab.widgets().stock_search->setText(QString::fromStdString("malzeme " + std::to_string(n - 3) + " "));
  report("search for the last rows (after the pause)", median_ms([&] {
           tab.search()._stock_apply_search();
           QApplication::processEvents();
         }));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
