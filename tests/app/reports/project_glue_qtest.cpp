// Project packages through the window: save, reopen through the worker and the cache hit, the
// refusals and failure boxes of save and open, the restore's rules, and the recent-projects menu.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <fcntl.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QStatusBar>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/drawing/load_flow.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/main_window.h"
#include "app/reports/project_glue.h"
#include "app/reports/project_restore.h"
#include "app/reports/project_state_forms.h"
#include "app/reports/recent_projects_menu.h"
#include "app/scripted_prompts.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
#include "app/wait_for_load.h"
#include "cad_engine/reports/project_package.h"
#include "cad_engine/view/gl_view.h"
#include "platform/json_text.h"
#include "platform/python_oracle.h"
#include "platform/text_forms.h"
#include "platform/zip_archive.h"

using namespace velkora;
using namespace velkora::app;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// The home folder and the configuration folder (the recent-projects list) are temporary.
class ProjectHome : public test::TempHomeEnvironment {
 public:
  void SetUp() override {
    test::TempHomeEnvironment::SetUp();
    setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
  }
};
auto* const g_home = static_cast<ProjectHome*>(::testing::AddGlobalTestEnvironment(new ProjectHome));

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Every window of a test starts with an empty recent-projects list.
void forget_recent_projects() {
  std::error_code ec;
  fs::remove_all(g_home->home() / ".config", ec);
}

struct Window {
  std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
  std::unique_ptr<MainWindow> win = std::make_unique<MainWindow>(prompts);

  LoadFlow& flow() { return win->load_flow(); }
  ProjectGlue& glue() { return win->project_glue(); }
  SceneState& scene() { return win->scene(); }
  QString status() const { return win->statusBar()->currentMessage(); }
  std::vector<std::string> recent() { return win->recent_projects_menu()._ensure_recent_projects().items(); }

  bool wait_idle() {
    const bool ended = test::wait_for_load(*win);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return ended;
  }
  void load(const fs::path& dxf) {
    flow()._open_dxf_path(q(dxf));
    ASSERT_TRUE(wait_idle());
  }
  void save_as(const fs::path& p) {
    prompts->saves.push_back(q(p));
    glue()._on_project_save_clicked();
  }
  // The last box shown, as "kind|title|text".
  std::string last_box() const {
    for (auto it = prompts->shown.rbegin(); it != prompts->shown.rend(); ++it) {
      if (it->kind == "information" || it->kind == "warning" || it->kind == "critical")
        return it->kind + "|" + it->title.toStdString() + "|" + it->text.toStdString();
    }
    return "<none>";
  }
};

SelectionGroup group(const char* json) { return SelectionGroup::from_record(ordered_json::parse(json)); }

// One group of each form the tools make, plus a key of a later version, on a six-line drawing.
std::vector<SelectionGroup> sample_groups() {
  return {
      group(R"j({"name": "Priz", "color": "#80ef4444", "handles": ["1A", "1B"], "points": [[0.1, 0.2], [0.3, 0.4]],
                "visible": true, "block_name": "PRIZ", "region_idx": 0})j"),
      group(R"j({"kind": "cable", "name": "Kablo · CABLE · (255,0,0)", "color": "#ff3b82f6", "seg_idx": [4, 5],
                "length_raw": 160.0, "length_m": 1.6, "visible": true, "region_idx": null})j"),
      group(R"j({"kind": "cable", "name": "Kablo · 1 çizgi", "color": "#ff22c55e", "seg_idx": [0], "length_raw": 100.0,
                "length_m": 1.0, "visible": true, "region_idx": null, "cable_line_bundle": true, "bundle_name": "Kablo"})j"),
      group(R"j({"kind": "exploded", "name": "Serbest çizgi", "color": "#ffeab308", "seg_idx": [1, 2], "visible": false,
                "region_idx": 1, "component_count": 1, "note": "ek alan"})j"),
  };
}

const ordered_json kResults = ordered_json::parse(R"({"regions": [{"region_idx": 0, "name": "Zemin", "items":
    {"Priz": {"kind": "symbol", "raw": 2, "unit": "adet", "floor": 2, "apt": 3, "final": 12}}}],
    "totals": {"Priz": {"kind": "symbol", "unit": "adet", "total": 12}}})");

