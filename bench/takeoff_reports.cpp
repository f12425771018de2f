// The takeoff reports of a typical and of a large takeoff: gathering the window's state, building
// the export payload from it, and writing it as JSON, Excel workbook and PDF report, as the report
// dialog's buttons and the direct exports do on the GUI thread. Last, the window's state of a very
// large takeoff (groups of hundreds of thousands of handles and segments) gathered into a payload.
//
//   bench_takeoff_reports
//
// Each step is timed three times; the median is printed.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/export_snapshot.h"
#include "bench_timing.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/reports/export_excel.h"
#include "cad_engine/reports/export_payload.h"
#include "cad_engine/reports/export_pdf.h"
#include "platform/text_forms.h"

using namespace velkora;
using bench::median_ms;
using Json = nlohmann::ordered_json;

namespace {

// The label is padded to 44 bytes and the time right-aligned in 10, with one decimal, so the lines
// of a run stand in columns.
void report(const std::string& what, double ms) {
  std::printf("%-44s %10s ms\n", what.c_str(), platform::format_fixed(ms, 1).c_str());
}

// `groups` groups (a third each of symbols with 40 handles, cables of 300 segments, loose-line
// groups) over a line buffer of their segments, and a calculation over `regions` regions each
// holding every item name.
reports::ExportSnapshot takeoff_snapshot(std::size_t groups, std::size_t regions) {
  // Zero groups and zero regions are accepted: the buffer is then empty and the calculation holds
  // an empty object of totals and an empty array of regions.
  reports::ExportSnapshot s;
  s.drawing_path = "/projeler/buyuk_plan.dxf";
  s.ins_units = "mm";
  s.load_report = Json{{"dxf_meta", Json{{"dxfversion", "AC1032"}, {"acad_release", "R2018"}, {"layer_count", 40},
                                         {"block_count", 120}, {"ins_units", "mm"}}}};
  // The buffer has a stretch of 300 segments for every group, symbol groups too, though these
  // never refer to theirs. This keeps the index simple: group g owns g * 300 to g * 300 + 299, so
  // group 4 owns 1200 to 1499.
  const std::size_t segs_per_cable = 300;
  std::vector<double> buf;
  buf.reserve(groups * segs_per_cable * kSegmentStride);
  // Each segment runs from (i, 0) to (i + 3, 4), so it is 5 units long, and 300 of them make 1500
  // units: with "mm" as the unit, the 1.5 m given below as a cable's raw amount. The seven values
  // per segment have to agree with kSegmentStride.
  for (std::size_t i = 0; i < groups * segs_per_cable; ++i)
    buf.insert(buf.end(), {double(i), 0.0, double(i) + 3.0, 4.0, 1.0, 0.0, 0.0});
  s.line_buf = F64Array::from_vector(std::move(buf));
  // Filled once for all regions. The group number in each name keeps the keys distinct, so no
  // entry overwrites another.
  Json items = Json::object(), totals = Json::object();
  for (std::size_t g = 0; g < groups; ++g) {
    reports::ExportGroupInput in;
    in.name = "Grup " + std::to_string(g) + " · şğü";
    // The remainder keeps the hue within 0 to 359, the range fromHsv takes; 37 shares no factor
    // with 360, so a hue returns only after 360 groups.
    in.color = QColor::fromHsv(static_cast<int>(g * 37 % 360), 200, 200, 180);
    const std::size_t k = g % 3;
    if (k == 0) {
      // Handles are set for symbol groups only, and seg_idx for the other two kinds only; the kind
      // of a symbol group stays at its default.
      in.handles.emplace();
      for (int h = 0; h < 40; ++h) {
        // Steps of 100 with 40 handles per group keep handles unique across groups: group 3 has
        // 300 to 339, group 6 has 600 to 639.
        in.handles->push_back(std::to_string(g * 100 + h));
        in.points.push_back({double(h), double(g)});
      }
    } else {
      in.kind = k == 1 ? "cable" : "exploded";
      in.seg_idx.emplace();
      for (std::size_t i = 0; i < segs_per_cable; ++i) in.seg_idx->push_back(static_cast<std::int64_t>(g * segs_per_cable + i));
    }
    const bool cable = k == 1;
    // The final amount is raw times floor times apartment multiplier: 1.5 * 2 * 3 = 9.0 for a
    // cable, 40 * 2 * 3 = 240 for the others. The entry is read through the group's name, so this
    // has to come before the group is moved away.
    items[*in.name] = Json{{"kind", cable ? "cable" : k == 0 ? "symbol" : "exploded"}, {"raw", cable ? Json(1.5) : Json(40)},
                           {"unit", cable ? "m" : "adet"}, {"floor", 2}, {"apt", 3}, {"final", cable ? Json(9.0) : Json(240)}};
    // Every region holds the same items, so a total is the final amount times the regions: 27.0 m
    // or 720 pieces over three.
    totals[*in.name] = Json{{"kind", items[*in.name]["kind"]}, {"unit", items[*in.name]["unit"]},
                            {"total", cable ? Json(9.0 * double(regions)) : Json(240 * std::int64_t(regions))}};
    s.groups.push_back(std::move(in));
  }
  Json region_list = Json::array();
  // The items are copied into each region, not moved, since the next one needs them again; 600
  // groups over 10 regions give 6000 entries.
  for (std::size_t r = 0; r < regions; ++r)
    region_list.push_back(Json{{"region_idx", r}, {"name", "Kat " + std::to_string(r + 1)},
                               {"rect", Json::array({0.0, 0.0, 1.0, 1.0})}, {"floor_multiplier", 2},
                               {"apartment_multiplier", 3}, {"items", items}});
  s.calculated_results = Json{{"regions", std::move(region_list)}, {"totals", std::move(totals)}};
  return s;
}

// The window's state holding the snapshot's groups as selection groups.
app::SceneState window_state(const reports::ExportSnapshot& snap) {
  app::SceneState s;
  s._norm_buf_full = snap.line_buf;
  s._last_ins_units = snap.ins_units;
  s._last_stats = std::make_shared<const Json>(snap.load_report);
  s._calculated_results = std::make_shared<const Json>(snap.calculated_results);
  // Gathered in a plain vector first and handed over in a single replace_all.
  std::vector<app::SelectionGroup> groups;
  for (const reports::ExportGroupInput& in : snap.groups) {
    app::SelectionGroup g;
    g.kind = in.kind;
    g.name = in.name;
    // QColor turns the hue into red, green and blue from 0 to 255, which fit a byte; the alpha of
    // 180 is carried along.
    g.color = takeoff::Rgba{static_cast<std::uint8_t>(in.color.red()), static_cast<std::uint8_t>(in.color.green()),
                            static_cast<std::uint8_t>(in.color.blue()), static_cast<std::uint8_t>(in.color.alpha())};
    g.handles = in.handles;
    // A group without points keeps the field unset instead of holding an empty list.
    if (!in.points.empty()) {
      g.points.emplace();
      // Both coordinates are dereferenced unchecked, which relies on every point of these
      // snapshots having been given an x and a y.
      for (const auto& p : in.points) g.points->push_back({*p[0], *p[1]});
    }
    g.seg_idx = in.seg_idx;
    groups.push_back(std::move(g));
  }
  s._selection_groups.replace_all(std::move(groups));
  return s;
}

// One symbol group of `handles` handles and one cable group of `segments` segments.
reports::ExportSnapshot very_large(std::size_t handles, std::size_t segments) {
  // Takes over only the drawing's details and an empty calculation, so what is measured later
  // comes from the size of the two groups.
  reports::ExportSnapshot s = takeoff_snapshot(0, 0);
  std::vector<double> buf;
  buf.reserve(segments * kSegmentStride);
  for (std::size_t i = 0; i < segments; ++i) buf.insert(buf.end(), {double(i), 0.0, double(i) + 3.0, 4.0, 1.0, 0.0, 0.0});
  s.line_buf = F64Array::from_vector(std::move(buf));
  reports::ExportGroupInput sym;
  sym.name = "Priz";
  sym.handles.emplace();
  for (std::size_t h = 0; h < handles; ++h) {
    sym.handles->push_back(std::to_string(0x1000 + h));
    sym.points.push_back({double(h), 1.0});
  }
  reports::ExportGroupInput cable;
  cable.kind = "cable";
  cable.name = "Kablo";
  cable.seg_idx.emplace();
  // The cable takes every segment of the buffer in order, so the buffer must hold exactly as many
  // as are listed here.
  for (std::size_t i = 0; i < segments; ++i) cable.seg_idx->push_back(static_cast<std::int64_t>(i));
  s.groups = {std::move(sym), std::move(cable)};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to happen before QApplication is constructed, which is when Qt chooses its platform
  // plugin. A value already set by the caller is kept; an empty one counts as unset.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / "velkora-bench-reports";
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    std::size_t groups, regions;
  } cases[] = {{"typical (30 groups, 3 regions)", 30, 3}, {"large (600 groups, 10 regions)", 600, 10}};
  for (const auto& c : cases) {
    std::printf("-- %s\n", c.name);
    // The snapshot and the state are made outside the timed steps, so their cost is in none of the
    // figures.
    const reports::ExportSnapshot snap = takeoff_snapshot(c.groups, c.regions);
    const app::SceneState state = window_state(snap);
    report("export_snapshot (window state)", median_ms([&] { (void)app::export_snapshot(state, QString("/p.dxf")); }));
    // Declared outside the lambda because the three writers below take the payload left by the
    // last round.
    Json payload;
    report("build_export_payload", median_ms([&] { payload = reports::build_export_payload(snap); }));
    // All three rounds write to the same path, so one file per format remains and the sizes
    // printed below are those of the last round.
    report("JSON report", median_ms([&] { reports::write_export_json(dir / "r.json", payload); }));
    report("Excel workbook", median_ms([&] { reports::build_excel_report(payload, dir / "r.xlsx"); }));
    report("PDF report", median_ms([&] { reports::build_pdf_report(payload, dir / "r.pdf"); }));
    std::printf("   sizes: json %s B, xlsx %s B, pdf %s B\n",
                platform::format_uint(std::filesystem::file_size(dir / "r.json")).c_str(),
                platform::format_uint(std::filesystem::file_size(dir / "r.xlsx")).c_str(),
                platform::format_uint(std::filesystem::file_size(dir / "r.pdf")).c_str());
  }
  {
    // The sizes in this heading are written by hand and have to follow the arguments passed below.
    std::printf("-- very large (200000 handles, 1000000 cable segments)\n");
    const app::SceneState state = window_state(very_large(200000, 1000000));
    // Gathering and building are timed as one step here, and no report is written.
    report("export_snapshot + build_export_payload", median_ms([&] {
             (void)reports::build_export_payload(app::export_snapshot(state, QString("/p.dxf")));
           }));
  }
  std::filesystem::remove_all(dir);
  // The times are compared with no target, so a slow run still ends with 0.
  return 0;
}
