#include "takeoff_fixture.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "app/load_flow.h"
#include "app/region_tools.h"
#include "app/selection_groups.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/metraj_calculator.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::samples {

namespace {

using Json = nlohmann::ordered_json;
using takeoff::Rgba;
using takeoff::SelectionGroup;

std::filesystem::path make_plan(const std::filesystem::path& dir) {
  const auto out = dir / "plan.dxf";
  const auto tool = platform::program_dir() / "make_plan";
  QProcess p;
  p.start(QString::fromStdString(tool.string()),
          {QStringLiteral("--mb"), QStringLiteral("0.1"), QStringLiteral("--seed"), QStringLiteral("7"),
           QString::fromStdString(out.string())});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("make_plan çalışmadı: " + tool.string() + " " + p.readAllStandardError().toStdString());
  return out;
}

Rgba rgba(const QColor& c) {
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

// Opens the drawing as the program's open does from code and waits for the load to end.
void open_drawing(app::MainWindow& win, SamplePrompts& prompts, const std::filesystem::path& plan) {
  win.load_flow()._open_dxf_path(QString::fromStdString(plan.string()));
  while (win.load_flow().is_loading()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  prompts.throw_on_error();
  if (win.scene().segment_count() == 0) throw std::runtime_error("örnek çizim boş: " + plan.string());
}

// Two regions drawn on the canvas, the left and the right half of the drawing, named through the
// region commit's name dialog; multipliers as the calculation dialog stores them.
void draw_regions(app::MainWindow& win, SamplePrompts& prompts) {
  const app::SceneState& s = win.scene();
  const auto& buf = *s._norm_buf_full;
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  for (std::size_t i = 0; i + 7 <= buf.size(); i += 7) {
    x1 = std::min({x1, buf[i], buf[i + 2]}), x2 = std::max({x2, buf[i], buf[i + 2]});
    y1 = std::min({y1, buf[i + 1], buf[i + 3]}), y2 = std::max({y2, buf[i + 1], buf[i + 3]});
  }
  const double mid = (x1 + x2) / 2;
  prompts.texts = {QStringLiteral("Zemin kat"), QStringLiteral("Normal katlar")};
  win.region_tools()._on_region_drag_finished({x1, y1, mid, y2});
  win.region_tools()._on_region_drag_finished({mid, y1, x2, y2});
  auto& regions = win.scene()._region_defs;
  if (regions.size() != 2) throw std::runtime_error("örnek bölgeler çizilemedi");
  regions[0].floor_multiplier = 1, regions[0].apartment_multiplier = 2;
  regions[1].floor_multiplier = 4, regions[1].apartment_multiplier = 2;
}

void commit(app::MainWindow& win, SelectionGroup g) {
  std::vector<app::GuardKey> keys = app::commit_keys_for(g);
  win.selection_groups()._append_group(std::move(g), std::move(keys));
}

// Symbol groups picked floor by floor: with each region active, each block's references in it are
// one group (a reference on the shared edge goes to the first region), marked at its symbol centre.
void pick_symbols(app::MainWindow& win) {
  const struct {
    const char* block;
    const char* name;
    QColor color;
  } symbols[] = {{"PRIZ", "Priz (topraklı)", QColor(220, 38, 38, 200)},
                 {"LAMBA", "Aydınlatma armatürü", QColor(234, 179, 8)},
                 {"ANAHTAR", "Anahtar & <komütatör>", QColor(0, 0, 0)}};
  std::vector<SelectionGroup> picked(std::size(symbols) * 2);
  std::unordered_set<std::string> taken;
  for (int r = 0; r < 2; ++r) {
    win.widgets()._cmb_regions->setCurrentIndex(r + 1);  // the region combo makes region r active
    const app::SceneState& s = win.scene();
    if (!s._region_insert_handle_set) throw std::runtime_error("bölge kümesi yok");
    for (const InsertRef& ref : *s._insert_refs) {
      if (!s._region_insert_handle_set->count(ref.handle) || !taken.insert(ref.handle).second) continue;
      for (std::size_t k = 0; k < std::size(symbols); ++k) {
        if (ref.block != symbols[k].block) continue;
        SelectionGroup& g = picked[k * 2 + static_cast<std::size_t>(r)];
        if (!g.handles) {
          g.name = symbols[k].name;
          g.color = rgba(symbols[k].color);
          g.handles.emplace();
          g.points.emplace();
          g.block_name = ref.block;
          g.region_idx = takeoff::RegionIndex{r};
        }
        g.handles->push_back(ref.handle);
        const auto c = s._handle_to_bbox_center.find(ref.handle);
        g.points->push_back(c != s._handle_to_bbox_center.end() ? takeoff::GroupPoint{c->second.first, c->second.second}
                                                                 : takeoff::GroupPoint{ref.x, ref.y});
      }
    }
  }
  win.widgets()._cmb_regions->setCurrentIndex(0);  // back to the whole drawing
  for (SelectionGroup& g : picked)
    if (g.handles) commit(win, std::move(g));
}

// Cable groups: the three largest buckets of the cable layers, made with the whole drawing active,
// named and measured as the bucket commit does; the third hidden.
void pick_cables(app::MainWindow& win) {
  const app::SceneState& s = win.scene();
  if (!s._cable_index) throw std::runtime_error("kablo dizini yok");
  std::vector<const std::pair<const takeoff::CableKey, std::vector<std::int64_t>>*> buckets;
  for (const auto& entry : *s._cable_index)
    if (entry.first.layer.rfind("kablo", 0) == 0) buckets.push_back(&entry);
  std::sort(buckets.begin(), buckets.end(), [](const auto* a, const auto* b) {
    return a->second.size() != b->second.size() ? a->second.size() > b->second.size() : a->first < b->first;
  });
  const double factor = takeoff::insunits_label_to_meter(s._last_ins_units);
  const QColor colours[] = {QColor(14, 116, 144), QColor(124, 58, 237), QColor(22, 163, 74)};
  for (std::size_t k = 0; k < buckets.size() && k < 3; ++k) {
    const auto& [key, idx] = *buckets[k];
    const auto q = [](std::uint8_t level) { return platform::format_int(std::lround(level * 255.0 / 15.0)); };
    SelectionGroup g;
    g.kind = "cable";
    g.name = "Kablo · " + s._layer_per_segment->at(static_cast<std::size_t>(idx.front())) + " · (" + q(key.rgb[0]) +
             "," + q(key.rgb[1]) + "," + q(key.rgb[2]) + ")";
    g.color = rgba(colours[k]);
    g.seg_idx = idx;
    g.length_raw = takeoff::cable_total_length_raw(s._norm_buf_full, idx);
    g.length_m = *g.length_raw * factor;
    g.visible = k != 2;
    g.region_idx = takeoff::RegionIndex{};
    commit(win, std::move(g));
  }
}

// A loose-line symbol: the segments drawn on the symbol layer outside any block reference.
void pick_loose_lines(app::MainWindow& win) {
  const app::SceneState& s = win.scene();
  SelectionGroup g;
  g.kind = "exploded";
  g.name = "Serbest çizgi sembol";
  g.color = rgba(QColor(16, 185, 129));
  g.seg_idx.emplace();
  for (std::size_t i = 0; i < s.segment_count(); ++i)
    if (s._layer_per_segment->at(i) == "SEMBOL" && s._seg_handles_full->at(i).empty())
      g.seg_idx->push_back(static_cast<std::int64_t>(i));
  g.region_idx = takeoff::RegionIndex{};
  if (!g.seg_idx->empty()) commit(win, std::move(g));
}

// The takeoff engine's calculation over the window's groups and regions, stored on the window as
// "Hesapla" stores its result.
void calculate(app::MainWindow& win) {
  app::SceneState& s = win.scene();
  std::vector<takeoff::MetrajGroup> groups;
  for (const auto& entry : s._selection_groups) {
    const SelectionGroup& g = entry.group;
    takeoff::MetrajGroup m;
    m.kind = g.kind.value_or("");
    m.name = g.name;
    m.region_idx = g.region();
    if (g.handles) m.handles = *g.handles;
    if (g.points)
      for (const auto& p : *g.points) m.points.push_back({p[0], p[1]});
    m.seg_idx = g.seg_idx;
    m.length_m = g.length_m;
    m.component_count = g.component_count;
    groups.push_back(std::move(m));
  }
  const takeoff::InsertXyMap xy = takeoff::inserts_xy_by_handle(*s._insert_refs);
  const takeoff::CalculatedResults r = takeoff::build_calculated_results(
      groups, s._region_defs, s._norm_buf_full, &xy, {s._general_floor_mult, s._general_apartment_mult});
  s._calculated_results = std::make_shared<const Json>(takeoff::to_json(r));
}

}  // namespace

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) platform::env_set(it->first.c_str(), *it->second);
    else platform::env_unset(it->first.c_str());
  }
}

