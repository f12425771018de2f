// Installing scenes into the window: parallel-array rules, buttons by segment count, the layout
// combo, the block counts dialog, load warnings and the tour's "dxf_loaded" event.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

#include "app/drawing/drawing_info.h"
#include "app/drawing/load_flow.h"
#include "app/drawing/scene_install.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/learning/learning_hook.h"
#include "app/main_window.h"
#include "app/recording_tour.h"
#include "app/scripted_prompts.h"

using namespace velkora;
using namespace velkora::app;
using nlohmann::ordered_json;

namespace {

// Registered during static initialisation, so the environment is set up before the first test
// runs. googletest owns the object and deletes it; nothing here may do so.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

using test::RecordingTour;

// `prompts` is declared before `win` because the initialiser of `win` passes it on. The tour
// writes into `events` through a pointer, so a Fixture has to stay where it was built.
struct Fixture {
  std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
  std::unique_ptr<MainWindow> win = std::make_unique<MainWindow>(prompts);
  std::vector<std::string> events;
  Fixture() { win->set_learning(std::make_unique<RecordingTour>(&events)); }
  FrameWidgets& ui() { return win->widgets(); }
  SceneState& scene() { return win->scene(); }
};

// Hands a worker result to the load flow and runs the event loop until its scene is installed
// (the analyses run on a thread of their own first).
void deliver(LoadFlow& flow, const DxfLoadResult& r) {
  // Enters the flow where a worker's result would arrive, so no drawing is parsed. Tests that care
  // about the drawing's path set `_pending_path` before calling this.
  flow._on_dxf_load_finished(r);
  QElapsedTimer t;
  t.start();
  while (flow.is_loading() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // A fatal assertion returns from this helper only: after a timeout the calling test still goes
  // on, with the failure recorded.
  ASSERT_FALSE(flow.is_loading());
}

// Seven doubles per segment, the stride by which segments are counted: lines(3) holds 21 values
// and its last segment starts 2, 0, 3, 1. lines(0) gives an empty array, not a null pointer.
F64Array lines(std::size_t n) {
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    v.insert(v.end(), {x, 0.0, x + 1.0, 1.0, 1.0, 1.0, 1.0});
  }
  return std::make_shared<const std::vector<double>>(std::move(v));
}

// Every entry is 1, because only the length of the array matters to the checks below.
U8Array bytes(std::size_t n) { return std::make_shared<const std::vector<std::uint8_t>>(n, 1); }

StringColumnPtr texts(std::initializer_list<const char*> t) {
  ordered_json list = ordered_json::array();
  for (const char* s : t) list.push_back(s);
  return string_column_from_json(list);
}

}  // namespace

