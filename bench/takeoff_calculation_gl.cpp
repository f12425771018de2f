// "Hesapla" on the window for a typical, a large and a very large takeoff: reading the groups,
// the calculation with its JSON form, and the whole run as the button makes it (report rows
// built and laid out), all on the GUI thread.
//
//   bench_takeoff_calculation_gl   (under xvfb-run, as make bench runs it)
//
// Each step is timed three times; the median is printed.
#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/shell/window_frame.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/metraj_inputs.h"
#include "bench_timing.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "platform/text_forms.h"

using namespace velkora;
using bench::median_ms;

namespace {

void report(const std::string& what, double ms) {
  std::printf("%-44s %10s ms\n", what.c_str(), platform::format_fixed(ms, 1).c_str());
}

// `groups` groups over `regions` regions side by side, a third each of symbols (40 points),
// cables and loose-line groups (200 segments each), under `names` item names. Half the groups
// were made in their region, the other half are placed by their centre.
void fill(app::MainWindow& win, std::size_t groups, std::size_t regions, std::size_t names) {
  app::SceneState& s = win.scene();
  const std::size_t segs = 200;
  std::vector<double> buf;
  buf.reserve(groups * segs * kSegmentStride);
  s._region_defs.clear();
  for (std::size_t r = 0; r < regions; ++r) {
    const double x = 100.0 * static_cast<double>(r);
    s._region_defs.push_back({"Kat " + std::to_string(r + 1), {x, 0, x + 100, 100}, 2, 3});
  }
  // Filled apart and handed over whole: the window's list would refresh its panels per group.
  app::SelectionGroupList list;
  for (std::size_t g = 0; g < groups; ++g) {
    const double x = 100.0 * static_cast<double>(g % regions) + 50.0;
    app::SelectionGroup grp;
    grp.name = "Kalem " + std::to_string(g % names) + " · şğü";
    grp.color = takeoff::Rgba{10, 20, 30, 255};
    grp.visible = true;
    grp.region_idx = g % 2 ? takeoff::RegionIndex{static_cast<std::int64_t>(g % regions)} : takeoff::RegionIndex{};
    const std::size_t k = g % 3;
    if (k == 0) {
      grp.handles.emplace();
      grp.points.emplace();
      for (int h = 0; h < 40; ++h) {
        grp.handles->push_back(std::to_string(g * 100 + h));
        grp.points->push_back({x, 50.0});
      }
    } else {
      grp.kind = k == 1 ? "cable" : "exploded";
      grp.seg_idx.emplace();
      for (std::size_t i = 0; i < segs; ++i) {
        grp.seg_idx->push_back(static_cast<std::int64_t>(buf.size() / kSegmentStride));
        buf.insert(buf.end(), {x - 1, 40.0, x + 1, 60.0, 1.0, 0.0, 0.0});
      }
      if (k == 1) grp.length_m = 12.5;
    }
    list.append(std::move(grp));
  }
  s._selection_groups = std::move(list);
  s._norm_buf_full = F64Array::from_vector(std::move(buf));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const struct {
    const char* name;
    std::size_t groups, regions, names;
  } cases[] = {{"typical (30 groups, 3 regions)", 30, 3, 12},
               {"large (600 groups, 10 regions)", 600, 10, 60},
               {"very large (3000 groups, 40 regions)", 3000, 40, 150}};
  for (const auto& c : cases) {
    std::printf("-- %s\n", c.name);
    std::fflush(stdout);
    app::MainWindow win;
    win.resize(1280, 800);
    win.show();
    fill(win, c.groups, c.regions, c.names);
    const app::SceneState& s = win.scene();
    std::vector<takeoff::MetrajGroup> groups;
    report("read the groups", median_ms([&] { groups = app::metraj_groups_of(s._selection_groups); }));
    takeoff::CalculatedResults calc;
    report("calculate", median_ms([&] {
             const auto inserts = win.metraj()._inserts_xy_by_handle();
             calc = takeoff::build_calculated_results(groups, s._region_defs, s._norm_buf_full, &inserts,
                                                      {s._general_floor_mult, s._general_apartment_mult});
           }));
    report("JSON form of the result", median_ms([&] { (void)takeoff::to_json(calc); }));
    // The run as the button makes it, and the turn of the event loop after it that lays the
    // report out and paints what is in view: the time the GUI thread is held.
    report("Hesapla run with the report on screen", median_ms([&] {
             win.metraj()._run_metraj_calculation();
             QApplication::processEvents();
           }));
    std::printf("   %s report rows\n",
                platform::format_uint(static_cast<std::uint64_t>(
                                          win.widgets()._metraj_report_rows_layout->count()))
                    .c_str());
  }
  return 0;
}
