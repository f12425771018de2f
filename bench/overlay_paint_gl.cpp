// The takeoff highlights over a plan: 200,000 stroke segments of a cable group (drawn by the
// view over the drawing) and the overlay's own paint of rings and region boxes, on a 1600 x 1000
// canvas under software GL. A frame should end within 16 ms; the strokes' share of it is the
// frame with them less the frame without.
//
//   bench_overlay_paint_gl [DRAWING]     (the drawing defaults to PLAN_SMALL; runs under xvfb-run)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <clocale>

#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/view/gl_view.h"
#include "platform/env.h"
#include "platform/text_forms.h"

using namespace velkora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1600, kH = 1000;
constexpr std::size_t kSegments = 200'000;

double median_ms(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string fixed(double v) { return platform::format_fixed(v, 2); }
std::string count(std::size_t n) { return platform::format_int_grouped(static_cast<std::int64_t>(n)); }
void report(const std::string& what, double ms) { std::printf("%-62s %9s ms\n", what.c_str(), fixed(ms).c_str()); }

// A random walk of 1 to 8 drawing units per step inside (0, 0)-(w, h): at zoom 1 on a canvas of
// that size every segment is on screen and longer than a pixel.
std::vector<double> dense_walk(double w, double h) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586), step(1.0, 8.0);
  std::vector<double> rows;
  rows.reserve(kSegments * 4);
  double x = w / 2, y = h / 2;
  for (std::size_t i = 0; i < kSegments; ++i) {
    const double a = angle(rng), s = step(rng);
    double nx = x + s * std::cos(a), ny = y + s * std::sin(a);
    if (nx < 0 || nx > w) nx = x - s * std::cos(a);
    if (ny < 0 || ny > h) ny = y - s * std::sin(a);
    rows.insert(rows.end(), {x, y, nx, ny});
    x = nx;
    y = ny;
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  velkora::setup_gl_surface_format();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const std::string path = argc > 1 ? argv[1] : platform::env_get("PLAN_SMALL").value_or("");

  app::CanvasWithOverlay host;
  host.resize(kW, kH);
  host.show();
  BootstrapGLView& view = *host._gl;
  app::HighlightOverlay& overlay = *host.overlay;
  for (int i = 0; i < 20 && !view.isValid(); ++i) QApplication::processEvents();
  (void)view.grabFramebuffer();
  const QColor colour(0xef, 0x44, 0x44);
  auto frame = [&] { (void)view.grabFramebuffer(); };
  auto set_strokes = [&](std::vector<double> rows) {
    overlay.set_cable_strokes({{std::make_shared<const std::vector<double>>(std::move(rows)), colour}});
  };

  // The drawing with its largest cable bucket as the group (every k-th segment, so that the
  // strokes spread over the whole plan).
  DxfLoadResult r;
  if (!path.empty()) {
    DxfLoadOptions opts;
    opts.print_summary = false;
    try {
      r = run_dxf_load(path, opts, {}).result;
    } catch (const std::exception& e) {
      std::printf("%s could not be loaded: %s\n", path.c_str(), e.what());
    }
  }
  if (r.line_buf && r.line_buf->size() >= kSegmentStride) {
    const takeoff::CableIndex cables = takeoff::build_cable_index(r.line_buf, r.layers, r.tags.handles);
    const SegIndexList* largest = nullptr;
    for (const auto& [key, idx] : cables)
      if (!largest || idx.size() > largest->size()) largest = &idx;
    std::vector<double> rows;
    if (largest) {
      const std::size_t step = std::max<std::size_t>(1, largest->size() / kSegments);
      for (std::size_t k = 0; k < largest->size() && rows.size() / 4 < kSegments; k += step) {
        const double* v = r.line_buf->data() + std::size_t{(*largest)[k]} * kSegmentStride;
        rows.insert(rows.end(), v, v + 4);
      }
    }
    std::printf("%s: %s segments drawn, %s of its largest cable bucket as highlight strokes\n", path.c_str(),
                count(r.line_buf->size() / kSegmentStride).c_str(), count(rows.size() / 4).c_str());
    // The strokes over a canvas that shows the plan's extent and nothing else, from the whole
    // plan down to a few rooms.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    const std::size_t n = r.line_buf->size() / kSegmentStride;
    for (std::size_t i = 0; i < n; ++i) {
      const double* v = r.line_buf->data() + i * kSegmentStride;
      x0 = std::min({x0, v[kSegX1], v[kSegX2]});
      y0 = std::min({y0, v[kSegY1], v[kSegY2]});
      x1 = std::max({x1, v[kSegX1], v[kSegX2]});
      y1 = std::max({y1, v[kSegY1], v[kSegY2]});
    }
    const std::vector<double> extent = {x0, y0, x1, y1, 1, 1, 1, x0, y1, x1, y0, 1, 1, 1};
    view.set_line_buffer(extent, {}, {}, {.defer_update = true, .skip_validate = true});
    report("set_cable_strokes: " + count(rows.size() / 4) + " segments (pack + upload)",
           median_ms(3, [&] { set_strokes(rows); }));
    for (double zoom : {1.0, 4.0, 16.0}) {
      view.set_camera_state(0.0, 0.0, zoom);
      set_strokes({});
      const double without = median_ms(5, frame);
      set_strokes(rows);
      const double with = median_ms(5, frame);
      report("frame with the bucket's strokes, zoom " + platform::format_fixed(zoom, 0), with);
      report("  the strokes' share of it", with - without);
    }
    // For scale: the plan itself, drawn by the same software renderer.
    view.set_line_buffer(r.line_buf.span(), {}, {}, {.defer_update = true, .skip_validate = true});
    set_strokes({});
    report("frame of the whole plan, no highlights", median_ms(3, frame));
  } else {
    std::puts("no drawing (PLAN_SMALL): the plan cases are left out");
  }

  // Strokes alone, every one of them on screen.
  const std::vector<double> frame_box = {0, 0, kW, kH, 1, 1, 1, 0, kH, kW, 0, 1, 1, 1};
  view.set_line_buffer(frame_box, {}, {}, {.defer_update = true});
  view.set_camera_state(0.0, 0.0, 1.0);
  set_strokes({});
  const double empty = median_ms(5, frame);
  set_strokes(dense_walk(kW, kH));
  const double dense = median_ms(5, frame);
  report("frame with 200,000 visible strokes of 1-8 px", dense);
  report("  the strokes' share of it", dense - empty);

  // The overlay's own paint over that: 2,000 rings and a region box (the strokes are the view's).
  std::vector<app::OverlayMarker> rings;
  for (int i = 0; i < 2000; ++i) rings.push_back({(i * 37) % kW * 1.0, (i * 53) % kH * 1.0, colour});
  overlay.set_markers(rings);
  overlay.set_regions({{"Kat", {100, 100, 900, 700}, true}});
  QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
  report("overlay paint: 200,000 strokes set, 2,000 rings, one region", median_ms(9, [&] {
           img.fill(Qt::transparent);
           overlay.render(&img);
         }));
  return 0;
}
