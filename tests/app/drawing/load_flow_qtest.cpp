// The road of one drawing through the window: worker load, in-memory and disk cache hits, the
// failure box, the size thresholds, refused reloads, the layer filter and quitting mid-load
// (the running worker stopped).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "app/drawing/layer_filter.h"
#include "app/drawing/layers_dialog.h"
#include "app/drawing/load_flow.h"
#include "app/drawing/scene_install.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "dxf_writer/dxf_writer.h"
#include "support/test_paths.h"

using namespace velkora;
using namespace velkora::app;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

struct Window {
  std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
  std::unique_ptr<MainWindow> win = std::make_unique<MainWindow>(prompts);
  QStringList messages;  // every status text shown, in order

  Window() {
    QObject::connect(win->statusBar(), &QStatusBar::messageChanged,
                     [this](const QString& m) { if (!m.isEmpty()) messages << m; });
  }
  LoadFlow& flow() { return win->load_flow(); }
  QString status() const { return win->statusBar()->currentMessage(); }

  // Runs the event loop until the running load has been cleaned up (and its disk save ran).
  bool wait_idle(int timeout_ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (flow().is_loading() && t.elapsed() < timeout_ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return !flow().is_loading();
  }

  void open_via_dialog(const std::filesystem::path& p) {
    prompts->files.push_back(QString::fromStdString(p.string()));
    flow()._open_dxf();
  }
};

// A file of `bytes` bytes that takes no disk space.
std::filesystem::path sparse_file(const std::filesystem::path& dir, const std::string& name, off_t bytes) {
  auto p = dir / name;
  int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, bytes), 0);
  ::close(fd);
  return p;
}

constexpr off_t kMB = 1024 * 1024;

// A drawing whose extraction takes seconds while its file stays small: splines of a high degree
// over many control points, each costly to flatten.
std::string slow_spline_dxf(int count) {
  constexpr int kPoints = 160;
  constexpr int kDegree = 40;
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < count; ++i) {
    s += "0\nSPLINE\n8\nSPLINES\n70\n8\n71\n" + std::to_string(kDegree) + "\n72\n" +
         std::to_string(kPoints + kDegree + 1) + "\n73\n" + std::to_string(kPoints) + "\n";
    for (int k = 0; k < kPoints + kDegree + 1; ++k) {
      const int knot = std::clamp(k - kDegree, 0, kPoints - kDegree);
      s += "40\n" + std::to_string(knot) + "\n";
    }
    for (int j = 0; j < kPoints; ++j)
      s += "10\n" + std::to_string(j) + "\n20\n" + std::to_string(i * 10 + (j % 3)) + "\n30\n0.0\n";
  }
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

}  // namespace

TEST(LoadFlow, WorkerThenRamCacheThenDiskCacheInAFreshWindow) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "plan.dxf");
  {
    Window w;
    w.open_via_dialog(dxf);
    EXPECT_TRUE(w.flow().is_loading());
    EXPECT_TRUE(w.messages.contains("DXF yukleniyor..."));
    EXPECT_EQ(w.win->widgets()._type_label->text(), "Kaynak: disk (yükleniyor)");
    ASSERT_TRUE(w.wait_idle());
    EXPECT_EQ(w.prompts->count("critical"), 0u) << (w.prompts->shown.empty() ? "" : w.prompts->shown.back().text.toStdString());
    EXPECT_EQ(w.flow().threads_started(), 1);
    EXPECT_TRUE(w.status().startsWith("plan.dxf (disk (worker)): 6 seg görünür (toplam 6), merkez WCS ("))
        << w.status().toStdString();
    FrameWidgets& ui = w.win->widgets();
    EXPECT_EQ(ui._file_label->text(), "Dosya: plan.dxf");
    EXPECT_EQ(ui._type_label->text(), "Kaynak: disk (worker)");
    EXPECT_EQ(ui._entity_label->text(), "6 / 6 segment");
    EXPECT_TRUE(ui._btn_layers->isEnabled());
    EXPECT_TRUE(ui.magic_btn->isEnabled());
    EXPECT_TRUE(ui._btn_project_save->isEnabled());
    EXPECT_TRUE(ui._load_progress->isHidden());
    EXPECT_EQ(w.win->scene().segment_count(), 6u);
    EXPECT_EQ(w.win->scene()._layer_visible.size(), 2u);
    EXPECT_EQ(w.flow()._current_path, QString::fromStdString(dxf.string()));
    // The cache file is written on a background thread.
    w.flow().wait_for_disk_save();
    EXPECT_TRUE(std::filesystem::exists(disk_cache_file(dxf, w.flow()._current_mode_key())));

    // The same drawing again: from memory, no thread, the worker's own values installed again
    // rather than parsed back from the record's texts.
    const void* layers_before = w.win->scene()._layer_per_segment.get();
    const void* inserts_before = w.win->scene()._insert_refs.get();
    ASSERT_NE(layers_before, nullptr);
    // All six lines are long runs for a drawing of this size: no loose-line components to carry.
    EXPECT_TRUE(w.win->scene()._exploded_components->empty());
    w.open_via_dialog(dxf);
    EXPECT_FALSE(w.flow().is_loading());
    EXPECT_EQ(w.flow().threads_started(), 1);
    EXPECT_TRUE(w.status().startsWith("plan.dxf (RAM önbellek): 6 seg görünür (toplam 6)"))
        << w.status().toStdString();
    EXPECT_EQ(w.win->scene().segment_count(), 6u);
    EXPECT_EQ(w.win->scene()._layer_per_segment.get(), layers_before);
    EXPECT_EQ(w.win->scene()._insert_refs.get(), inserts_before);
  }
  // A new window with the same home: from the disk, then from memory.
  Window fresh;
  fresh.open_via_dialog(dxf);
  EXPECT_EQ(fresh.flow().threads_started(), 0);
  EXPECT_TRUE(fresh.status().startsWith("plan.dxf (disk önbellek): 6 seg görünür (toplam 6)"))
      << fresh.status().toStdString();
  EXPECT_EQ(fresh.win->scene()._layer_visible.size(), 2u);
  fresh.open_via_dialog(dxf);
  EXPECT_TRUE(fresh.status().startsWith("plan.dxf (RAM önbellek)")) << fresh.status().toStdString();
  EXPECT_EQ(fresh.flow().threads_started(), 0);
}