// Puts the sample takeoff on the window: groups, two regions (the first active), results,
// multipliers and a camera.
void make_takeoff(Window& w) {
  for (const SelectionGroup& g : sample_groups()) w.win->selection_groups()._append_group(g, commit_keys_for(g));
  SceneState& s = w.scene();
  s._region_defs = {{"Zemin", {-60, -30, 0, 30}, 2, 3}, {"Üst kat", {0, -30, 60, 30}}};
  s._region_active_idx = 0;
  w.win->region_tools()._rebuild_region_combo();
  s._calculated_results = std::make_shared<const ordered_json>(kResults);
  s._general_floor_mult = 3;
  s._general_apartment_mult = 2;
  w.win->_gl()->set_camera_state(0.25, -0.5, 2.0);
}

std::vector<std::string> saved_forms(const SelectionGroupList& groups) {
  std::vector<std::string> out;
  for (const auto& e : groups) out.push_back(platform::json_dump(_serialize_selection_group(e.group), -1));
  return out;
}

void expect_takeoff_restored(Window& w) {
  const SceneState& s = w.scene();
  std::vector<std::string> expected;
  for (const SelectionGroup& g : sample_groups()) expected.push_back(platform::json_dump(_serialize_selection_group(g), -1));
  EXPECT_EQ(saved_forms(s._selection_groups), expected);
  ASSERT_EQ(s._region_defs.size(), 2u);
  EXPECT_EQ(s._region_defs[0], (RegionDef{"Zemin", {-60, -30, 0, 30}, 2, 3}));
  EXPECT_EQ(s._region_defs[1].name, "Üst kat");
  EXPECT_EQ(s._region_active_idx, 0);
  EXPECT_EQ(w.win->widgets()._cmb_regions->currentIndex(), 1);
  EXPECT_EQ(w.win->widgets()._cmb_regions->count(), 3);
  ASSERT_NE(s._calculated_results, nullptr);
  EXPECT_EQ(*s._calculated_results, kResults);
  EXPECT_EQ(s._general_floor_mult, 3);
  EXPECT_EQ(s._general_apartment_mult, 2);
  const view::CameraState cam = w.win->_gl()->camera_state();
  EXPECT_DOUBLE_EQ(cam.pan_x, 0.25);
  EXPECT_DOUBLE_EQ(cam.pan_y, -0.5);
  EXPECT_DOUBLE_EQ(cam.zoom, 2.0);
  // Picking a restored group again is refused: the guard holds what its commit entered.
  const GroupGuard& guard = s._selection_groups._seen_magic_groups();
  EXPECT_TRUE(guard.contains(GuardKey::of_handles({"1A", "1B"})));
  EXPECT_TRUE(guard.contains(GuardKey::of_indices({4, 5})));
  EXPECT_TRUE(guard.contains(GuardKey::of_index(0)));
  EXPECT_TRUE(guard.contains(GuardKey::of_indices({1, 2})));
  EXPECT_EQ(w.status(), "Proje geri yüklendi: 4 grup, 2 bölge");
  EXPECT_EQ(w.flow()._pending_state_restore, nullptr);
}

