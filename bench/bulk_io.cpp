// Bulk export and import of stock cards as the "📥 Veri Aktarımı" tab runs them: the export
// records written to each file format, and each file read back and applied to a stock tab whose
// tables are filled (so the save of the lists and the table rebuild count too).
//
//   bench_bulk_io [CARDS]
//
// CARDS defaults to 10,000; the target is under 2 s for each import and each export. Each step
// is timed three times; the median is printed. The stock lives in a temporary folder.
//
// Then two hostile files: the peak memory of reading a 64 MB CSV file of one-field rows (target:
// a few times the file's size), and the time of reading and importing a sheet whose header
// names 16,384 columns, with 300 rows that reach its last column (target: under 2 s).
#include <QApplication>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "cad_engine/stock/bulk_files.h"
#include "cad_engine/stock/stock_bulk.h"
#include "cad_engine/stock/stock_store.h"
#include "cad_engine/stock/xlsx_book.h"
#include "cad_engine/ui/stock/stock_tab.h"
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

// A figure of this process's memory from /proc/self/status ("VmHWM", "VmRSS"), in bytes.
std::uint64_t status_bytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
  return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the present size.
bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

bool csv_peak(const fs::path& dir) {
  constexpr std::uint64_t kBytes = std::uint64_t{64} << 20;
  const fs::path file = dir / "one_field_rows.csv";
  {
    std::ofstream out(file, std::ios::binary);
    out << "Ad\n";
    const std::string chunk = [] {
      std::string c;
      for (int i = 0; i < 1 << 19; ++i) c += "a\n";
      return c;
    }();
    for (std::uint64_t n = 3; n < kBytes; n += chunk.size()) out << chunk;
  }
  const double size = static_cast<double>(fs::file_size(file));
  if (!reset_peak()) {
    std::printf("read CSV 64 MB: the peak cannot be measured here (/proc/self/clear_refs)\n");
    return true;
  }
  const std::uint64_t base = status_bytes("VmRSS");
  const auto t0 = Clock::now();
  std::size_t rows = 0;
  {
    const auto loaded = stock::load_bulk_csv(file);
    rows = loaded->size();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double peak = static_cast<double>(status_bytes("VmHWM") - base);
  const double ratio = peak / size;
  std::printf("read CSV %s MB, %s one-field rows: peak %s MB (%s x the file), %s ms  %s\n",
              platform::format_fixed(size / 1048576.0, 0).c_str(),
              platform::format_int_grouped(static_cast<std::int64_t>(rows)).c_str(),
              platform::format_fixed(peak / 1048576.0, 0).c_str(), platform::format_fixed(ratio, 2).c_str(),
              platform::format_fixed(ms, 0).c_str(), ratio <= 4.0 ? "" : "OVER 4 x");
  fs::remove(file);
  return ratio <= 4.0;
}

bool wide_sheet(const fs::path& dir) {
  constexpr lxw_col_t kCols = 16384;
  constexpr lxw_row_t kRows = 300;
  const fs::path file = dir / "wide.xlsx";
  {
    stock::XlsxBook book(file);
    lxw_worksheet* ws = book.add_sheet("Depo");
    for (lxw_col_t c = 0; c < kCols; ++c)
      stock::xlsx_put_text(ws, 0, c, c == 0 ? "Kod" : c == 1 ? "Ad" : "Sütun " + std::to_string(c + 1));
    for (lxw_row_t r = 1; r <= kRows; ++r) {
      stock::xlsx_put_text(ws, r, 0, "K-" + std::to_string(r));
      stock::xlsx_put_text(ws, r, 1, "Kart " + std::to_string(r));
      stock::xlsx_put_number(ws, r, kCols - 1, r);
    }
    book.commit();
  }
  auto settings = std::make_unique<QSettings>(QString::fromStdString((dir / "Wide.ini").string()), QSettings::IniFormat);
  stock::StockStore store(std::move(settings));
  std::int64_t added = 0;
  const double ms = median_ms([&] {
    store._stock_items.clear();
    added = stock::bulk_import_items(store, *stock::load_bulk_xlsx(file), stock::MergeStrategy::merge_skip).added;
  });
  const bool ok = report("read+import 16,384-column sheet", ms);
  if (added != kRows) {
    std::printf("  the import added %lld cards instead of %u\n", static_cast<long long>(added), kRows);
    return false;
  }
  return ok;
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
  ok &= wide_sheet(dir);
  ok &= csv_peak(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
