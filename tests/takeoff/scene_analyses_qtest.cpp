// The takeoff analyses in the window's scene: what the install builds, what it takes from a cache
// entry, and how the components travel through the geometry caches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

#include "../app/fixture_drawing.h"
#include "../app/home_env.h"
#include "../app/scripted_prompts.h"
#include "app/drawing/load_flow.h"
#include "app/drawing/scene_install.h"
#include "app/main_window.h"
#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "scene_builders.h"

using namespace velkora;
using namespace velkora::app;
using nlohmann::ordered_json;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

struct Window {
  std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
  std::unique_ptr<MainWindow> win = std::make_unique<MainWindow>(prompts);
  SceneState& scene() { return win->scene(); }
  void open(const std::filesystem::path& p) {
    win->load_flow()._open_dxf_path(QString::fromStdString(p.string()));
    QElapsedTimer t;
    t.start();
    while (win->load_flow().is_loading() && t.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
};

// A square of four loose segments, a second copy elsewhere and one long run (300 units: 3 m in
// the default centimetres), all on layer "SEMBOL"; two block references with one shape.
SceneInput small_scene() {
  SceneInput in;
  in.arr = test::flat7({{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0},
                        {5, 5, 6, 5}, {6, 5, 6, 6}, {6, 6, 5, 6}, {5, 6, 5, 5},
                        {1, 0, 301, 0}});
  in.layers = test::column(std::vector<std::string>(9, "SEMBOL"));
  in.segment_tags.handles = test::column(std::vector<std::string>(9, ""));
  in.name = "s.dxf";
  in.source = "disk (worker)";
  BlockShapeFingerprint fp;
  fp.counts[FP_LINES] = 2;
  fp.aspect = 1.0;
  fp.lengths = {0.5, 0.5};
  fp.angles = {0.0, 0.5};
  in.inserts = std::make_shared<const std::vector<InsertRef>>(
      std::vector<InsertRef>{{"A1", "PRIZ", 0, 0}, {"A2", "PRIZ_ESKI", 3, 3}});
  in.fingerprints = std::make_shared<const ordered_json>(
      ordered_json{{"A1", fingerprint_to_jsonable(fp)}, {"A2", fingerprint_to_jsonable(fp)}});
  return in;
}

}  // namespace

TEST(SceneAnalyses, InstallBuildsTheAnalysesOrTakesFittingPrebuiltOnes) {
  Window w;
  SceneInput in = small_scene();
  w.win->scene_install()._set_loaded_scene(in);
  SceneState& s = w.scene();
  ASSERT_NE(s._cable_index, nullptr);
  EXPECT_EQ(s._cable_index->size(), 1u);
  ASSERT_EQ(s._clusters->clusters.size(), 1u);  // one shape under two block names
  EXPECT_EQ(s._clusters->labels[0], "PRIZ (+1 varyant) \xE2\x80\x94 2 adet");
  // The long run is kept out of the components: two squares remain.
  ASSERT_NE(s._exploded_cid_per_seg, nullptr);
  EXPECT_EQ(*s._exploded_cid_per_seg, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 1, 1, -1}));
  EXPECT_EQ(s._exploded_signatures.size(), 2u);

  // Cache entries' analyses are installed as they come when they fit the scene.
  takeoff::ExplodedComponents one;
  std::vector<std::int32_t> cid(9, -1);
  cid[8] = 0;
  one.cid_per_seg = std::make_shared<const std::vector<std::int32_t>>(cid);
  one.components.ids = {0};
  one.components.offsets = {0, 1};
  one.components.segments = {8};
  in.exploded_prebuilt = std::make_shared<const takeoff::ExplodedComponents>(one);
  in.clusters_prebuilt = std::make_shared<const takeoff::SymbolClusters>(takeoff::SymbolClusters{{{"A1", 0}}, {{"A1"}}, {"Küme 0"}});
  w.win->scene_install()._set_loaded_scene(in);
  EXPECT_EQ(s._clusters->labels, (std::vector<std::string>{"Küme 0"}));
  EXPECT_EQ(*s._exploded_components, one.components);
  EXPECT_EQ(s._exploded_signatures.size(), 1u);  // always computed afresh

  // Components that address segments this scene does not have, or whose id array does not
  // name them, are built afresh.
  one.components.segments = {7};
  in.exploded_prebuilt = std::make_shared<const takeoff::ExplodedComponents>(one);
  w.win->scene_install()._set_loaded_scene(in);
  EXPECT_EQ(s._exploded_components->size(), 2u);
  one.components.segments = {9};
  in.exploded_prebuilt = std::make_shared<const takeoff::ExplodedComponents>(one);
  in.clusters_prebuilt = std::make_shared<const takeoff::SymbolClusters>();  // no cluster: built afresh as well
  w.win->scene_install()._set_loaded_scene(in);
  EXPECT_EQ(s._exploded_components->size(), 2u);
  EXPECT_EQ(s._clusters->labels[0], "PRIZ (+1 varyant) \xE2\x80\x94 2 adet");

  // The scene reset empties all of them.
  w.win->_clear_scene_geometry_state();
  EXPECT_EQ(s._cable_index, nullptr);
  EXPECT_TRUE(s._clusters->clusters.empty());
  EXPECT_EQ(s._exploded_cid_per_seg, nullptr);
  EXPECT_TRUE(s._exploded_components->empty());
  EXPECT_TRUE(s._exploded_signatures.empty());
}