TEST(ProjectGlue, SaveAndReopenThroughTheWorkerAndTheCacheHit) {
  forget_recent_projects();
  test::TempDir dir;
  const fs::path dxf = test::write_six_line_dxf(dir.path(), "plan.dxf");
  const fs::path package = dir / "site.qelm";
  {
    Window w;
    w.load(dxf);
    make_takeoff(w);
    w.save_as(dir / "site");  // the package's ending is added
    ASSERT_EQ(w.prompts->count("critical") + w.prompts->count("warning"), 0u) << w.last_box();
    EXPECT_EQ(w.prompts->shown.back().title, "Projeyi kaydet");
    EXPECT_EQ(w.prompts->shown.back().informative, "qirana proje paketi (*.qelm)");
    EXPECT_EQ(w.win->current_project_path(), q(package));
    const std::string kb = platform::format_int(std::lround(static_cast<double>(fs::file_size(package)) / 1024.0));
    EXPECT_EQ(w.status(), QString::fromStdString("Proje kaydedildi: site.qelm  (" + kb + " KB)"));
    EXPECT_EQ(w.recent(), std::vector<std::string>{package.string()});
    // Saving changes nothing on screen.
    EXPECT_EQ(w.scene()._selection_groups.size(), 4u);
    EXPECT_NE(w.scene()._calculated_results, nullptr);
  }

  // An independent reader agrees with what the save wrote.
  if (test::python_available()) {
    const std::string script = R"(import sys, zipfile, io, json, hashlib
z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))
assert z.testzip() is None
print([i.filename for i in z.infolist()], {i.compress_type for i in z.infolist()})
m = json.loads(z.read('manifest.json'))
print(m['dxf']['embedded'], m['dxf']['filename'], m['dxf']['sha256'] == hashlib.sha256(z.read('dxf/plan.dxf')).hexdigest())
s = json.loads(z.read('state.json'))
print(list(s))
print(s['app_version'], s['ui'], s['view'])
for g in s['selection_groups']:
    print(list(g), g['color'])
)";
    const auto py = test::run_python(script, test::read_file(package));
    ASSERT_TRUE(py.has_value());
    EXPECT_EQ(*py,
              "['manifest.json', 'state.json', 'dxf/plan.dxf'] {8}\n"
              "True plan.dxf True\n"
              "['schema_version', 'created_at', 'app_version', 'dxf', 'view', 'selection_groups', 'region_defs', "
              "'magnetic_picks', 'box_picks', 'cable_picks', 'calculated_results', 'stock_summary', 'ui', 'notes']\n"
              "qirana-cad-engine {'general_floor_mult': 3, 'general_apartment_mult': 2, 'region_active_idx': 0} "
              "{'pan_x': 0.25, 'pan_y': -0.5, 'zoom': 2.0}\n"
              "['name', 'color', 'handles', 'points', 'visible', 'block_name', 'region_idx'] #80ef4444\n"
              "['kind', 'name', 'color', 'seg_idx', 'length_raw', 'length_m', 'visible', 'region_idx'] #ff3b82f6\n"
              "['kind', 'name', 'color', 'seg_idx', 'length_raw', 'length_m', 'visible', 'region_idx', "
              "'cable_line_bundle', 'bundle_name'] #ff22c55e\n"
              "['kind', 'name', 'color', 'seg_idx', 'visible', 'region_idx', 'component_count', 'note'] #ffeab308\n");
  }

  // A fresh window: the extracted drawing is new to both caches, so the worker reads it.
  Window w;
  w.glue()._open_project_path(q(package));
  EXPECT_TRUE(w.flow().is_loading());
  EXPECT_NE(w.flow()._pending_state_restore, nullptr);
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.flow().threads_started(), 1);
  const fs::path extracted = dir / "site.qelm_unpack" / "plan.dxf";
  EXPECT_EQ(w.flow()._current_path, q(extracted));
  EXPECT_EQ(test::read_file(extracted), test::six_line_dxf());
  EXPECT_EQ(w.prompts->shown.size(), 0u) << w.last_box();
  expect_takeoff_restored(w);
  EXPECT_EQ(w.win->current_project_path(), q(package));
  EXPECT_EQ(w.recent(), std::vector<std::string>{package.string()});

  // The same package again, over a changed takeoff: the kept drawing is a cache hit, restored
  // inside the call.
  const auto extracted_time = fs::last_write_time(extracted);
  w.scene()._selection_groups.clear();
  w.scene()._general_floor_mult = 9;
  w.glue()._open_project_path(q(package));
  EXPECT_FALSE(w.flow().is_loading());
  EXPECT_EQ(w.flow().threads_started(), 1);
  EXPECT_EQ(fs::last_write_time(extracted), extracted_time);
  expect_takeoff_restored(w);

  // The save dialog now offers the package itself, the open dialog its folder.
  w.glue()._on_project_save_clicked();
  EXPECT_EQ(w.prompts->shown.back().kind, "save_file");
  EXPECT_EQ(w.prompts->shown.back().text, q(package));
  w.glue()._on_project_open_clicked();
  EXPECT_EQ(w.prompts->shown.back().title, "Proje aç");
  EXPECT_EQ(w.prompts->shown.back().text, q(dir.path()));
  EXPECT_EQ(w.prompts->shown.back().informative, "qirana proje paketi (*.qelm)");
}