// An array that runs parallel to the segments is accepted only when its length equals the segment
// count. A linetype array of the wrong length is dropped to null, while refused handles are
// replaced by a column of empty strings, so that indexing by segment stays valid.
TEST(SceneInstall, ParallelArraysAndButtonsBySegmentCount) {
  // `linetypes` and `handles` are array lengths; a `linetypes` of 0 stands for no array at all
  // (null). `handles` may not exceed 3, the number of sample names in the loop.
  struct Case {
    const char* name;
    std::size_t segments;
    std::size_t linetypes;
    bool layers;
    std::size_t handles;
    bool linetypes_kept;
    bool handles_kept;
  };
  // In the last row the empty handle column matches zero segments and so counts as kept, although
  // it adds nothing to the handle index; that is why the index check below also looks at the
  // segment count.
  const Case cases[] = {
      {"matching arrays", 3, 3, true, 3, true, true},
      {"linetypes one too long", 3, 4, true, 3, false, true},
      {"tags shorter than segments", 3, 3, true, 2, true, false},
      {"no layer names", 3, 3, false, 3, true, true},
      {"zero segments", 0, 0, false, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    SceneInput in;
    in.arr = lines(c.segments);
    in.name = "t.dxf";
    in.source = "disk (worker)";
    // Three names for three segments but only two distinct layers, hence the two entries expected
    // in `_layer_visible`.
    if (c.layers) in.layers = texts({"A", "B", "A"});
    std::vector<const char*> hs = {"H1", "H2", "H3"};
    ordered_json hl = ordered_json::array();
    for (std::size_t i = 0; i < c.handles; ++i) hl.push_back(hs[i]);
    in.segment_tags.handles = string_column_from_json(hl);
    // The linetypes do not travel in SceneInput: they are parked on the scene before the install,
    // which takes them and clears the slot whether it keeps them or not.
    f.scene()._pending_linetype_arr = c.linetypes ? bytes(c.linetypes) : nullptr;
    f.win->scene_install()._set_loaded_scene(in);

    SceneState& s = f.scene();
    EXPECT_EQ(s.segment_count(), c.segments);
    EXPECT_EQ(s._linetype_per_seg_full != nullptr, c.linetypes_kept);
    EXPECT_EQ(s._pending_linetype_arr, nullptr);
    // Fatal, since at(0) below needs the entry. The block column must have full length too,
    // although this input sets no block names.
    ASSERT_EQ(s._seg_handles_full->size(), c.segments);
    ASSERT_EQ(s._seg_blocks_full->size(), c.segments);
    if (c.segments > 0) {
      EXPECT_EQ(s._seg_handles_full->at(0), c.handles_kept ? "H1" : "");
    }
    // Two handles for three segments are refused as a whole: even segment 0, which had "H1", ends
    // up blank, and no handle leads to a segment.
    EXPECT_EQ(s._handle_to_seg_indices.empty(), !c.handles_kept || c.segments == 0);
    EXPECT_EQ(s._layer_visible.size(), c.layers ? 2u : 0u);
    EXPECT_EQ(f.ui()._btn_layers->isEnabled(), c.layers);
    const bool some = c.segments > 0;
    EXPECT_EQ(f.ui().magic_btn->isEnabled(), some);
    EXPECT_EQ(f.ui().box_pick_btn->isEnabled(), some);
    EXPECT_EQ(f.ui()._btn_metraj_hesapla->isEnabled(), some);
    EXPECT_EQ(f.ui()._btn_metraj_report->isEnabled(), some);
    EXPECT_EQ(f.ui()._btn_project_save->isEnabled(), some);
    // Unlike the tools above, the two cable buttons are enabled even for a scene with zero
    // segments.
    EXPECT_TRUE(f.ui().cable_btn->isEnabled());
    EXPECT_TRUE(f.ui().cable_line_btn->isEnabled());
    EXPECT_EQ(s._cable_index != nullptr, c.layers);  // built whenever there are layer names
    // Segments of block references are never loose lines, and these loose ones are long runs for
    // a drawing of their size: no components either way.
    EXPECT_TRUE(s._exploded_components->empty());
    EXPECT_EQ(f.ui()._file_label->text(), "Dosya: t.dxf");
    EXPECT_EQ(f.ui()._file_label->textFormat(), Qt::PlainText);  // names are never markup
    EXPECT_EQ(f.ui()._type_label->text(), "Kaynak: disk (worker)");
  }
}

TEST(SceneInstall, ResetAfterInstallDisablesTheToolsWithoutRunningHandlers) {
  Fixture f;
  SceneInput in;
  in.arr = lines(3);
  f.win->scene_install()._set_loaded_scene(in);
  // Checked first, so that the reset has a pressed button to release and not just one to disable.
  f.ui().cable_btn->setChecked(true);
  f.win->_clear_scene_geometry_state();
  for (QPushButton* b : {f.ui().magic_btn, f.ui().box_pick_btn, f.ui().cable_btn, f.ui().cable_line_btn}) {
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(b->isChecked());
  }
  EXPECT_FALSE(f.ui()._btn_layers->isEnabled());
  EXPECT_EQ(f.scene()._norm_buf_full, nullptr);
  EXPECT_EQ(f.ui()._cmb_regions->itemText(0), "Tüm çizim");
}

TEST(SceneInstall, LayoutComboListsPaperSpaceAndKeepsTheChoice) {
  Fixture f;
  SceneInstall& inst = f.win->scene_install();
  QComboBox* combo = f.ui().layout_combo;
  int reloads = 0;
  QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), [&](int) { ++reloads; });
  // Five of the six entries are dropped: model space under either name and in any letter case, a
  // layout with zero entities, a name that is not a string and a count that is not a number. "
  // Plan A " is trimmed and follows the fixed model-space item at index 0.
  inst._refresh_layout_combo(ordered_json::parse(
      R"([["Model", 500], ["Empty", 0], [" Plan A ", 37], [7, 3], ["MODELSPACE", 4], ["Kesit", "x"]])"));
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), "Plan A (37 öğe)");
  // The item data holds the bare name, without the count that the label shows.
  EXPECT_EQ(combo->itemData(1).toString(), "Plan A");

  // Without the block this selection would itself raise `reloads`, and the final check for zero
  // would no longer be about the refills alone.
  combo->blockSignals(true);
  combo->setCurrentIndex(1);
  combo->blockSignals(false);
  // "Plan A" has moved from index 1 to 2 and its count from 37 to 9, so the choice can only have
  // been found again by name.
  inst._refresh_layout_combo(ordered_json::parse(R"([["Model", 5], ["Other", 2], ["Plan A", 9]])"));
  EXPECT_EQ(combo->currentData().toString(), "Plan A");
  // The chosen layout is gone from the list, so the selection falls back to the model-space item.
  inst._refresh_layout_combo(ordered_json::parse(R"([["Model", 5], ["Other", 2]])"));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(reloads, 0);  // a refill never triggers a reload
}

