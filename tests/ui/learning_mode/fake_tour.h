/*
 * Lets tour steps and the tour controller run in a test against a real Qt window and preset
 * answers. FakeHost supplies the widgets, prompts and current path, FakeDriver logs operations as
 * strings in one ordered list, and FakeTour connects both to a controller. The drawing is split
 * between them: its path lives in the host and its segment buffer in the driver, and clearing the
 * drawing empties both. A test sets the answer fields first, then plays a step and compares the
 * log. Settings are redirected before the other fixtures are built, because TourSettings is the
 * first member of FakeTour.
 */
#pragma once
// A stand-in for the main window as the tour sees it: a real top-level window with the widgets
// the tour rings and drives, and a driver that records every takeoff operation the steps call and
// answers as a test tells it. The tour's settings go to a fresh portable store.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/drawing/scene_state.h"
#include "app/scripted_prompts.h"
#include "cad_engine/ui/learning_mode/demo_assets.h"
#include "cad_engine/ui/learning_mode/tour_controller.h"
#include "cad_engine/ui/learning_mode/tour_host.h"
#include "cad_engine/ui/learning_mode/tour_overlay.h"
#include "cad_engine/ui/learning_mode/tour_steps.h"
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"
#include "platform/env.h"
#include "support/temp_dir.h"
#include "ui/stock/stock_fixture.h"

namespace velkora::test {

using learning::TourRect;
using learning::TourWidget;

// Pumps events until `done` holds or `timeout_ms` pass; true when it held.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0, and it gets a last test after the final pump.
    if (t.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Without this pause the loop would spin at full load whenever no event is pending.
    QTest::qSleep(2);
  }
  return true;
}

// Runs for the full time whatever happens, which suits checks that something does not occur, such
// as a late advance.
inline void pump_for(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(2);
  }
}

// The tour's flags in a portable INI store of a fresh folder, without developer switches.
class TourSettings {
 public:
  TourSettings() {
    platform::env_set("QIRANA_PORTABLE", "1");
    for (const char* f : {"QIRANA_FORCE_LEARNING", "QIRANA_RESET_LEARNING", "QIRANA_REDUCE_MOTION"})
      platform::env_unset(f);
    // The path is process-wide and applies only to QSettings objects created afterwards, so this
    // has to run before the tour opens its store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.path().string()));
  }
  // The runner outlives the fixture unless removed, and the lambdas tests install may capture
  // their local variables by reference.
  ~TourSettings() { ui::set_welcome_dialog_runner(nullptr); }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // Opens its own QSettings on the same format, scope and names, so it reads what the tour stored
  // under the redirected folder. A key that was not written gives an empty string.
  static QString value(const char* key) {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Qirana"), QStringLiteral("Dorvantix"));
    return s.value(QString::fromLatin1(key)).toString();
  }

 private:
  TempDir dir_;
};

// The answers default to success, so a test changes only the one it studies. The buffer, layers
// and index stay null until set_segments fills them.
class FakeDriver : public learning::TourDriver {
 public:
  std::vector<std::string> calls;  // every operation in order, with its arguments where they matter
  F64Array buf;
  StringColumnPtr layers;
  // Starts as an empty list rather than null, so a drawing without symbols is the default.
  InsertRefList inserts = std::make_shared<const std::vector<InsertRef>>();
  std::shared_ptr<const takeoff::CableIndex> index;
  bool loading = false;

  // Answers.
  std::vector<InsertRef> in_box{{"A1", "DEMO_PRIZ", 1500.0, 2100.0}};
  bool throw_collect = false;
  bool template_commit = true;
  std::vector<InsertRef> templates;  // what the last template commit got
  std::string template_block;
  bool cable_commit = true;
  std::vector<std::int64_t> bucket;  // what the last bucket commit got
  // Indexes 3 and 4 are the two KABLO_1.5 segments of the scene that FakeTour sets, so both picks
  // succeed there.
  std::set<std::int64_t> single_lines_accepted{3, 4};
  bool undo = true;
  bool region_mults = true;
  bool save_regions_throws = false;
  bool calculation = true;
  bool results = true;
  bool totals = true;
  // A positive count means something was booked, 0 that nothing was, and nullopt that the
  // deduction was cancelled or could not run.
  std::optional<int> deduction = 1;
  std::optional<std::string> group_name = std::string("Priz");
  // Holds the animation frames in order; a nullopt entry records that the draft was cleared.
  std::vector<std::optional<TourRect>> drafts;
  std::vector<std::pair<std::string, TourRect>> regions;
  // Runs inside an operation, as the window's own events do (a cache hit's load, a deduction's
  // dialog).
  std::function<void()> on_open, on_deduction;