TEST(ProjectGlue, SaveRefusalsAndFailuresKeepTheOldPackage) {
  forget_recent_projects();
  test::TempDir dir;
  const fs::path dxf = test::write_six_line_dxf(dir.path(), "plan.dxf");
  Window w;
  w.glue()._on_project_save_clicked();
  EXPECT_EQ(w.last_box(), "information|Proje kaydet|Önce bir DXF dosyası açıp seçimlerinizi yapın.");

  // While a load runs the drawing path and the groups on screen belong to different drawings.
  w.flow()._open_dxf_path(q(dxf));
  ASSERT_TRUE(w.flow().is_loading());
  w.glue()._on_project_save_clicked();
  EXPECT_EQ(w.last_box(),
            "information|Proje kaydet|Şu anda bir DXF yüklenmeye devam ediyor. Lütfen bitmesini bekleyin.");
  w.glue()._open_project_path(q(dir / "yok.qelm"));  // refused before anything is read
  EXPECT_EQ(w.last_box(),
            "information|Proje aç|Şu anda bir DXF yüklenmeye devam ediyor. Lütfen bitmesini bekleyin.");
  EXPECT_EQ(w.prompts->count("save_file"), 0u);
  ASSERT_TRUE(w.wait_idle());

  const fs::path package = dir / "site.qelm";
  w.save_as(package);
  ASSERT_TRUE(fs::exists(package)) << w.last_box();
  const std::string before = test::read_file(package);
  const auto names_before = test::entry_names(dir.path());
  const std::size_t boxes = w.prompts->shown.size();

  // The write stops half way: the old package stays byte for byte and no temporary file is left.
  test::error_of_write_with_file_limit(100, [&] { w.save_as(package); });
  EXPECT_EQ(w.prompts->shown.size(), boxes + 2);  // the dialog and the box
  const std::string box = w.last_box();
  EXPECT_EQ(box.rfind("critical|Proje kaydetme hatası|Proje paketi yazılamadı.\n\nTeknik ayrıntı: ", 0), 0u) << box;
  EXPECT_TRUE(box.ends_with("\n\nYapılacaklar:\n• Hedef klasöre yazma izniniz olduğundan emin olun\n"
                            "• Aynı dosya başka bir programda açıksa kapatın"))
      << box;
  EXPECT_EQ(test::read_file(package), before);
  EXPECT_EQ(test::entry_names(dir.path()), names_before);

  // A drawing over the embedding limit (a sparse file, never read).
  const fs::path big = dir / "big.dxf";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 209715201), 0);
  ::close(fd);
  w.flow()._current_path = q(big);
  w.save_as(dir / "big.qelm");
  EXPECT_EQ(w.last_box(),
            "warning|Proje çok büyük|DXF dosyası gömme sınırını aşıyor.\n\nTeknik ayrıntı: DXF dosyası 209,715,201 "
            "bayt, limit 209,715,200 bayt. Lite modu kullanın veya limiti yükseltin.");
  EXPECT_FALSE(fs::exists(dir / "big.qelm"));
  EXPECT_EQ(w.win->current_project_path(), q(package));  // unchanged by the failures
  w.flow()._current_path = q(dxf);

  // A name chosen with another ending would be written as the ".qelm" beside it: an existing
  // package there is replaced only when the user agrees.
  const fs::path other = dir / "other.qelm";
  fs::copy_file(package, other);
  const std::size_t questions = w.prompts->count("question");
  w.save_as(dir / "other.zip");
  ASSERT_EQ(w.prompts->count("question"), questions + 1);
  EXPECT_EQ(w.prompts->shown.back().title, "Projeyi kaydet");
  EXPECT_EQ(w.prompts->shown.back().text, "<b>other.qelm</b> zaten var.");
  EXPECT_EQ(test::read_file(other), before);
  EXPECT_EQ(w.win->current_project_path(), q(package));
  w.prompts->answers.push_back(true);
  w.save_as(dir / "other.zip");
  EXPECT_EQ(w.win->current_project_path(), q(other));
  EXPECT_FALSE(fs::exists(dir / "other.zip"));
  EXPECT_EQ(w.recent(), (std::vector<std::string>{other.string(), package.string()}));
}

// A package written member by member.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
  platform::ZipWriter z;
  for (const auto& [name, data] : members) z.add(name, data, 9);
  return z.finish();
}

