// Linking selection groups to stock cards and deducting a takeoff, at the store sizes they are
// built for. Times, each the median of three runs, on the offscreen platform:
//   - one keystroke in a row's stock-link combo over 100 000 cards (search and completion list),
//     with the inventory table's search texts in place and without them, for a query whose only
//     hit is the last card (the whole list is scanned);
//   - building the deduction dialog over 60 000 cards for 200 totals without a stored link (each
//     suggestion scans the cards' texts once);
//   - planning the deduction of 200 linked totals over 60 000 cards;
//   - one colour change recorded in a full palette of 500 entries and written to its file.
//
//   bench_stock_links [CARDS]
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/stock/group_match_combos.h"
#include "app/takeoff/selection_groups.h"
#include "bench_timing.h"
#include "cad_engine/stock/deduction_plan.h"
#include "cad_engine/takeoff/symbol_palette.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "platform/text_forms.h"

using namespace velkora;
using bench::median_ms;

namespace {

void report(const char* what, double ms) {
  std::printf("%-60s %10s ms\n", what, platform::format_fixed(ms, 2).c_str());
}

std::vector<stock::Record> cards(int n) {
  std::vector<stock::Record> v;
  v.reserve(static_cast<std::size_t>(n));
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
    r["qty"] = 1000.0;
    v.push_back(std::move(r));
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings, ledger and palette of this run stay in a folder of its own.
  QTemporaryDir home;
  platform::env_set("HOME", home.path().toStdString());
  platform::env_set("QIRANA_DATA_DIR", home.path().toStdString());
  platform::env_set(takeoff::kPalettePathVariable, (home.path() + "/palette.json").toStdString());
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

  {
    app::MainWindow win;
    stock::StockStore& st = win.widgets()._depo_tab->store();
    st._stock_items = cards(n);
    app::SelectionGroup g;
    g.name = "Kablo";
    g.points = std::vector<takeoff::GroupPoint>{{0.0, 0.0}};
    win.selection_groups()._append_group(std::move(g), {});
    auto* combo = win.widgets()._selection_rows_host->findChild<app::GroupMatchCombo*>();
    const QString last = QString::fromStdString("kod-" + std::to_string(n - 1));
    app::GroupMatchCombos& combos = win.group_match_combos();
    report("keystroke, no search texts (scan of the cards)",
           median_ms([&] { combos._on_group_match_text_edited_top10(combo, "Kablo", last); }));
    std::vector<std::string> texts;
    texts.reserve(st._stock_items.size());
    for (const auto& c : st._stock_items)
      texts.push_back(stock::lower_text(stock::field_text(c, "code") + " " + stock::field_text(c, "barcode") + " " +
                                        stock::field_text(c, "name")));
    st.set_search_cache(std::move(texts));
    report("keystroke, with the table's search texts",
           median_ms([&] { combos._on_group_match_text_edited_top10(combo, "Kablo", last); }));
    report("keystroke, ten hits at the start",
           median_ms([&] { combos._on_group_match_text_edited_top10(combo, "Kablo", "kablo"); }));
  }

  const std::vector<stock::Record> items = cards(60000);
  stock::Record unlinked = stock::Record::object();
  stock::Record linked = stock::Record::object();
  stock::Record links = stock::Record::object();
  for (int i = 0; i < 200; ++i) {
    stock::Record t = stock::Record::object();
    t["kind"] = "symbol";
    t["unit"] = "adet";
    t["total"] = 3;
    // Names that no card's code or name equals: every suggestion takes the substring scan.
    unlinked["Malzeme " + std::to_string(59000 + i) + " kablo"] = t;
    linked["Grup " + std::to_string(i)] = t;
    links["Grup " + std::to_string(i)] = "I" + std::to_string(i * 300);
  }
  report("deduction dialog, 200 unlinked totals over 60 000 cards", median_ms([&] {
           ui::DxfStockMatchDialog d(unlinked, items, stock::Record::object());
         }));
  report("deduction plan, 200 linked totals over 60 000 cards", median_ms([&] {
           const auto plan = stock::plan_deduction(stock::read_deduction_totals(linked), items, links);
           if (plan.applied.size() != 200) std::abort();
         }));

  takeoff::Palette p = takeoff::empty_palette();
  for (int i = 0; i < 500; ++i)
    takeoff::record_assignment(p, std::to_string(i), "BLOK_" + std::to_string(i), "Sembol " + std::to_string(i), "#ef4444");
  int k = 500;
  report("palette: a colour change recorded and written (500 entries)", median_ms([&] {
           takeoff::record_assignment(p, std::to_string(k++), "BLOK", "Sembol", "#3b82f6");
           if (!takeoff::save_palette(p)) std::abort();
         }));
  return 0;
}