TEST(LoadFlow, AWindowThatGoesAwayRightAfterALoadStillWritesTheDiskCache) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "kapat.dxf");
  std::string key;
  {
    Window w;
    w.flow()._open_dxf_path(QString::fromStdString(dxf.string()));
    ASSERT_TRUE(w.wait_idle());
    key = w.flow()._current_mode_key();
  }  // the window waits for its save as it goes
  EXPECT_TRUE(std::filesystem::exists(disk_cache_file(dxf, key)));
  Window fresh;
  fresh.flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  EXPECT_TRUE(fresh.status().startsWith("kapat.dxf (disk önbellek)")) << fresh.status().toStdString();
}

TEST(LoadFlow, LayerCheckboxFiltersTheViewAndTheStatusLine) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "layers.dxf");
  Window w;
  w.open_via_dialog(dxf);
  ASSERT_TRUE(w.wait_idle());
  LayersDialog& dlg = w.win->layers_dialog();
  dlg._open_layers_dialog();
  ASSERT_NE(dlg._layers_dialog(), nullptr);
  EXPECT_EQ(dlg._layers_dialog()->windowTitle(), "Katmanlar");
  QStringList names;
  for (auto* l : dlg._layer_panel_host()->findChildren<QLabel*>(QStringLiteral("layerName"))) names << l->text();
  EXPECT_EQ(names, (QStringList{"CABLE", "WALLS"}));  // by character code

  dlg._on_layer_checkbox("CABLE", false);
  EXPECT_EQ(w.win->widgets()._entity_label->text(), "4 / 6 segment");
  EXPECT_TRUE(w.status().startsWith("layers.dxf (disk (worker)): 4 seg görünür (toplam 6)"));
  dlg._hide_all_layers();
  EXPECT_EQ(w.win->widgets()._entity_label->text(), "0 / 6 segment");
  dlg._show_all_layers();
  EXPECT_EQ(w.win->widgets()._entity_label->text(), "6 / 6 segment");
  EXPECT_EQ(w.win->scene()._last_filter_out->lines.get(), w.win->scene()._norm_buf_full.get());
}

TEST(LoadFlow, MissingFileShowsTheFailureBoxWithItsPath) {
  test::TempDir dir;
  const auto missing = dir.path() / "yok.dxf";
  Window w;
  w.open_via_dialog(missing);
  ASSERT_TRUE(w.wait_idle());
  ASSERT_EQ(w.prompts->count("critical"), 1u);
  const auto& box = w.prompts->shown.back();
  EXPECT_EQ(box.title, "DXF açılamadı");
  EXPECT_TRUE(box.text.endsWith("Dosya: " + QString::fromStdString(missing.string()))) << box.text.toStdString();
  EXPECT_EQ(w.status(), "DXF açılamadı — yeni dosya seçmek için 'DXF aç' düğmesine basın.");
  EXPECT_EQ(w.win->widgets()._file_label->text(), "Dosya: —");
  EXPECT_EQ(w.win->scene()._norm_buf_full, nullptr);
  // The failed drawing stays current, so a mode change tries it again.
  EXPECT_EQ(w.flow()._current_path, QString::fromStdString(missing.string()));
}

