// The rows of the "Seçim grupları" box as the list changes, with many groups, each row with its
// stock-link combo (a stock of 200 cards, every other group linked). Times, each the median of
// three runs, on the offscreen platform in a shown window, up to the end of the turn of the
// event loop that lays the rows out:
//   - one symbol commit (a new row at the end);
//   - one single-line click added to a bundle, and its Ctrl+Z (one row's label changes);
//   - one removal from the middle of the list (its row goes, the rows after it move up);
//   - for comparison, rebuilding every row;
//   - the whole rebuild a drawing or a project opening makes, as the window lives through it:
//     the longest stall of the GUI thread (the longest gap between two turns of the event loop,
//     which a zero timer marks) and the time until every row stands.
//
//   bench_selection_rows [GROUPS]
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/drawing/scene_install.h"
#include "app/main_window.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/selection_rows.h"
#include "bench_timing.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "platform/text_forms.h"

using namespace velkora;
using bench::median_ms;

namespace {

void report(const std::string& what, double ms) {
  std::printf("%-60s %10s ms\n", what.c_str(), platform::format_fixed(ms, 2).c_str());
}

std::vector<stock::Record> cards(int n) {
  std::vector<stock::Record> v;
  for (int i = 0; i < n; ++i) {
    stock::Record r = stock::Record::object();
    r["id"] = "I" + std::to_string(i);
    r["code"] = "KOD-" + std::to_string(i);
    r["barcode"] = "";
    r["name"] = "Malzeme " + std::to_string(i) + " kablo NYM 3x2,5";
    r["unit"] = "adet";
    r["qty"] = 100.0;
    v.push_back(std::move(r));
  }
  return v;
}

// Segment i runs from (10 i, 0) to (10 i + 5, 5); layers alternate.
app::SceneInput scene(std::size_t n) {
  std::vector<double> v;
  nlohmann::ordered_json layers = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    v.insert(v.end(), {x, 0.0, x + 5.0, 5.0, 1.0, 0.0, 0.0});
    layers.push_back(i % 2 ? "B" : "A");
  }
  app::SceneInput in;
  in.arr = std::make_shared<const std::vector<double>>(std::move(v));
  in.layers = app::string_column_from_json(layers);
  in.name = "plan.dxf";
  in.source = "disk (worker)";
  return in;
}

app::SelectionGroup symbol_group(int i) {
  app::SelectionGroup g;
  g.name = "Grup " + std::to_string(i);
  g.color = takeoff::Rgba{200, 30, 30, 255};
  g.handles = std::vector<std::string>{"H" + std::to_string(i)};
  g.points = std::vector<takeoff::GroupPoint>{{static_cast<double>(i), 1.0}};
  g.visible = true;
  return g;
}

void settle() {
  for (int i = 0; i < 2; ++i) QApplication::processEvents();
}

// Lets a whole rebuild's later slices run.
void finish_rows(app::MainWindow& win) {
  while (win.selection_rows().rebuild_pending()) QApplication::processEvents();
  settle();
}

// Rows in the rows area's layout.
int rows_shown(app::MainWindow& win) {
  QVBoxLayout* lay = win.widgets()._selection_rows_layout;
  int n = 0;
  for (int i = 0; i < lay->count(); ++i)
    if (lay->itemAt(i)->widget()) ++n;
  return n;
}

struct Stall {
  double longest_ms = 0.0;
  double total_ms = 0.0;
};

// One whole rebuild with the event loop running, as after a scene install: the longest gap
// between turns of the loop from the call until every row stands and the loop has laid them out.
Stall rebuild_stall(app::MainWindow& win) {
  const int want = static_cast<int>(win.scene()._selection_groups.size());
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start();
  clock.start();
  win.selection_rows()._rebuild_selection_rows();
  while (rows_shown(win) != want || win.selection_rows().rebuild_pending()) QApplication::processEvents();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const qint64 now = clock.nsecsElapsed();
  longest = std::max(longest, now - last);
  return {static_cast<double>(longest) / 1e6, static_cast<double>(now) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  platform::env_set("HOME", home.path().toStdString());
  platform::env_set("QIRANA_DATA_DIR", home.path().toStdString());
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

  app::MainWindow win;
  win.resize(1600, 1000);
  win.show();
  win.scene_install()._set_loaded_scene(scene(4000));
  stock::StockStore& st = win.widgets()._depo_tab->store();
  st._stock_items = cards(200);
  for (int i = 0; i < n; i += 2) st.set_dxf_match("Grup " + std::to_string(i), "I" + std::to_string(i % 200));

  // The groups enter as one batch, as a box pick of many kinds would commit them.
  win.selection_groups().begin_batch();
  for (int i = 0; i < n; ++i) win.selection_groups()._append_group(symbol_group(i), {});
  win.selection_groups().end_batch();
  finish_rows(win);
  const std::string size = " (" + std::to_string(n) + " groups)";

  int next = n;
  report("commit: one symbol group" + size, median_ms([&] {
           win.selection_groups()._append_group(symbol_group(next++), {});
           settle();
         }));

  win.widgets().cable_line_btn->setChecked(true);
  std::int64_t seg = 0;
  win.cable_tools()._commit_single_cable_segment(seg++);
  settle();
  report("single-line click on a bundle" + size, median_ms([&] {
           win.cable_tools()._commit_single_cable_segment(seg++);
           settle();
         }));
  report("Ctrl+Z of a single-line click" + size, median_ms([&] {
           win.cable_tools()._undo_last_cable_line_pick();
           settle();
         }));

  report("removal from the middle of the list" + size, median_ms([&] {
           const auto& entries = win.scene()._selection_groups.entries();
           win.selection_groups()._remove_group(entries[entries.size() / 2].id);
           settle();
         }));

  report("for comparison: every row rebuilt" + size, median_ms([&] {
           win.selection_rows()._rebuild_selection_rows();
           finish_rows(win);
         }));

  std::vector<Stall> stalls;
  for (int i = 0; i < 3; ++i) stalls.push_back(rebuild_stall(win));
  std::sort(stalls.begin(), stalls.end(), [](const Stall& a, const Stall& b) { return a.longest_ms < b.longest_ms; });
  report("whole rebuild: longest GUI-thread stall" + size, stalls[1].longest_ms);
  std::sort(stalls.begin(), stalls.end(), [](const Stall& a, const Stall& b) { return a.total_ms < b.total_ms; });
  report("whole rebuild: until every row stands" + size, stalls[1].total_ms);
  return 0;
}
