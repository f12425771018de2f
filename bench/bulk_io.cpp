// Bulk export and import of stock cards as the "📥 Veri Aktarımı" tab runs them: the export
// records written to each file format, and each file read back and applied to a stock tab whose
// tables are filled (so the save of the lists and the table rebuild count too).
//
//   bench_bulk_io [CARDS]
//
// CARDS defaults to 10,000; the target is under 2 s for each import and each export. Each step
// is timed three times; the median is printed. The stock lives in a temporary folder.
#include <QApplication>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "cad_engine/stock/bulk_files.h"
#include "cad_engine/ui/depo_tab.h"
#include "platform/env.h"
#include "platform/text_forms.h"

using namespace velkora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr double kTargetMs = 2000.0;

double median_ms(const std::function<void()>& step) {
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    step();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

bool report(const std::string& what, double ms) {
  const bool ok = ms < kTargetMs;
  std::printf("%-36s %10s ms  %s\n", what.c_str(), platform::format_fixed(ms, 1).c_str(), ok ? "" : "OVER 2 s");
  return ok;
}

// Cards shaped like an electrical stock: codes, barcodes, Turkish names with separators.
std::vector<stock::Record> cards(std::size_t n) {
  std::mt19937 rng(11);
  const char* names[] = {"Kablo NYM 3x2,5", "Priz \"Schuko\" beyaz", "Anahtar; tekli", "Sigorta C16", "Buat 8x8",
                         "Çağrı butonu", "Işıklı şalter", "Spot LED 7W"};
  const char* units[] = {"adet", "m", "kg", "paket", "kutu"};
  std::vector<stock::Record> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    stock::Record r = stock::Record::object();
    r["id"] = "I20240101120000" + std::to_string(100000 + i);
    r["code"] = "KOD-" + std::to_string(i);
    r["barcode"] = std::to_string(8690000000000ULL + i);
    r["name"] = std::string(names[rng() % 8]) + " " + std::to_string(i);
    r["unit"] = units[rng() % 5];
    r["price"] = static_cast<double>(rng() % 100000) / 100.0;
    r["min"] = static_cast<std::int64_t>(rng() % 50);
    r["qty"] = static_cast<double>(rng() % 1000000) / 100.0;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::env_get("QT_QPA_PLATFORM").value_or("").empty()) platform::env_set("QT_QPA_PLATFORM", "offscreen");
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::max<long long>(1, std::atoll(argv[1]))) : 10000;
  const fs::path dir = fs::temp_directory_path() / ("velkora-bulk-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::env_set("QIRANA_DATA_DIR", dir.string());
  QApplication app(argc, argv);

  auto settings = std::make_unique<QSettings>(QString::fromStdString((dir / "Marlune.ini").string()), QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  ui::DepoTab tab(nullptr, std::move(settings));
  tab.store()._stock_items = cards(n);
  tab.show();
  tab.ensure_tables_populated();
  std::printf("%s cards\n", platform::format_int_grouped(static_cast<std::int64_t>(n)).c_str());

  const struct {
    const char* name;
    const char* file;
    void (*write)(const fs::path&, const std::vector<stock::Record>&, const stock::BulkProgress&);
    std::vector<stock::Record> (*read)(const fs::path&);
  } formats[] = {{"Excel", "depo_export.xlsx", stock::write_bulk_xlsx, stock::read_bulk_xlsx},
                 {"CSV", "depo_export.csv", stock::write_bulk_csv, stock::read_bulk_csv},
                 {"JSON", "depo_export.json", stock::write_bulk_json, stock::read_bulk_json}};
  bool ok = true;
  for (const auto& f : formats) {
    const fs::path file = dir / f.file;
    ok &= report(std::string("export ") + f.name, median_ms([&] { f.write(file, tab.bulk_export_items(), {}); }));
    std::size_t updated = 0;
    ok &= report(std::string("import ") + f.name + " (merge_update)", median_ms([&] {
      updated = static_cast<std::size_t>(tab.bulk_import_items(f.read(file), "merge_update").updated);
    }));
    if (updated != n) {
      std::printf("  the import updated %zu cards instead of %zu\n", updated, n);
      ok = false;
    }
    ok &= report(std::string("import ") + f.name + " (replace_all)",
                 median_ms([&] { tab.bulk_import_items(f.read(file), "replace_all"); }));
    // replace_all leaves a copy of the old stock each time.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("depo_yedek_", 0) == 0) fs::remove(e.path());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
