// Canvas throughput on 2 million segments: packing both vertex layouts, uploading through the
// view (packing included), drawing one frame, and one click pick (segment ladder and the full
// magic-mode token) over all of them. A pick must answer well within one frame (16 ms).
//
//   bench_view_gl [--segments N]     (runs under xvfb-run; `make bench` does that)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <clocale>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/view/gl_view.h"
#include "cad_engine/view/picking.h"
#include "platform/text_forms.h"

using namespace velkora;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string ms(double v) { return platform::format_fixed(v, 2) + " ms"; }

// Median of `runs` timings of f.
template <class F>
double median_ms(int runs, F&& f) {
  // Each run's result is destroyed inside f, so freeing it counts in the timing. The runs must be
  // at least 1, as the last line reads an element.
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    t.push_back(ms_since(t0));
  }
  std::sort(t.begin(), t.end());
  // With the odd counts used here this is the true middle: 3 runs read index 1, 5 read index 2, 9
  // read index 4.
  return t[t.size() / 2];
}

void report(const char* what, double v) { std::printf("%-58s %s\n", what, ms(v).c_str()); }

}  // namespace

int main(int argc, char** argv) {
  velkora::setup_gl_surface_format();
  QApplication app(argc, argv);
  // Comes after the QApplication, whose constructor takes the locale from the environment on Unix;
  // this puts the decimal point back for C number formatting.
  std::setlocale(LC_NUMERIC, "C");
  std::size_t n = 2'000'000;
  // Stops one short of the end so that argv[i + 1] exists; a trailing --segments without a value
  // is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--segments") n = std::stoull(argv[i + 1]);
  }

  // Short segments in chains across a ±40000 plan, a third of them inside block references.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-40000.0, 40000.0), step(-200.0, 200.0);
  auto flat7 = std::make_shared<std::vector<double>>();
  // Seven doubles go in per segment, so 2 million segments take 14 million doubles, about 112 MB,
  // without regrowing.
  flat7->reserve(n * kSegmentStride);
  std::vector<std::uint8_t> lt(n, 0), alpha(n, 255);
  auto handles = std::make_shared<StringColumn>();
  // Entry 0 stands for segments without a handle; the 20000 handles fill entries 1 to 20000, and
  // the id bound below is taken once the table is full.
  handles->table = {""};
  for (int i = 0; i < 20000; ++i) handles->table.push_back(std::to_string(0x1000 + i));
  handles->ids = TextIds::with_bound(handles->table.size());
  handles->ids.reserve(n);
  double x = 0, y = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A new chain starts every 8 segments; the others begin where the previous one ended.
    if (i % 8 == 0) {
      x = coord(rng);
      y = coord(rng);
    }
    const double x2 = x + step(rng), y2 = y + step(rng);
    flat7->insert(flat7->end(), {x, y, x2, y2, 1.0, 0.5, 0.25});
    x = x2;
    y = y2;
    // Linetypes come in runs of 1000: segments 0 to 999 get 1, 1000 to 3999 get 0, 4000 to 4999
    // get 1 again.
    lt[i] = (i / 1000) % 4 == 0 ? 1 : 0;
    // Runs of 30 segments share an id, and every third run has one: segment 90 is in run 3 and
    // gets id 4, segment 30 in run 1 gets 0. Ids wrap after 20000 runs, so run 20001 gets id 2.
    handles->ids.push_back((i / 30) % 3 == 0 ? static_cast<std::uint32_t>(1 + (i / 30) % 20000) : 0);
  }
  std::printf("%zu segments\n", n);

  report("pack 5-float layout (validated)", median_ms(5, [&] {
           auto v = colored_flat7_to_interleaved_float32_vbo(*flat7);
           (void)v;
         }));
  // Same input and layout as the row above, so the difference between the two is the cost of
  // validation.
  report("pack 5-float layout (skip_validate)", median_ms(5, [&] {
           auto v = colored_flat7_to_interleaved_float32_vbo(*flat7, DEFAULT_FLOAT32_VBO_MAX_ABS,
                                                             false, true);
           (void)v;
         }));
  report("pack 8-float layout with linetypes (validated)", median_ms(5, [&] {
           auto v = colored_flat7_with_linetype_to_vbo7(*flat7, lt, std::span<const std::uint8_t>(alpha));
           (void)v;
         }));

  BootstrapGLView view;
  view.resize(1600, 1000);
  view.show();
  for (int i = 0; i < 20 && !view.isValid(); ++i) QApplication::processEvents();
  (void)view.grabFramebuffer();  // make sure the GL objects exist before timing uploads

  report("set_line_buffer, 5-float (bounds + pack + upload)",
         median_ms(3, [&] { view.set_line_buffer(*flat7, {}, {}, {.defer_update = true}); }));
  report("set_line_buffer, 8-float with linetypes", median_ms(3, [&] {
           view.set_line_buffer(*flat7, lt, std::span<const std::uint8_t>(alpha), {.defer_update = true});
         }));
  report("set_line_buffer, filter upload (preserve + skip_validate)", median_ms(3, [&] {
           view.set_line_buffer(*flat7, lt, {}, {.preserve_camera = true, .defer_update = true, .skip_validate = true});
         }));
  // Draws what the last upload above left in the view, so it has to follow the set_line_buffer
  // rows.
  report("one frame (paint + read back), 1600 x 1000, software GL",
         median_ms(3, [&] { (void)view.grabFramebuffer(); }));

  // Picks at the scale of the fitted view.
  const view::OrthoRect r = view.visible_rect();
  // Drawing units per pixel, with the divisors matching the resize above: a view 80000 units wide
  // gives 50 per pixel.
  const double sx = (r.right - r.left) / 1600.0, sy = (r.top - r.bottom) / 1000.0;
  const auto ranks = view::compute_pick_ranks(n, handles.get(), nullptr);
  // The buffer holds the whole plan, so each local index maps to itself.
  std::vector<int> global(n);
  for (std::size_t i = 0; i < n; ++i) global[i] = static_cast<int>(i);
  report("pick ranks (once per context change)",
         median_ms(3, [&] { auto v = view::compute_pick_ranks(n, handles.get(), nullptr); (void)v; }));
  view::SegmentPickIndex index;
  // The index from the last run is kept, and both pick rows below use it.
  report("pick index (once per context change)",
         median_ms(3, [&] { index = view::build_segment_pick_index(*flat7); }));
  // Clicks stay inside the ±40000 plan, and each run draws a new point.
  std::uniform_real_distribution<double> click(-30000.0, 30000.0);
  report("segment pick over all segments (fitted view)", median_ms(9, [&] {
           auto hit = view::pick_segment_local(*flat7, ranks, click(rng), click(rng), sx, sy, false,
                                               &index);
           (void)hit;
         }));
  report("segment pick zoomed in 1000x (few candidates)", median_ms(9, [&] {
           auto hit = view::pick_segment_local(*flat7, ranks, click(rng), click(rng), sx / 1000,
                                               sy / 1000, false, &index);
           (void)hit;
         }));

  // A real click through the widget in magic mode (context, ranks cached after the first).
  view.set_pick_context(flat7, handles, std::make_shared<std::vector<int>>(std::move(global)));
  view.set_magic_pick_enabled(true);
  // sendEvent returns only after the handler has run, so timing press() covers the whole click.
  // The point is the middle of the 1600 x 1000 view.
  auto press = [&] {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(800, 500), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
  };
  // Timed once, not as a median, because a repeat would find the ranks cached.
  const auto t_first = Clock::now();
  press();
  report("magic click through the view, first (computes ranks)", ms_since(t_first));
  report("magic click through the view, later clicks", median_ms(9, press));
  return 0;
}