TEST(LoadFlow, SizeThresholds) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "small.dxf");
  Window w;
  w.open_via_dialog(dxf);
  ASSERT_TRUE(w.wait_idle());
  const auto* buf_before = w.win->scene()._norm_buf_full.get();
  const int threads_before = w.flow().threads_started();

  // One byte over 150 MB asks; "İptal" leaves the scene on screen untouched.
  w.open_via_dialog(sparse_file(dir.path(), "huge.dxf", 150 * kMB + 1));
  ASSERT_EQ(w.prompts->count("question"), 1u);
  const auto& box = w.prompts->shown.back();
  EXPECT_EQ(box.title, "Büyük DXF");
  EXPECT_EQ(box.text, "Bu dosya çok büyük: <b>150 MB</b>");
  EXPECT_TRUE(box.informative.startsWith("Yükleme <b>1-3 dakika</b> sürebilir;"));
  EXPECT_TRUE(box.informative.endsWith("Devam edilsin mi?"));
  EXPECT_EQ(w.win->scene()._norm_buf_full.get(), buf_before);
  EXPECT_EQ(w.flow().threads_started(), threads_before);
  EXPECT_FALSE(w.flow().is_loading());

  struct Case {
    off_t bytes;
    bool notice;
  };
  const Case cases[] = {{150 * kMB, true}, {50 * kMB + 1, true}, {50 * kMB, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes));
    w.messages.clear();
    w.open_via_dialog(sparse_file(dir.path(), "big" + std::to_string(c.bytes) + ".dxf", c.bytes));
    EXPECT_EQ(w.prompts->count("question"), 1u);  // no new box at or under 150 MB
    const bool noticed = !w.messages.filter("Büyük DXF yükleniyor (").isEmpty();
    EXPECT_EQ(noticed, c.notice) << w.messages.join(" | ").toStdString();
    // The zero-filled file is not a drawing: wait for the failure box before the next case.
    ASSERT_TRUE(w.wait_idle(60000));
  }
  EXPECT_EQ(w.messages.filter("Büyük DXF yükleniyor (").size(), 0);
}

TEST(LoadFlow, ReloadWhileLoadingIsRefused) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "busy.dxf");
  Window w;
  w.flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  ASSERT_TRUE(w.flow().is_loading());
  w.flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  EXPECT_EQ(w.status(), "DXF yuklemesi devam ediyor...");
  w.flow()._open_dxf();  // no dialog while busy
  EXPECT_EQ(w.prompts->count("open_file"), 0u);
  EXPECT_EQ(w.flow().threads_started(), 1);

  // A late clean-up notice of an earlier load does not end the running one.
  w.flow()._on_load_thread_finished(w.flow().current_load_id() - 1);
  EXPECT_TRUE(w.flow().is_loading());
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.win->scene().segment_count(), 6u);
}

TEST(LoadFlow, ModeChangeDuringALoadFilesUnderTheStartKeyAndReloads) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "mode.dxf");
  Window w;
  w.win->widgets().cb_detailed_text->setChecked(true);
  const std::string start_key = w.flow()._current_mode_key();
  EXPECT_EQ(start_key, "glyph=1;layout=modelspace");
  w.flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  ASSERT_TRUE(w.flow().is_loading());
  w.win->widgets().cb_detailed_text->setChecked(false);
  EXPECT_EQ(w.status(), "DXF yuklemesi devam ediyor...");
  ASSERT_TRUE(w.wait_idle());
  // The finished load was filed under the key it started with, then the drawing was reloaded in
  // the new mode.
  EXPECT_NE(w.win->_geom_cache().get(dxf, start_key), nullptr);
  for (int i = 0; i < 10 && w.flow().threads_started() < 2; ++i) QApplication::processEvents();
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.flow().threads_started(), 2);
  EXPECT_NE(w.win->_geom_cache().get(dxf, "glyph=0;layout=modelspace"), nullptr);
  EXPECT_EQ(w.flow()._current_path, QString::fromStdString(dxf.string()));
  w.win->widgets().cb_detailed_text->setChecked(true);  // back: from memory
  EXPECT_TRUE(w.status().startsWith("mode.dxf (RAM önbellek)")) << w.status().toStdString();
}