  F64Array norm_buf_full() const override { return buf; }
  StringColumnPtr layer_per_segment() const override { return layers; }
  InsertRefList insert_refs() const override { return inserts; }
  std::shared_ptr<const takeoff::CableIndex> cable_index() const override { return index; }
  bool load_running() const override { return loading; }

  void _open_dxf_path(const std::filesystem::path& p) override {
    calls.push_back("open " + p.filename().string());
    // With a callback the load ends inside this call, like a cache hit; without one the test has
    // to send the load event itself.
    if (on_open) on_open();
  }
  void _zoom_extents() override { calls.push_back("zoom"); }
  void show_takeoff_tab() override { calls.push_back("tab"); }
  // Frames go to their own list, so the number of animation steps does not disturb comparisons of
  // `calls`.
  void set_region_draft(const std::optional<TourRect>& r) override { drafts.push_back(r); }
  void append_active_region(const std::string& name, const TourRect& r) override {
    calls.push_back("append " + name);
    regions.emplace_back(name, r);
  }
  void _save_regions_for_current() override {
    calls.push_back("save_regions");
    // Logged before the throw, so a test can see that the save was attempted and what ran after
    // it.
    if (save_regions_throws) throw std::runtime_error("read-only");
  }
  void _rebuild_region_combo() override { calls.push_back("combo"); }
  void _ensure_region_caches() override { calls.push_back("caches"); }
  void _apply_layer_filter() override { calls.push_back("filter"); }
  void _refresh_overlay_groups() override { calls.push_back("groups_overlay"); }
  void _refresh_region_overlay() override { calls.push_back("region_overlay"); }
  std::vector<InsertRef> _collect_inserts_in_rect(const TourRect&) override {
    calls.push_back("collect");
    if (throw_collect) throw std::runtime_error("no scene");
    return in_box;
  }
  bool _commit_for_template_group(const std::string& block, const std::vector<InsertRef>& t) override {
    calls.push_back("template " + block);
    template_block = block;
    // Recorded whatever the answer is, so a refused commit also shows which symbols were offered.
    templates = t;
    return template_commit;
  }
  std::optional<std::string> first_group_name() const override { return group_name; }
  void _rebuild_selection_rows() override { calls.push_back("rows"); }
  bool _commit_cable_group(const takeoff::CableKey&, const std::vector<std::int64_t>& seg) override {
    calls.push_back("bucket");
    bucket = seg;
    return cable_commit;
  }
  bool _commit_single_cable_segment(std::int64_t gi) override {
    // Refused segments are logged too, so the log shows the attempts in order and not just the
    // successes.
    calls.push_back("line " + std::to_string(gi));
    return single_lines_accepted.count(gi) > 0;
  }
  bool _undo_last_cable_line_pick() override {
    calls.push_back("undo");
    return undo;
  }
  bool set_first_region_multipliers(int f, int a) override {
    calls.push_back("region_mults " + std::to_string(f) + "x" + std::to_string(a));
    return region_mults;
  }
  void set_general_multipliers(int f, int a) override {
    calls.push_back("general_mults " + std::to_string(f) + "x" + std::to_string(a));
  }
  bool _run_metraj_calculation() override {
    calls.push_back("calculate");
    return calculation;
  }
  bool has_calculated_results() const override { return results; }
  bool has_calculated_totals() const override { return totals; }
  std::optional<int> run_dxf_deduction(const std::string& file, const std::string& project) override {
    calls.push_back("deduct " + file + " | " + project);
    // The callback runs before the return, so the end event reaches the controller while the step
    // is still inside this call.
    if (on_deduction) on_deduction();
    return deduction;
  }