TEST(ProjectGlue, FailedOpensChangeNothing) {
  forget_recent_projects();
  test::TempDir dir;
  const fs::path dxf = test::write_six_line_dxf(dir.path(), "plan.dxf");
  const ordered_json state = {{"selection_groups", {{{"name", "Priz"}}}}};
  const std::string manifest2 = R"({"schema_version": "2.0", "format": "qelm", "dxf": {"embedded": false}})";
  const std::string drawing = test::six_line_dxf();
  const std::string bad_digest = zip_of(
      {{"manifest.json", R"({"schema_version": "1.0", "dxf": {"embedded": true, "filename": "a.dxf", "sha256": ")" +
                             std::string(64, '0') + "\"}}"},
       {"state.json", "{}"},
       {"dxf/a.dxf", drawing}});
  test::write_file(dir / "lite-src.dxf", drawing);
  const fs::path lite_folder = reports::pack_project(dir / "lite-folder", state, {.dxf_path = dir / "lite-src.dxf", .embed_dxf = false});
  fs::remove(dir / "lite-src.dxf");
  fs::create_directories(dir / "lite-src.dxf");  // a folder where the drawing was

  struct Case {
    std::string name;
    std::function<fs::path()> make;
    std::string box;  // "kind|title|text", a prefix when it ends in "*"
    bool asks_for_drawing = false;
  };
  const std::vector<Case> cases = {
      {"not a zip", [&] { test::write_file(dir / "t.qelm", "not a zip"); return dir / "t.qelm"; },
       "critical|Proje açılamadı|Proje paketi bozuk görünüyor.\n\nTeknik ayrıntı: Geçersiz .qelm dosyası: *"},
      {"wrong digest", [&] { test::write_file(dir / "d.qelm", bad_digest); return dir / "d.qelm"; },
       "critical|Proje açılamadı|Proje paketi bozuk görünüyor.\n\nTeknik ayrıntı: Gömülü DXF SHA-256 manifest ile "
       "eşleşmiyor: a.dxf"},
      {"newer version", [&] { test::write_file(dir / "v.qelm", zip_of({{"manifest.json", manifest2}, {"state.json", "{}"}})); return dir / "v.qelm"; },
       "critical|Sürüm uyumsuzluğu|Proje paketi bu uygulama sürümüyle uyumsuz.\n\nTeknik ayrıntı: Paket şema "
       "sürümü 2.0, uygulama 1.0. Lütfen yeni sürüme güncelleyin."},
      {"missing", [&] { return dir / "yok.qelm"; },
       "critical|Proje açılamadı|Proje dosyası bulunamadı: " + (dir / "yok.qelm").string()},
      {"unpack folder taken by a file",
       [&] {
         const fs::path p = reports::pack_project(dir / "x", state, {.dxf_path = dxf});
         test::write_file(dir / "x.qelm_unpack", "a file");
         return p;
       },
       "critical|Proje açılamadı|Pakete gömülü DXF dosyası çıkarılamadı.\n\nTeknik ayrıntı: Çıkarma klasörü*"},
      {"lite without a path", [&] { return reports::pack_project(dir / "lite", state); },
       "warning|DXF bulunamadı|Proje paketinde DXF gömülü değil ve orijinal yol bulunamıyor.\nManifest yolu: —\n\n"
       "Lütfen DXF'i bulup yeniden seçin (paket lite modda kaydedilmiş).",
       true},
      {"lite whose path is a folder", [&] { return lite_folder; },
       "warning|DXF bulunamadı|Proje paketinde DXF gömülü değil ve orijinal yol bulunamıyor.\nManifest yolu: " +
           (dir / "lite-src.dxf").string() + "\n\nLütfen DXF'i bulup yeniden seçin (paket lite modda kaydedilmiş).",
       true},
  };
  Window w;
  w.load(dxf);
  w.glue()._current_project_path = QStringLiteral("/önceki/proje.qelm");
  for (const Case& c : cases) {
    const fs::path p = c.make();
    const std::size_t dialogs = w.prompts->count("open_file");
    w.glue()._open_project_path(q(p));
    const std::string box = w.last_box();
    if (c.box.back() == '*') EXPECT_EQ(box.rfind(c.box.substr(0, c.box.size() - 1), 0), 0u) << c.name << ": " << box;
    else EXPECT_EQ(box, c.box) << c.name;
    // The drawing was asked for and the question cancelled; otherwise no dialog at all.
    EXPECT_EQ(w.prompts->count("open_file"), dialogs + (c.asks_for_drawing ? 1 : 0)) << c.name;
    if (c.asks_for_drawing) {
      EXPECT_EQ(w.prompts->shown.back().title, "DXF dosyasını bul");
      EXPECT_EQ(w.prompts->shown.back().informative, "DXF (*.dxf)");
    }
    EXPECT_EQ(w.flow()._pending_state_restore, nullptr) << c.name;
    EXPECT_EQ(w.win->current_project_path(), QStringLiteral("/önceki/proje.qelm")) << c.name;
    EXPECT_TRUE(w.recent().empty()) << c.name;
    EXPECT_EQ(w.flow()._current_path, q(dxf)) << c.name;
    EXPECT_EQ(w.scene().segment_count(), 6u) << c.name;
    EXPECT_FALSE(w.flow().is_loading()) << c.name;
  }
}