void ScopedEnv::set(const char* name, const std::string& value) {
  saved_.emplace_back(name, platform::env_get(name));
  platform::env_set(name, value);
}

std::unique_ptr<TakeoffSample> takeoff_fixture(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto plan = make_plan(dir);
  auto t = std::make_unique<TakeoffSample>();
  // The geometry cache, the settings stores and the movement ledger of this window stay in the
  // fixture, away from the user's own.
  const auto home = dir / "home";
  std::filesystem::create_directories(home);
  t->env.set("HOME", home.string());
  t->env.set("XDG_CONFIG_HOME", (home / ".config").string());
  t->env.set("XDG_CACHE_HOME", (home / ".cache").string());
  t->env.set("QIRANA_DATA_DIR", home.string());
  t->window = std::make_unique<app::MainWindow>(t->prompts);
  app::MainWindow& win = *t->window;
  // The drawn regions are stored beside the fixture, not in the program folder's region store;
  // each sample starts from none, so that its drawing opens with no stored regions.
  win.region_tools().set_program_folder(dir);
  std::error_code ec;
  std::filesystem::remove(dir / ".regions.json", ec);

  open_drawing(win, *t->prompts, plan);
  draw_regions(win, *t->prompts);
  // The symbol, cable and loose-line tools' own picking commits are not on the window yet: the
  // groups are picked here from the installed scene, in the records those commits make, and enter
  // the list through the commit that every pick ends in.
  pick_symbols(win);
  pick_cables(win);
  pick_loose_lines(win);
  // Nor is the calculation's run ("Hesapla"): the engine's calculation stands in for it.
  calculate(win);
  t->prompts->throw_on_error();
  return t;
}

}  // namespace velkora::samples