  // A scene of `layer_names.size()` short loose segments, one per layer name, 100 apart.
  void set_segments(const std::vector<std::string>& layer_names) {
    std::vector<double> v;
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < layer_names.size(); ++i) {
      const double x = 100.0 * static_cast<double>(i);
      // Seven values per segment, the first four being its end points: segment 2 runs from (200,
      // 0) to (250, 10). The 50 units left between neighbours keep the segments from touching.
      v.insert(v.end(), {x, 0.0, x + 50.0, 10.0, 1.0, 0.5, 0.0});
      names.push_back(layer_names[i]);
    }
    // A new buffer replaces the old one instead of being edited, so a holder of the earlier
    // pointer keeps its scene unchanged.
    buf = std::make_shared<const std::vector<double>>(std::move(v));
    layers = app::string_column_from_json(names);
    // Built last, from the buffer and layers just set, so the segment numbers in the index match
    // both.
    index = std::make_shared<const takeoff::CableIndex>(takeoff::build_cable_index(buf, layers));
  }
};

class FakeHost : public learning::TourHost {
 public:
  // Owns the widgets created in the constructor through Qt parenting; the raw pointers below only
  // borrow them.
  QMainWindow win;
  // A test erases an entry to play a window that lacks the widget.
  std::map<TourWidget, QWidget*> widgets;
  QComboBox* unit_combo = nullptr;
  QPushButton* line_btn = nullptr;
  QWidget* rows_host = nullptr;
  std::vector<std::pair<QString, int>> statuses;
  ScriptedPrompts prompt_script;
  // Empty until the controller first sets it, which tells "never called" apart from "switched
  // off".
  std::optional<bool> intercept;
  ui::DepoTab* depo = nullptr;
  std::optional<std::filesystem::path> current;
  int cleared = 0;
  std::filesystem::path region_store;
  FakeDriver* driver = nullptr;  // emptied with the drawing

  FakeHost() {
    auto* central = new QWidget(&win);
    auto* col = new QVBoxLayout(central);
    // Places the widget in the column, registers it under its key and returns it as a plain
    // QWidget, so a call can be chained.
    const auto add = [&](TourWidget which, QWidget* w) {
      col->addWidget(w);
      widgets[which] = w;
      return w;
    };
    add(TourWidget::canvas_host, new QWidget(central))->setMinimumSize(400, 200);
    add(TourWidget::btn_open, new QPushButton(QStringLiteral("📂 DXF aç"), central));
    add(TourWidget::btn_define_region, new QPushButton(QStringLiteral("🧭 Kat tanımla"), central));
    add(TourWidget::magic_btn, new QPushButton(QStringLiteral("Sihirli"), central));
    rows_host = add(TourWidget::selection_rows_host, new QWidget(central));
    rows_host->setLayout(new QVBoxLayout());
    // Without a minimum height the empty host could collapse, leaving no area to ring before the
    // first row exists.
    rows_host->setMinimumHeight(40);
    unit_combo = new QComboBox(central);
    // The text doubles as the item data, which is what the unit step selects by. Index 0, "auto",
    // is current at first and "mm" sits at index 1.
    for (const char* d : {"auto", "mm", "cm", "m"}) unit_combo->addItem(QString::fromLatin1(d), QString::fromLatin1(d));
    add(TourWidget::cable_unit_combo, unit_combo);
    add(TourWidget::cable_btn, new QPushButton(QStringLiteral("Kablo"), central));
    line_btn = new QPushButton(QStringLiteral("Tek çizgi"), central);
    // The single-line step switches its mode on by checking this button, which a plain push button
    // would not keep.
    line_btn->setCheckable(true);
    add(TourWidget::cable_line_btn, line_btn);
    add(TourWidget::btn_metraj_hesapla, new QPushButton(QStringLiteral("Hesapla"), central));
    add(TourWidget::btn_metraj_depodan_dus, new QPushButton(QStringLiteral("Depodan düş"), central));
    win.setCentralWidget(central);
    // QMainWindow creates its status bar on the first request.
    win.statusBar();
    win.resize(1280, 800);
  }