TEST(ProjectGlue, ALitePackageOpensItsDrawingAndAFailedLoadLeavesNothingForTheNext) {
  forget_recent_projects();
  test::TempDir dir;
  const fs::path dxf = test::write_six_line_dxf(dir.path(), "kaynak.dxf");
  const fs::path other = test::write_six_line_dxf(dir.path(), "diger.dxf");
  const ordered_json state = {{"selection_groups", {{{"name", "Priz"}, {"handles", {"1A"}}, {"points", {{0.0, 0.0}}}}}},
                              {"region_defs", {{{"name", "Kat"}, {"rect", {0, 0, 1, 1}}}}}};
  Window w;
  // A lite package whose drawing is where it was: opened without a question.
  const fs::path lite = reports::pack_project(dir / "lite", state, {.dxf_path = dxf, .embed_dxf = false});
  w.glue()._open_project_path(q(lite));
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.prompts->shown.size(), 0u) << w.last_box();
  EXPECT_EQ(w.flow()._current_path, q(dxf));
  EXPECT_EQ(w.scene()._selection_groups.size(), 1u);
  EXPECT_EQ(w.scene()._region_defs.size(), 1u);

  // A package whose drawing cannot be read: the load fails and its state is dropped.
  test::write_file(dir / "bozuk.dxf", "bu bir çizim değil");
  const fs::path broken = reports::pack_project(dir / "bozuk", state, {.dxf_path = dir / "bozuk.dxf"});
  w.glue()._open_project_path(q(broken));
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.prompts->count("critical"), 1u) << w.last_box();
  EXPECT_EQ(w.flow()._pending_state_restore, nullptr);
  EXPECT_EQ(w.win->current_project_path(), q(broken));
  EXPECT_EQ(w.recent(), (std::vector<std::string>{broken.string(), lite.string()}));
  // The next drawing shows nothing of that package.
  w.load(other);
  EXPECT_EQ(w.scene().segment_count(), 6u);
  EXPECT_TRUE(w.scene()._selection_groups.empty());
  EXPECT_TRUE(w.scene()._region_defs.empty());
  EXPECT_EQ(w.status().indexOf("Proje geri yüklendi"), -1);

  // A state left parked by an open whose load never started belongs to no drawing opened later.
  w.flow()._pending_state_restore = std::make_shared<const ordered_json>(state);
  w.load(dxf);
  EXPECT_TRUE(w.scene()._selection_groups.empty());
  EXPECT_EQ(w.flow()._pending_state_restore, nullptr);
}

