// Symbol picking as the user meets it on the window: a box pick with 300 templates over 50,000
// block references, through the symbol tools (collect, group by block name, the chooser answered
// at once, match each kind in the scene's matcher, commit each group with its rows, overlay and
// totals), for 300 templates of ten block names and for 300 anonymous ones; a magic click on one
// symbol beside it. The scene install that builds the clusters and the matcher is timed once.
// Each pick is timed three times on an empty group list; the median is printed. Target: the box
// pick under 50 ms. Settings, ledger and palette live in a temporary home folder.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "app/drawing/scene_install.h"
#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "app/takeoff/selection_rows.h"
#include "app/takeoff/symbol_tools.h"
#include "bench_timing.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "platform/text_forms.h"

using namespace velkora;
using namespace velkora::app;

namespace {

// Answers every dialog at once: the chooser keeps all its boxes ticked; boxes are counted.
class AcceptingPrompts final : public Prompts {
 public:
  int warnings = 0;
  void information(QWidget*, const QString&, const QString&) override {}
  void warning(QWidget*, const QString&, const QString&) override { ++warnings; }
  void critical(QWidget*, const QString&, const QString&) override {}
  bool question(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return false;
  }
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
  QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> get_text(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QColor get_color(QWidget*, const QString&, const QColor&) override { return {}; }
  int exec_dialog(QDialog&) override { return QDialog::Accepted; }
};

// The block shape of library symbol `s`: a handful of lines, circles and arcs, an aspect and
// lists of relative sizes, all drawn from a mix of `s` alone so every run sees the same shapes.
BlockShapeFingerprint library_shape(std::uint64_t s) {
  std::uint64_t state = s + 0x51ED2700ull;
  const auto next = [&state] {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  const auto fraction = [&next](int decimals) {
    return platform::round_to(static_cast<double>(next() >> 11) * 0x1.0p-53, decimals);
  };
  BlockShapeFingerprint fp;
  fp.counts[FP_LINES] = static_cast<std::int64_t>(1 + next() % 20);
  fp.counts[FP_CIRCLES] = static_cast<std::int64_t>(next() % 3);
  fp.counts[FP_ARCS] = static_cast<std::int64_t>(next() % 4);
  fp.counts[FP_TEXTS] = static_cast<std::int64_t>(next() % 2);
  fp.aspect = platform::round_to(0.3 + 3.0 * fraction(6), 4);
  for (std::int64_t i = 0; i < fp.counts[FP_CIRCLES] + fp.counts[FP_ARCS]; ++i) fp.radii.push_back(fraction(5) * 0.5);
  for (std::int64_t i = 0; i < fp.counts[FP_LINES] && i < 28; ++i) {
    fp.lengths.push_back(fraction(5));
    fp.angles.push_back(fraction(5));
  }
  std::sort(fp.radii.begin(), fp.radii.end());
  std::sort(fp.lengths.begin(), fp.lengths.end());
  std::sort(fp.angles.begin(), fp.angles.end());
  return fp;
}

constexpr std::size_t kRefs = 50000;
constexpr std::size_t kBoxed = 300;
// The boxed references lie in a 20 x 15 grid 3 units apart, inside this box; the rest on a grid
// 10 units apart away from it.
constexpr Rect kBox{-1001, -1001, -930, -950};

// 50,000 references drawn as unit squares. Named: the boxed ones under ten block names, the rest
// under 300 names, one shape per name. Anonymous: every reference without a name, of 5,000 shapes.
SceneInput make_scene(bool named) {
  std::vector<InsertRef> refs;
  refs.reserve(kRefs);
  std::vector<double> buf;
  buf.reserve(kRefs * 4 * kSegmentStride);
  auto handles = std::make_shared<StringColumn>();
  auto blocks = std::make_shared<StringColumn>();
  auto layers = std::make_shared<StringColumn>();
  layers->table = {"SEMBOL"};
  std::unordered_map<std::string, std::uint32_t> block_ids;
  auto fps = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::object());
  auto& fp_items = static_cast<std::vector<std::pair<const std::string, nlohmann::ordered_json>>&>(
      fps->get_ref<nlohmann::ordered_json::object_t&>());
  std::vector<nlohmann::ordered_json> shapes;
  const std::size_t n_shapes = named ? 300 : 5000;
  for (std::size_t s = 0; s < n_shapes; ++s) shapes.push_back(fingerprint_to_jsonable(library_shape(s)));

  const std::size_t side = 224;
  for (std::size_t k = 0; k < kRefs; ++k) {
    const bool boxed = k < kBoxed;
    const double x = boxed ? -1000.0 + 3.0 * static_cast<double>(k % 20) : 10.0 * static_cast<double>(k % side);
    const double y = boxed ? -1000.0 + 3.0 * static_cast<double>(k / 20) : 10.0 * static_cast<double>(k / side);
    const std::size_t name = boxed ? (k % 10) * 30 : k % 300;
    const std::string h = "H" + std::to_string(k);
    const std::string block = named ? "BLOK_" + std::to_string(name) : std::string();
    refs.push_back({h, block, x, y});
    // Appended, not looked up: the handles are distinct, and an ordered object's lookup is linear.
    fp_items.emplace_back(h, shapes[named ? name : k % n_shapes]);
    handles->table.push_back(h);
    const auto [bid, fresh] = block_ids.emplace(block, static_cast<std::uint32_t>(blocks->table.size()));
    if (fresh) blocks->table.push_back(block);
    for (const auto& l : {std::array<double, 4>{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}}) {
      buf.insert(buf.end(), {x + l[0], y + l[1], x + l[2], y + l[3], 1.0, 1.0, 0.0});
      handles->ids.push_back(static_cast<std::uint32_t>(k));
      blocks->ids.push_back(bid->second);
      layers->ids.push_back(0);
    }
  }
  SceneInput in;
  in.arr = std::make_shared<const std::vector<double>>(std::move(buf));
  in.layers = layers;
  in.name = named ? "semboller.dxf" : "anonim.dxf";
  in.source = "disk (worker)";
  in.inserts = std::make_shared<const std::vector<InsertRef>>(std::move(refs));
  in.segment_tags.handles = handles;
  in.segment_tags.blocks = blocks;
  in.fingerprints = fps;
  return in;
}

void report(const char* what, double ms, double target_ms, const std::string& extra = {}) {
  std::printf("%-52s %10s ms  (target %s ms) %s  %s\n", what, platform::format_fixed(ms, 1).c_str(),
              platform::format_fixed(target_ms, 0).c_str(), ms < target_ms ? "ok" : "OVER", extra.c_str());
}

// A figure without a target of its own.
void note(const char* what, double ms, const std::string& extra = {}) {
  std::printf("%-52s %10s ms  %s\n", what, platform::format_fixed(ms, 1).c_str(), extra.c_str());
}

// Median of three runs of `pick`, each on an empty group list (emptied outside the timing, with
// the event loop's turn that deletes the old rows).
double time_pick(MainWindow& win, const std::function<void()>& pick) {
  std::vector<double> t;
  for (int run = 0; run < 3; ++run) {
    win.scene()._selection_groups.clear();
    win.selection_rows()._rebuild_selection_rows();
    // The rows left behind go as they would between two picks of a user.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    t.push_back(bench::median_ms(pick, 1));
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

std::string group_summary(MainWindow& win) {
  const SelectionGroupList& groups = win.scene()._selection_groups;
  std::size_t symbols = 0;
  for (const auto& e : groups) symbols += e.group.points ? e.group.points->size() : 0;
  return platform::format_int(static_cast<std::int64_t>(groups.size())) + " groups, " +
         platform::format_int_grouped(static_cast<std::int64_t>(symbols)) + " symbols";
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/velkora_bench_symbols_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path home = tmpl;
  setenv("HOME", home.c_str(), 1);
  setenv("QIRANA_DATA_DIR", home.c_str(), 1);
  if (!getenv("QT_QPA_PLATFORM") || !*getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  {
    QApplication app(argc, argv);
    auto prompts = std::make_shared<AcceptingPrompts>();
    MainWindow win(prompts);
    for (const bool named : {true, false}) {
      const SceneInput in = make_scene(named);
      const double t_install = bench::median_ms([&] { win.scene_install()._set_loaded_scene(in); }, 1);
      note(named ? "install: 50,000 refs of 300 names" : "install: 50,000 anonymous refs", t_install,
           platform::format_int_grouped(static_cast<std::int64_t>(win.scene()._clusters->clusters.size())) +
               " clusters, the matcher and every other analysis");
      note("  of which the symbol matcher", bench::median_ms([&] { (void)make_template_matcher(win.scene()); }),
           platform::format_int_grouped(
               static_cast<std::int64_t>(win.scene()._template_matcher->distinct_fingerprints())) +
               " distinct fingerprints");
      const double t_box = time_pick(win, [&] { win.symbol_tools()._on_box_picked(kBox); });
      const std::string kinds = group_summary(win);
      report(named ? "box pick on the window: 300 templates of 10 names" : "box pick on the window: 300 anonymous",
             t_box, 50, kinds);
      // The part of it that is the matcher's: the same kinds matched without committing.
      const double t_match = bench::median_ms([&] {
        for (const BlockGroup& g : takeoff::group_by_block_name(win.symbol_tools()._collect_inserts_in_rect(kBox))) {
          std::vector<std::string> handles;
          for (const InsertPickRef& r : g.refs) handles.push_back(r.handle);
          (void)win.symbol_tools()._match_inserts_by_templates(handles, std::nullopt);
        }
      });
      note("  of which collecting and matching", t_match);
      win.widgets().magic_btn->setChecked(true);
      const double t_click = time_pick(win, [&] { win.symbol_tools()._on_symbol_picked(QStringLiteral("h|H5000")); });
      report("  magic click on one symbol", t_click, 50, group_summary(win));
    }
    if (prompts->warnings) std::printf("unexpected duplicate warnings: %d\n", prompts->warnings);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