// Names are compared without regard to case, and "A" comes before "a" when they fold alike. Plain
// character order would give A, Lamp, a, b<i> instead.
TEST(DrawingInfo, BlockCountsDialogOrdersByFoldedName) {
  Fixture f;
  f.scene()._last_stats = std::make_shared<const ordered_json>(
      ordered_json::parse(R"({"insert_by_block_name": {"b<i>": 2, "A": 1, "Lamp": 4, "a": 3}})"));
  std::unique_ptr<QDialog> dlg = f.win->drawing_info().make_block_counts_dialog();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->windowTitle(), "Blok adetleri");
  auto* table = dlg->findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  // Fatal, because item() returns null for a row that does not exist and the loop dereferences it.
  ASSERT_EQ(table->rowCount(), 4);
  const QStringList names = {"A", "a", "b<i>", "Lamp"};
  const QStringList counts = {"1", "3", "2", "4"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(table->item(r, 0)->text(), names[r]);
    EXPECT_EQ(table->item(r, 1)->text(), counts[r]);
  }
  bool total_found = false;
  // The total adds the placements, not the names: 2 + 1 + 4 + 3 = 10.
  for (auto* l : dlg->findChildren<QLabel*>()) total_found |= l->text() == "Toplam yerleşim: 10";
  EXPECT_TRUE(total_found);

  // With no block to count, the opener reports through the prompts instead of showing an empty
  // table.
  f.scene()._last_stats = std::make_shared<const ordered_json>(ordered_json::parse(R"({"insert_by_block_name": {}})"));
  f.win->drawing_info()._open_block_counts_dialog();
  ASSERT_EQ(f.prompts->count("information"), 1u);
  EXPECT_EQ(f.prompts->shown.back().text, "Bu çizimde INSERT (blok yerleştirme) kaydı yok.");
}

TEST(LoadFinished, WarningsInOrderAndTheTourHearsDxfLoaded) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "warn.dxf");
  Fixture f;
  QStringList messages;
  QObject::connect(f.win->statusBar(), &QStatusBar::messageChanged,
                   [&](const QString& m) { if (!m.isEmpty()) messages << m; });
  DxfLoadResult r;
  r.line_buf = lines(6);
  r.file_name = "warn.dxf";
  // Each key feeds a different output: the failure count ends the status line, the two recover
  // warnings become one message with their number, and of the "normalize:" warnings just the last
  // is shown. "other" appears nowhere in the status bar.
  r.load_report = std::make_shared<const ordered_json>(ordered_json::parse(R"({
      "make_path_fail": 2,
      "warnings": ["normalize: first", "other", "normalize: last"],
      "recover_warnings": ["recover: a", "recover: b"],
      "large_file_warning": "Çok büyük çizim",
      "dxf_meta": {"dxfversion": "AC1009", "acad_release": "R12", "layer_count": 2, "block_count": -1},
      "make_path_fail_by_type": {"IMAGE": 2},
      "layouts": [["Model", 6], ["Pafta", 3]]})"));
  // Has to be set before the delivery: the install turns the pending path into `_current_path`,
  // which is checked below.
  f.win->load_flow()._pending_path = QString::fromStdString(dxf.string());
  deliver(f.win->load_flow(), r);

  int status_at = -1;
  // There is no break, so the last matching message wins; the count below then requires exactly
  // three messages after it.
  for (int i = 0; i < messages.size(); ++i)
    if (messages[i].startsWith("warn.dxf (disk (worker)): 6 seg görünür (toplam 6)")) status_at = i;
  ASSERT_GE(status_at, 0) << messages.join(" | ").toStdString();
  EXPECT_TRUE(messages[status_at].endsWith(" | QA: make_path hata 2"));
  ASSERT_EQ(messages.size(), status_at + 4);
  EXPECT_EQ(messages[status_at + 1], "DXF onarıldı (2 uyarı) — dosyayı kaydetmeden orijinali yedekleyin.");
  EXPECT_EQ(messages[status_at + 2], "Çok büyük çizim");
  EXPECT_EQ(messages[status_at + 3], "normalize: last");
  // The negative block count leaves no block part in the label.
  EXPECT_EQ(f.ui()._meta_label->text(), "DXF: AC1009 (R12) · 2 katman");
  EXPECT_FALSE(f.ui()._meta_label->isHidden());
  EXPECT_EQ(f.ui()._skip_label->text(), "Atlanan: 2 IMAGE");
  EXPECT_EQ(f.ui().layout_combo->count(), 2);
  EXPECT_EQ(f.win->load_flow()._current_path, QString::fromStdString(dxf.string()));
  EXPECT_EQ(f.events, std::vector<std::string>{"dxf_loaded"});

  // A failed load tells the tour, which may be waiting for it, and resets the information.
  f.win->load_flow()._on_dxf_load_failed("Permission denied");
  EXPECT_EQ(f.events, (std::vector<std::string>{"dxf_loaded", "dxf_load_failed"}));
  EXPECT_TRUE(f.ui()._meta_label->isHidden());
  EXPECT_EQ(f.ui()._file_label->text(), "Dosya: —");
  EXPECT_EQ(f.prompts->count("critical"), 1u);
}