TEST(ProjectGlue, RestoreRules) {
  test::TakeoffWindow t;
  ProjectRestore& restore = t.win->project_restore();
  SceneState& s = t.scene();
  BootstrapGLView* gl = t.win->_gl();
  auto restore_json = [&](const char* json) { restore._restore_project_state_after_load(ordered_json::parse(json)); };
  auto reset = [&] {
    s._region_defs = {{"Stored", {0, 0, 1, 1}}};
    s._region_active_idx = 0;
    s._calculated_results = nullptr;
    s._selection_groups.clear();
    gl->set_camera_state(0.0, 0.0, 1.0);
  };

  // Not a record: nothing happens, no status.
  reset();
  t.clear_messages();
  restore._restore_project_state_after_load(ordered_json::array());
  EXPECT_EQ(s._region_defs.size(), 1u);
  EXPECT_TRUE(t.messages.empty());

  // Empty lists replace what the store gave; "Tüm çizim" stays active; multipliers of 0 are 1.
  reset();
  restore_json(R"({"region_defs": [], "ui": {"general_floor_mult": 0, "general_apartment_mult": "3",
                   "region_active_idx": -1}, "calculated_results": {"regions": []}})");
  EXPECT_TRUE(s._region_defs.empty());
  EXPECT_EQ(s._region_active_idx, -1);
  EXPECT_EQ(t.ui()._cmb_regions->currentIndex(), 0);
  EXPECT_EQ(s._general_floor_mult, 1);
  EXPECT_EQ(s._general_apartment_mult, 3);
  EXPECT_EQ(s._calculated_results, nullptr);

  // Regions that are not a list leave the stored ones; bad elements are skipped; an active
  // index past the regions means the whole drawing.
  reset();
  restore_json(R"({"region_defs": {"a": 1}, "ui": {"region_active_idx": 5}})");
  EXPECT_EQ(s._region_defs.size(), 1u);
  EXPECT_EQ(s._region_active_idx, -1);
  reset();
  restore_json(R"({"region_defs": [{"name": "A", "rect": [0, 0, 2, 2]}, {"name": "", "rect": [0, 0, 1, 1]},
                   {"name": "B", "rect": [0, 1]}, 7, {"name": "C", "rect": [1, 1, 3, 3]}],
                   "ui": {"region_active_idx": 1}})");
  ASSERT_EQ(s._region_defs.size(), 2u);
  EXPECT_EQ(s._region_defs[1].name, "C");
  EXPECT_EQ(s._region_active_idx, 1);
  EXPECT_EQ(t.ui()._cmb_regions->currentIndex(), 2);

  // Groups: colours back from their text, a non-record skipped, unreadable values kept as read.
  reset();
  restore_json(R"({"selection_groups": [{"name": "a", "color": "#80ff0000", "points": [[1, 2]]}, "x",
                   {"name": "b", "color": "nonsense", "kind": "cable", "seg_idx": ["x"]},
                   {"name": "c", "color": "red"}]})");
  ASSERT_EQ(s._selection_groups.size(), 3u);
  const auto& e = s._selection_groups.entries();
  EXPECT_EQ(e[0].group.color, (takeoff::Rgba{255, 0, 0, 128}));
  EXPECT_EQ(_color_to_hex(_hex_to_color("#80ff0000")), "#80ff0000");
  EXPECT_EQ(e[1].group.color, takeoff::kOpaqueWhite);
  EXPECT_FALSE(e[1].group.seg_idx.has_value());
  EXPECT_EQ(e[1].group.to_record()["seg_idx"], ordered_json::array({"x"}));
  EXPECT_EQ(e[2].group.color, (takeoff::Rgba{255, 0, 0, 255}));
  // A missing region list counts as an empty one.
  EXPECT_EQ(t.status().toStdString(), "Proje geri yüklendi: 3 grup, 0 bölge");

  // Camera: the pan needs both halves; a value that is no finite number ends the step.
  struct View {
    const char* json;
    view::CameraState expected;
  };
  for (const View& v : std::vector<View>{{R"({"pan_x": 1.5, "zoom": 3})", {0.0, 0.0, 3.0}},
                                         {R"({"pan_x": 1.5, "pan_y": 2.5, "zoom": 3})", {1.5, 2.5, 3.0}},
                                         {R"({"pan_x": "a", "pan_y": 2.5, "zoom": 3})", {0.0, 0.0, 1.0}},
                                         {R"({"pan_x": 1.5, "pan_y": 2.5, "zoom": Infinity})", {1.5, 2.5, 1.0}},
                                         {R"({"pan_x": NaN, "pan_y": 2.5})", {0.0, 0.0, 1.0}}}) {
    reset();
    restore._restore_project_state_after_load(
        ordered_json{{"view", platform::json_parse(v.json)}});
    const view::CameraState cam = gl->camera_state();
    EXPECT_DOUBLE_EQ(cam.pan_x, v.expected.pan_x) << v.json;
    EXPECT_DOUBLE_EQ(cam.pan_y, v.expected.pan_y) << v.json;
    EXPECT_DOUBLE_EQ(cam.zoom, v.expected.zoom) << v.json;
  }

  // A window value that is no whole number ends the restore with an error for the shell's box;
  // what came before it stays.
  reset();
  EXPECT_THROW(restore_json(R"({"region_defs": [], "ui": {"general_floor_mult": "abc"}, "view": {"zoom": 4}})"),
               std::runtime_error);
  EXPECT_TRUE(s._region_defs.empty());
  EXPECT_DOUBLE_EQ(gl->camera_state().zoom, 1.0);
}

