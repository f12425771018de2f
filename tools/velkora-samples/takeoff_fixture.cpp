#include "takeoff_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "app/drawing/load_flow.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/loose_line_tools.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/metraj_calculation_dialog.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/symbol_tools.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/symbol_palette.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace velkora::samples {

namespace {

using takeoff::Rgba;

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
// region commit's name dialog.
void draw_regions(app::MainWindow& win, SamplePrompts& prompts) {
  const app::SceneState& s = win.scene();
  const auto& buf = *s._norm_buf_full;
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  for (std::size_t i = 0; i + kSegmentStride <= buf.size(); i += kSegmentStride) {
    x1 = std::min({x1, buf[i + kSegX1], buf[i + kSegX2]}), x2 = std::max({x2, buf[i + kSegX1], buf[i + kSegX2]});
    y1 = std::min({y1, buf[i + kSegY1], buf[i + kSegY2]}), y2 = std::max({y2, buf[i + kSegY1], buf[i + kSegY2]});
  }
  const double mid = (x1 + x2) / 2;
  prompts.texts = {QStringLiteral("Zemin kat"), QStringLiteral("Normal katlar")};
  win.region_tools()._on_region_drag_finished({x1, y1, mid, y2});
  win.region_tools()._on_region_drag_finished({mid, y1, x2, y2});
  if (win.scene()._region_defs.size() != 2) throw std::runtime_error("örnek bölgeler çizilemedi");
}

// The symbols' names and colours as the symbol palette remembers them from an earlier drawing, so
// that the symbol commits below name and colour their groups by it. Black is a colour of its own.
struct PaletteSymbol {
  const char* block;
  const char* name;
  Rgba color;
};
constexpr PaletteSymbol kSymbols[] = {{"PRIZ", "Priz (topraklı)", {220, 38, 38, 255}},
                                      {"LAMBA", "Aydınlatma armatürü", {234, 179, 8, 255}},
                                      {"ANAHTAR", "Anahtar & <komütatör>", {0, 0, 0, 255}}};

void remember_symbols(const std::filesystem::path& palette_file) {
  takeoff::Palette palette = takeoff::empty_palette();
  for (const PaletteSymbol& sym : kSymbols)
    takeoff::record_assignment(palette, std::nullopt, sym.block, sym.name, sym.color.to_rgb_text());
  if (!takeoff::save_palette(palette, palette_file))
    throw std::runtime_error("sembol paleti yazılamadı: " + palette_file.string());
}

std::size_t group_count(app::MainWindow& win) { return win.scene()._selection_groups.size(); }

// Symbol groups picked floor by floor, as a box drawn over the whole region does: with each region
// active, the references in it, one kind after the other, are the templates of a symbol group
// matched within the region.
void pick_symbols(app::MainWindow& win) {
  app::SymbolTools& tools = win.symbol_tools();
  for (int r = 0; r < 2; ++r) {
    win.widgets()._cmb_regions->setCurrentIndex(r + 1);  // the region combo makes region r active
    const std::optional<app::Rect> region = app::_active_region_rect(win.scene());
    if (!region) throw std::runtime_error("bölge etkin değil");
    const std::vector<takeoff::BlockGroup> kinds = takeoff::group_by_block_name(tools._collect_inserts_in_rect(*region));
    for (const PaletteSymbol& sym : kSymbols) {
      const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                     [&](const takeoff::BlockGroup& g) { return g.block_name == sym.block; });
      const std::size_t before = group_count(win);
      if (kind == kinds.end() || !tools._commit_for_template_group(kind->block_name, kind->refs) ||
          group_count(win) != before + 1)
        throw std::runtime_error(std::string("sembol grubu eklenemedi: ") + sym.block);
    }
  }
  win.widgets()._cmb_regions->setCurrentIndex(0);  // back to the whole drawing
}