TEST(MainWindowTour, TabChangesReportOnlyTheTakeoffAndStockTabs) {
  Fixture f;
  QTabWidget* tabs = f.ui()._main_tabs;
  tabs->setCurrentIndex(2);  // "📒 Stok hareket"
  tabs->setCurrentIndex(3);  // "📥 Veri Aktarımı"
  tabs->setCurrentIndex(1);  // "📦 Depo Stok Yönetimi"
  // Tab 0 is selected last, coming from tab 1, because QTabWidget emits no change signal when the
  // index is already current. Tabs 2 and 3 were visited too but add no event.
  tabs->setCurrentIndex(0);  // "🧮 DXF Metraj"
  EXPECT_EQ(f.events, (std::vector<std::string>{"tab_depo", "tab_metraj"}));
}

TEST(LoadProgress, PercentClampedAndStageTextCutForTheBar) {
  Fixture f;
  LoadFlow& flow = f.win->load_flow();
  QProgressBar* bar = f.ui()._load_progress;
  // The repeated letter takes two bytes in UTF-8, so a cut by bytes would differ from the expected
  // 48 characters: the 10 of the prefix and 38 letters. The status bar gets the stage uncut.
  const QString stage = QString("Geometri: ") + QString(60, QChar(0x015F));  // 70 characters
  flow._on_dxf_load_pct(150, stage);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(bar->format(), "%p%  " + stage.left(48));
  EXPECT_EQ(f.win->statusBar()->currentMessage(), stage);
  // An empty stage leaves the bare percentage, without the two separating spaces.
  flow._on_dxf_load_pct(-5, QString());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->format(), "%p%");
  flow._hide_load_progress();
  EXPECT_TRUE(bar->isHidden());
}

TEST(LoadFinished, ParkedProjectStateAppliedAfterTheSceneOrWarned) {
  test::TempDir dir;
  const auto dxf = test::write_six_line_dxf(dir.path(), "proje.dxf");
  Fixture f;
  LoadFlow& flow = f.win->load_flow();
  std::vector<std::string> order;
  // Records the segment count at the moment of the call: 6 proves that the scene was already
  // installed when the state was applied. The entry is pushed before the throw, so a failing
  // restore is counted as well.
  flow.set_state_restore([&](const ordered_json& state) {
    order.push_back("restore segments=" + std::to_string(f.scene().segment_count()));
    if (state.contains("bad")) throw std::runtime_error("region_defs bozuk");
  });
  DxfLoadResult r;
  r.line_buf = lines(6);
  r.file_name = "proje.dxf";

  flow._pending_state_restore = std::make_shared<const ordered_json>(ordered_json::parse(R"({"ok": 1})"));
  flow._pending_path = QString::fromStdString(dxf.string());
  deliver(flow, r);
  EXPECT_EQ(order, std::vector<std::string>{"restore segments=6"});
  // The parked state is used up by one load, so a later one cannot apply it again.
  EXPECT_EQ(flow._pending_state_restore, nullptr);
  EXPECT_EQ(f.prompts->count("warning"), 0u);

  // The same result is delivered again with a state that makes the callback throw; the exception
  // must end in a warning box that carries its text, not escape from the event loop.
  flow._pending_state_restore = std::make_shared<const ordered_json>(ordered_json::parse(R"({"bad": 1})"));
  flow._pending_path = QString::fromStdString(dxf.string());
  deliver(flow, r);
  ASSERT_EQ(f.prompts->count("warning"), 1u);
  EXPECT_EQ(f.prompts->shown.back().title, "Proje geri yükleme uyarısı");
  EXPECT_EQ(f.prompts->shown.back().text, "Proje durumu kısmen yüklenemedi.\n\nTeknik ayrıntı: region_defs bozuk");
  EXPECT_EQ(f.scene().segment_count(), 6u);  // the drawing stays on screen
  EXPECT_EQ(f.events.size(), 2u);            // "dxf_loaded" both times

  // A failed load drops a parked state: nothing of it reaches a later drawing.
  flow._pending_state_restore = std::make_shared<const ordered_json>(ordered_json::object());
  flow._on_dxf_load_failed("no such file");
  EXPECT_EQ(flow._pending_state_restore, nullptr);
  // Still the two earlier calls: the failed load discarded the state without running the callback.
  EXPECT_EQ(order.size(), 2u);
}