TEST(ProjectGlue, RecentProjectsMenu) {
  forget_recent_projects();
  test::TempDir dir;
  const fs::path folder = dir / "Projeler";
  test::write_file(folder / "a.qelm", "x");
  test::write_file(folder / "b&c.qelm", "x");
  Window w;
  RecentProjectsMenu& recent = w.win->recent_projects_menu();
  QMenu* menu = w.win->widgets()._project_recent_menu;
  auto texts = [&] {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "---" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return out;
  };
  EXPECT_EQ(texts(), std::vector<std::string>{"(Henüz kayıtlı proje yok) (off)"});

  recent._record_recent_project(q(folder / "a.qelm"));
  recent._record_recent_project(q(folder / "b&c.qelm"));
  EXPECT_EQ(texts(), (std::vector<std::string>{"b&&c  —  Projeler", "a  —  Projeler", "---", "Listeyi temizle"}));
  EXPECT_EQ(menu->actions()[1]->toolTip(), q(folder / "a.qelm"));
  // A second window reads the same list.
  EXPECT_EQ(Window().recent(), (std::vector<std::string>{(folder / "b&c.qelm").string(), (folder / "a.qelm").string()}));

  // A package deleted since: reported, taken off the list.
  fs::remove(folder / "a.qelm");
  menu->actions()[1]->trigger();
  QApplication::processEvents();
  EXPECT_EQ(w.last_box(), "warning|Proje bulunamadı|Bu dosya artık erişilebilir değil:\n\n" + (folder / "a.qelm").string() +
                              "\n\nListeden çıkarıldı.");
  EXPECT_EQ(texts(), (std::vector<std::string>{"b&&c  —  Projeler", "---", "Listeyi temizle"}));

  menu->actions().back()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(texts(), std::vector<std::string>{"(Henüz kayıtlı proje yok) (off)"});
  EXPECT_TRUE(w.recent().empty());

  for (const auto& [path, label] : std::vector<std::pair<QString, QString>>{
           {"/ev/Projeler/plan.qelm", "plan  —  Projeler"},
           {"/plan.qelm", "plan"},
           {"/ev/iş/plan.v2.qelm", "plan.v2  —  iş"},
           {"plan", "plan"}}) {
    EXPECT_EQ(RecentProjectsMenu::_format_recent_label(path), label) << path.toStdString();
  }
}

// A package opened again while its drawing is on screen with a region filter active opens on the
// view it saved, as it does in a fresh window.
TEST(ProjectGlue, AReopenedPackageShowsTheViewItSaved) {
  forget_recent_projects();
  test::TempDir dir;
  const fs::path dxf = test::write_six_line_dxf(dir.path(), "plan.dxf");
  const fs::path package = dir / "view.qelm";
  const auto same_rect = [](const view::OrthoRect& a, const view::OrthoRect& b) {
    return std::abs(a.left - b.left) < 1e-9 && std::abs(a.right - b.right) < 1e-9 &&
           std::abs(a.bottom - b.bottom) < 1e-9 && std::abs(a.top - b.top) < 1e-9;
  };
  const auto text = [](const view::OrthoRect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.bottom) + " " + std::to_string(r.right) + " " +
           std::to_string(r.top);
  };

  Window w;
  w.load(dxf);
  BootstrapGLView* gl = w.win->_gl();
  gl->resize(400, 300);
  SceneState& s = w.scene();
  s._region_defs = {{"Sol", {-60, -30, 0, 30}}, {"Sağ", {0, -30, 60, 30}}};
  w.win->region_tools()._rebuild_region_combo();
  // The user makes the right half active and zooms into a corner of it.
  w.win->widgets()._cmb_regions->setCurrentIndex(2);
  ASSERT_EQ(s._region_active_idx, 1);
  gl->set_camera_state(0.2, -0.1, 3.0);
  const view::OrthoRect saved = gl->visible_rect();
  w.save_as(package);
  ASSERT_EQ(w.prompts->count("critical") + w.prompts->count("warning"), 0u) << w.last_box();

  // Elsewhere on the drawing, the region still active: the package again.
  gl->set_camera_state(-0.4, 0.3, 0.5);
  w.glue()._open_project_path(q(package));
  ASSERT_TRUE(w.wait_idle());
  ASSERT_EQ(s._region_active_idx, 1);
  EXPECT_TRUE(same_rect(gl->visible_rect(), saved)) << text(gl->visible_rect()) << " for " << text(saved);

  // A fresh window shows the same part of the drawing.
  Window fresh;
  fresh.win->_gl()->resize(400, 300);
  fresh.glue()._open_project_path(q(package));
  ASSERT_TRUE(fresh.wait_idle());
  EXPECT_TRUE(same_rect(fresh.win->_gl()->visible_rect(), saved))
      << text(fresh.win->_gl()->visible_rect()) << " for " << text(saved);
}

}  // namespace