TEST(LoadFlow, ClosingTheWindowDuringALoadEndsCleanly) {
  test::TempDir dir;
  // Large enough that the worker is still reading when the window goes.
  std::string big = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 60000; ++i) big += test::line_entity("WALLS", 7, i, 0, i, 10);
  big += "0\nENDSEC\n0\nEOF\n";
  const auto dxf = dir.path() / "quit.dxf";
  test::write_file(dxf, big);
  auto w = std::make_unique<Window>();
  w->flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  ASSERT_TRUE(w->flow().is_loading());
  w->win->close();
  QThread* thread = w->flow()._load_thread.data();
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->isRunning());
  w.reset();  // destroys the window while its thread runs: must not abort
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

TEST(LoadFlow, ClosingTheWindowStopsTheRunningWorkerWithoutAScene) {
  test::TempDir dir;
  const auto dxf = dir.path() / "uzun.dxf";
  test::write_file(dxf, slow_spline_dxf(3000));
  auto w = std::make_unique<Window>();
  std::vector<std::string> stages;
  w->flow().set_stage_observer(
      [&stages](const char* stage, bool begins) { stages.push_back(std::string(stage) + (begins ? " begins" : " ends")); });
  const std::string key = w->flow()._current_mode_key();
  w->flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  auto* worker = qobject_cast<DxfLoadWorker*>(w->flow()._load_worker.data());
  ASSERT_NE(worker, nullptr);
  std::atomic<bool> stopped{false};
  QObject::connect(worker, &DxfLoadWorker::stopped, [&stopped] { stopped = true; });
  // The user closes the window while the drawing's geometry is being made.
  QProgressBar* bar = w->win->widgets()._load_progress;
  QElapsedTimer waited;
  waited.start();
  while (bar->value() < 25 && w->flow().is_loading() && waited.elapsed() < 30000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  ASSERT_GE(bar->value(), 25);
  ASSERT_LT(bar->value(), 65) << "the extraction ended before the window was closed";
  w->win->close();
  QElapsedTimer closing;
  closing.start();
  w.reset();
  EXPECT_LT(closing.elapsed(), 3000);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(stages, std::vector<std::string>{"worker begins"});
  EXPECT_FALSE(std::filesystem::exists(disk_cache_file(dxf, key)));
}

TEST(LoadFlow, LayoutChoiceReloadsUnderItsOwnKey) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "pafta.dxf");
  Window w;
  w.win->widgets().cb_detailed_text->setChecked(true);
  w.flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  ASSERT_TRUE(w.wait_idle());
  QComboBox* combo = w.win->widgets().layout_combo;
  w.win->scene_install()._refresh_layout_combo(nlohmann::ordered_json::parse(R"([["Model", 6], ["Pafta", 3]])"));
  ASSERT_EQ(combo->count(), 2);

  combo->setCurrentIndex(1);  // the user's choice: a reload in that layout
  EXPECT_EQ(w.flow()._current_mode_key(), "glyph=1;layout=Pafta");
  EXPECT_EQ(w.flow().threads_started(), 2);
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.prompts->count("critical"), 0u) << (w.prompts->shown.empty() ? "" : w.prompts->shown.back().text.toStdString());
  EXPECT_NE(w.win->_geom_cache().get(dxf, "glyph=1;layout=Pafta"), nullptr);

  // The drawing lists no such layout, so the refill put the combo back on "Modelspace". That is
  // no choice of the user's: the drawing is not opened once more.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(w.flow().threads_started(), 2);
  EXPECT_FALSE(w.status().contains("önbellek")) << w.status().toStdString();
}

// A drawing whose texts show which way they were drawn: six lines and one TEXT, which is four
// segments as a box and many more as glyph outlines.
std::filesystem::path write_labelled_dxf(const std::filesystem::path& dir, const std::string& name) {
  std::string s = test::six_line_dxf();
  s.insert(s.rfind("0\nENDSEC"), "0\nTEXT\n8\nNOTES\n10\n20.0\n20\n20.0\n30\n0.0\n40\n8.0\n1\nKABLO B3\n");
  const auto p = dir / name;
  test::write_file(p, s);
  return p;
}