// Cable groups: the three largest buckets of the cable layers, committed with the whole drawing
// active as a click in cable mode commits the clicked line's bucket; the third then hidden through
// the group list.
void pick_cables(app::MainWindow& win) {
  const app::SceneState& s = win.scene();
  if (!s._cable_index) throw std::runtime_error("kablo dizini yok");
  std::vector<const takeoff::CableIndex::value_type*> buckets;
  for (const auto& entry : *s._cable_index)
    if (entry.first.layer.rfind("kablo", 0) == 0) buckets.push_back(&entry);
  std::sort(buckets.begin(), buckets.end(), [](const auto* a, const auto* b) {
    return a->second.size() != b->second.size() ? a->second.size() > b->second.size() : a->first < b->first;
  });
  if (buckets.size() < 3) throw std::runtime_error("örnek çizimde üç kablo kümesi yok");
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t before = group_count(win);
    const std::vector<std::int64_t> bucket(buckets[k]->second.begin(), buckets[k]->second.end());
    if (!win.cable_tools()._commit_cable_group(buckets[k]->first, bucket) || group_count(win) != before + 1)
      throw std::runtime_error("kablo grubu eklenemedi");
  }
  win.selection_groups()._toggle_group_visible(win.scene()._selection_groups.entries().back().id, false);
}

// A symbol drawn as loose lines: a magic click on one line of the first such symbol on the symbol
// layer, which takes in every similar loose-line symbol of the drawing.
void pick_loose_lines(app::MainWindow& win) {
  const app::SceneState& s = win.scene();
  for (std::size_t i = 0; i < s.segment_count(); ++i) {
    if (s._layer_per_segment->at(i) != "SEMBOL" || !s._seg_handles_full->at(i).empty()) continue;
    const std::size_t before = group_count(win);
    if (!win.loose_line_tools().on_loose_click(static_cast<long long>(i), std::nullopt) ||
        group_count(win) != before + 1)
      throw std::runtime_error("serbest çizgi sembolü eklenemedi: " + win.statusBar()->currentMessage().toStdString());
    return;
  }
  throw std::runtime_error("örnek çizimde serbest çizgi sembolü yok");
}

// "Hesapla" as the user presses it: the multiplier dialog filled (the ground floor once for two
// flats, the upper floors four times for two flats, outside the regions once) and accepted.
void calculate(app::MainWindow& win, SamplePrompts& prompts) {
  prompts.dialogs.push_back([](QDialog& d) {
    auto& dialog = dynamic_cast<app::_MetrajCalculationDialog&>(d);
    const int multipliers[][2] = {{1, 2}, {4, 2}};
    if (dialog.region_rows().size() != std::size(multipliers)) return static_cast<int>(QDialog::Rejected);
    for (const auto& row : dialog.region_rows()) {
      row.floor->setValue(multipliers[row.region_idx][0]);
      row.apartment->setValue(multipliers[row.region_idx][1]);
    }
    dialog.general_floor_spin()->setValue(1);
    dialog.general_apartment_spin()->setValue(1);
    dialog._on_accept();
    return dialog.result();
  });
  win.metraj()._on_metraj_hesapla_clicked();
  if (!prompts.dialogs.empty() || !win.scene()._calculated_results)
    throw std::runtime_error("metraj hesaplanamadı");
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
  const auto palette_file = home / takeoff::kPaletteFileName;
  t->env.set(takeoff::kPalettePathVariable, palette_file.string());
  remember_symbols(palette_file);
  t->window = std::make_unique<app::MainWindow>(t->prompts);
  app::MainWindow& win = *t->window;
  // The drawn regions are stored beside the fixture, not in the program folder's region store;
  // each sample starts from none, so that its drawing opens with no stored regions.
  win.region_tools().set_program_folder(dir);
  std::error_code ec;
  std::filesystem::remove(dir / ".regions.json", ec);

  open_drawing(win, *t->prompts, plan);
  draw_regions(win, *t->prompts);
  pick_symbols(win);
  pick_cables(win);
  pick_loose_lines(win);
  calculate(win, *t->prompts);
  t->prompts->throw_on_error();
  return t;
}

}  // namespace velkora::samples