  QWidget* window() override { return &win; }
  QWidget* widget(TourWidget which) override {
    // A lookup with find leaves the map unchanged, where operator[] would insert a null entry for
    // a missing widget.
    const auto it = widgets.find(which);
    return it == widgets.end() ? nullptr : it->second;
  }
  void show_status(const QString& text, int ms) override { statuses.emplace_back(text, ms); }
  ui::Prompts& prompts() override { return prompt_script; }
  void set_learning_intercept_open(bool on) override { intercept = on; }
  ui::DepoTab* depo_tab() override { return depo; }
  std::optional<std::filesystem::path> current_path() const override { return current; }
  void clear_drawing() override {
    ++cleared;
    current.reset();
    // Only the buffer goes; layers, index and inserts keep their last values.
    if (driver) driver->buf = nullptr;
  }
  std::filesystem::path region_store_file() const override { return region_store; }

  bool shows_status(const char* text) const {
    // Searches the whole history for an exact text, not just the latest message.
    for (const auto& s : statuses)
      if (s.first == QString::fromUtf8(text)) return true;
    return false;
  }
};

// Host, driver and controller together, with the demo drawing "on screen" unless told otherwise.
struct FakeTour {
  TourSettings settings;
  DepoFixture depo_fixture;
  FakeHost host;
  FakeDriver driver;
  // Declared last and so destroyed first, while the host and driver it was built with still exist.
  std::unique_ptr<learning::LearningModeController> ctl;

  // `items`: the cards of the stock tab, which writes nothing while the tour runs.
  explicit FakeTour(const std::vector<stock::Record>& items = {}) {
    host.depo = &depo_fixture.make(items);
    // The hooks test `ctl` first because it stays null until later in this constructor; until then
    // they answer that no tour is active.
    host.depo->store().set_tour_hooks({[this] { return ctl && ctl->is_active(); },
                                       [this] { return ctl && ctl->sql_blocked(); }});
    host.driver = &driver;
    host.region_store = settings.dir() / ".regions.json";
    // Segment 0 is on neither cable layer, 1 and 2 form the KABLO_2.5 bucket, and 3 and 4 are the
    // single lines, one of them in lower case.
    driver.set_segments({"DUVAR", "KABLO_2.5", "KABLO_2.5", "kablo_1.5", "KABLO_1.5"});
    host.current = learning::tutorial_dxf_path();
    ctl = std::make_unique<learning::LearningModeController>(host, driver);
    // A drawing served from a cache reports its load, and the deduction its end, from inside the
    // call that started them.
    driver.on_open = [this, scene = driver.buf] {
      // Ending a tour can clear the drawing, so path and buffer are restored before the event: a
      // load reported for another path does not end the open step. The buffer is the one captured
      // here, even if a test has since set other segments.
      host.current = learning::tutorial_dxf_path();
      driver.buf = scene;
      ctl->on_event("dxf_loaded");
    };
    driver.on_deduction = [this] { ctl->on_event("deduction_done"); };
  }

  // The "Hızlı Öğrenim" dialog answered with "start".
  void start() {
    ui::set_welcome_dialog_runner([](QDialog& d) {
      // Calls the dialog's start handler directly, so no modal loop runs. The cast requires that
      // the runner is given no other dialog type while it is installed.
      static_cast<ui::LearningWelcomeDialog&>(d)._on_start();
      return d.result();
    });
    ctl->start_manual();
  }
  // Presses Next and waits until the step it played has moved on (or failed, or timed out).
  bool next_and_advance(int timeout_ms = 3000) {
    // Taken before the press, because the comparison below needs the index the step started from.
    // A failed step keeps its index, so the wait then runs to its timeout and returns false.
    const int from = ctl->step_index();
    ctl->_on_next_clicked();
    return wait_until([&] { return !ctl->is_active() || ctl->step_index() != from; }, timeout_ms);
  }
  // Plays steps until `step_id` is the current one.
  bool go_to(std::string_view step_id) {
    // Steps only go forward: asking for one already passed plays the tour to its end and returns
    // false. The activity test comes first so that no index is read once the tour has ended.
    while (ctl->is_active() && learning::STEPS[static_cast<std::size_t>(ctl->step_index())].step_id != step_id)
      if (!next_and_advance()) return false;
    return ctl->is_active();
  }
  // Valid only after a tour has started once, since the overlay is null before that.
  ui::LearningTooltipWidget& tooltip() { return *ctl->overlay()->tooltip(); }
};

}  // namespace velkora::test