TEST(SceneAnalyses, ComponentsTravelWithTheCacheEntries) {
  test::TempDir dir;
  // The six lines of the walls and cables and two unit squares drawn as loose lines.
  std::string text = test::six_line_dxf();
  std::string squares;
  for (const double x : {20.0, 60.0}) {
    squares += test::line_entity("SEMBOL", 3, x, 20, x + 1, 20) + test::line_entity("SEMBOL", 3, x + 1, 20, x + 1, 21) +
               test::line_entity("SEMBOL", 3, x + 1, 21, x, 21) + test::line_entity("SEMBOL", 3, x, 21, x, 20);
  }
  text.insert(text.find("0\nENDSEC"), squares);
  const auto dxf = dir / "plan.dxf";
  test::write_file(dxf, text);
  takeoff::ComponentMap built;
  {
    Window w;
    w.open(dxf);
    ASSERT_EQ(w.win->load_flow().threads_started(), 1);
    // The two squares; the walls and cables are long runs. No block references, so no clusters.
    built = *w.scene()._exploded_components;
    EXPECT_EQ(built.size(), 2u);
    EXPECT_TRUE(w.scene()._clusters->clusters.empty());
    // The disk cache file carries them as text (the in-memory entry keeps the scene's own).
    w.win->load_flow().wait_for_disk_save();
    const CachedDxfPtr record = disk_cache_load(dxf, w.win->load_flow()._current_mode_key());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->exploded_json);
    EXPECT_EQ(takeoff::exploded_from_json_text(*record->exploded_json).components, built);
    EXPECT_FALSE(record->clusters_json);
    // From memory again: the entry kept the scene's components themselves, not a copy.
    const takeoff::ComponentMap* shared = w.scene()._exploded_components.get();
    w.open(dxf);
    EXPECT_EQ(w.win->load_flow().threads_started(), 1);
    EXPECT_EQ(w.scene()._exploded_components.get(), shared);
  }
  Window fresh;
  fresh.open(dxf);
  EXPECT_EQ(fresh.win->load_flow().threads_started(), 0);  // from the disk cache
  EXPECT_EQ(*fresh.scene()._exploded_components, built);
  EXPECT_EQ(fresh.scene()._exploded_signatures.size(), 2u);
  ASSERT_NE(fresh.scene()._cable_index, nullptr);
  EXPECT_EQ(fresh.scene()._cable_index->size(), 3u);
}