TEST(LoadFlow, ALoadKeepsTheSwitchesAndTheFileStampItStartedWith) {
  test::TempDir dir;
  const auto dxf = write_labelled_dxf(dir.path(), "stamp.dxf");
  const QString qpath = QString::fromStdString(dxf.string());
  Window w;
  QCheckBox* detailed = w.win->widgets().cb_detailed_text;
  detailed->setChecked(true);
  detailed->setChecked(false);
  w.flow()._open_dxf_path(qpath);
  ASSERT_TRUE(w.wait_idle());
  const std::size_t boxed = w.win->scene().segment_count();
  EXPECT_EQ(boxed, 6u + 4u);

  // Glyph text on; while that load runs the switch goes off again.
  detailed->setChecked(true);
  ASSERT_TRUE(w.flow().is_loading());
  detailed->setChecked(false);
  ASSERT_TRUE(w.wait_idle());
  // Every text of that load was drawn as glyphs, whatever the switch did meanwhile, and the
  // scene was filed under the key it started with.
  const CachedDxfPtr glyph_scene = w.win->_geom_cache().get(dxf, "glyph=1;layout=modelspace");
  ASSERT_NE(glyph_scene, nullptr);
  EXPECT_GT(glyph_scene->buf.size() / 7, boxed + 20) << "the load's texts were drawn as boxes";

  // Another drawing is saved once more in a CAD program while it loads. The scene describes the
  // drawing as it was before the save: neither cache serves it for the drawing as it is now.
  const auto other = write_labelled_dxf(dir.path(), "saved_again.dxf");
  w.flow()._open_dxf_path(QString::fromStdString(other.string()));
  ASSERT_TRUE(w.flow().is_loading());
  std::filesystem::last_write_time(other, std::filesystem::last_write_time(other) + std::chrono::seconds(30));
  ASSERT_TRUE(w.wait_idle());
  w.flow().wait_for_disk_save();
  EXPECT_EQ(w.win->_geom_cache().get(other, "glyph=0;layout=modelspace"), nullptr);
  EXPECT_EQ(disk_cache_load(other, "glyph=0;layout=modelspace"), nullptr);
  // A drawing left alone meanwhile is served from both, as before.
  EXPECT_NE(w.win->_geom_cache().get(dxf, "glyph=0;layout=modelspace"), nullptr);
  EXPECT_NE(disk_cache_load(dxf, "glyph=0;layout=modelspace"), nullptr);
}

TEST(LoadFlow, ReloadAfterALoadOnlyForTheUsersOwnSwitchesAndNeverOverAParkedState) {
  test::TempDir dir;
  // The first drawing has a paper-space layout "Pafta" with five lines; the others have none.
  dxf::DxfWriter writer(dxf::DxfVersion::R2000);
  writer.add_layout("Pafta");
  dxf::EntityStyle on_sheet;
  on_sheet.layout = "Pafta";
  for (int i = 0; i < 6; ++i) writer.line({0.0 + i, 0, 0}, {0.0 + i, 10, 0});
  for (int i = 0; i < 5; ++i) writer.line({0, 0.0 + i, 0}, {20, 0.0 + i, 0}, on_sheet);
  const auto first = dir.path() / "a.dxf";
  writer.save(first);
  const auto second = test::write_six_line_dxf(dir.path(), "b.dxf");
  const auto third = test::write_six_line_dxf(dir.path(), "c.dxf");
  Window w;
  w.win->widgets().cb_detailed_text->setChecked(true);
  w.flow()._open_dxf_path(QString::fromStdString(first.string()));
  ASSERT_TRUE(w.wait_idle());
  QComboBox* combo = w.win->widgets().layout_combo;
  ASSERT_EQ(combo->count(), 2);
  combo->setCurrentIndex(1);  // the first drawing's own layout
  ASSERT_TRUE(w.wait_idle());
  ASSERT_EQ(w.flow().threads_started(), 2);
  EXPECT_EQ(w.win->scene().segment_count(), 5u);
  EXPECT_EQ(combo->currentIndex(), 1);

  // The next drawing lacks that layout: its refill shows "Modelspace", and it loads once.
  w.flow()._open_dxf_path(QString::fromStdString(second.string()));
  ASSERT_TRUE(w.wait_idle());
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(w.flow().threads_started(), 3);
  EXPECT_EQ(combo->currentIndex(), 0);

  // A project's drawing: its parked state is applied after the load, and a switch flipped
  // during the load brings no reload whose scene reset would wipe that state.
  int restored = 0;
  w.flow().set_state_restore([&restored](const nlohmann::ordered_json&) { ++restored; });
  w.flow()._pending_state_restore = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  w.flow()._current_path = QString::fromStdString(third.string());
  w.flow()._load_dxf_with_mode(QString::fromStdString(third.string()));
  ASSERT_TRUE(w.flow().is_loading());
  w.win->widgets().cb_detailed_text->setChecked(false);
  ASSERT_TRUE(w.wait_idle());
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  ASSERT_TRUE(w.wait_idle());
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(w.flow().threads_started(), 4);
  EXPECT_EQ(w.flow()._current_path, QString::fromStdString(third.string()));
}
