/*
 * Connects the guided tour to the main window. WindowTour forwards the window's hook calls to the
 * tour's controller, and the controller works back on the window through WindowTourAccess, which
 * serves as both its host and its driver. The access object keeps no state beyond a reference to
 * the window, so each answer reflects the scene and widgets at the moment of the call. Most driver
 * operations do one step only; the caller has to chain them, for example append a region, save it,
 * rebuild the combo and refresh the overlay.
 */
#include "app/learning/learning_window.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "cad_engine/takeoff/template_matching.h"
#include "cad_engine/ui/learning_mode/tour_controller.h"
#include "cad_engine/ui/learning_mode/tour_host.h"

namespace velkora::app {

using learning::TourRect;
using learning::TourWidget;

// The window's widgets, scene and concerns as the tour's host and driver: every operation a step
// plays is the window's own, as the user's click would run it.
class WindowTourAccess final : public learning::TourHost, public learning::TourDriver {
 public:
  // Keeps a reference, so the window must outlive this object; it does, as the window owns the
  // tour.
  explicit WindowTourAccess(MainWindow& w)
      : w_(w) {}

  // ---- host ----
  QWidget* window() override { return &w_; }

  QWidget* widget(TourWidget which) override {
    FrameWidgets& ui = w_.widgets();
    switch (which) {
      case TourWidget::canvas_host: return ui._canvas_host;
      case TourWidget::gl_view: return w_._gl();
      case TourWidget::btn_open: return ui._btn_open;
      case TourWidget::btn_define_region: return ui._btn_define_region;
      case TourWidget::magic_btn: return ui.magic_btn;
      case TourWidget::selection_rows_host: return ui._selection_rows_host;
      case TourWidget::cable_unit_combo: return ui.cable_unit_combo;
      case TourWidget::cable_btn: return ui.cable_btn;
      case TourWidget::cable_line_btn: return ui.cable_line_btn;
      case TourWidget::btn_metraj_hesapla: return ui._btn_metraj_hesapla;
      case TourWidget::btn_metraj_depodan_dus: return ui._btn_metraj_depodan_dus;
    }
    // Reached only by a value outside the cases above. There is no default label, which lets
    // compilers warn when a new enumerator is not handled.
    return nullptr;
  }

  void show_status(const QString& text, int timeout_ms) override { w_.show_status(text, timeout_ms); }
  ui::Prompts& prompts() override { return w_.prompts(); }
  void set_learning_intercept_open(bool on) override { w_._learning_intercept_open = on; }
  ui::DepoTab* depo_tab() override { return w_.widgets()._depo_tab; }

  std::optional<std::filesystem::path> current_path() const override {
    const std::optional<QString> p = w_.current_drawing_path();
    // An empty path is treated like none, so the caller has a single "no drawing" case to check.
    if (!p || p->isEmpty()) return std::nullopt;
    return std::filesystem::path(p->toStdString());
  }

  void clear_drawing() override {
    // The scene reset with the summary labels back to their empty texts, so that nothing of the
    // demo drawing is left on screen.
    w_._reset_panel_placeholders();
    // The reset above clears the scene's fields and labels but leaves the view's line and fill
    // buffers, which would keep showing the old drawing. The path is separate state of the load
    // flow and is dropped last.
    w_._clear_render_buffers();
    w_.set_current_drawing_path(std::nullopt);
  }

  // The region tools' own store, so that the tour removes the demo drawing's entry from the file
  // its region step wrote.
  std::filesystem::path region_store_file() const override { return w_.region_store_path(); }

  // ---- driver: scene ----
  F64Array norm_buf_full() const override { return w_.scene()._norm_buf_full; }
  StringColumnPtr layer_per_segment() const override { return w_.scene()._layer_per_segment; }
  InsertRefList insert_refs() const override { return w_.scene()._insert_refs; }
  std::shared_ptr<const takeoff::CableIndex> cable_index() const override { return w_.scene()._cable_index; }
  bool load_running() const override { return w_.is_loading(); }

  // Goes straight to the load flow, past the open button's handler, so the tour's own open is not
  // caught by its intercept.
  void _open_dxf_path(const std::filesystem::path& path) override {
    w_.open_drawing(QString::fromStdString(path.string()));
  }
  void _zoom_extents() override { w_._zoom_extents(); }
  void show_takeoff_tab() override {
    FrameWidgets& ui = w_.widgets();
    // A real change of tab runs the window's tab handler just as a click does, and that can send
    // the tour a tab event.
    if (ui._main_tabs && ui.takeoff_tab) ui._main_tabs->setCurrentWidget(ui.takeoff_tab);
  }

  // ---- driver: regions ----
  void set_region_draft(const std::optional<TourRect>& rect) override {
    // Touches the overlay only; the scene's regions are unchanged, and an empty optional removes
    // the draft.
    w_.widgets()._canvas_host->overlay->set_region_draft(rect);
  }
  void append_active_region(const std::string& name, const TourRect& rect) override {
    SceneState& s = w_.scene();
    s._region_defs.push_back({name, rect});
    // The new region is always last: with two already there, the third gets index 2 and becomes
    // active. Nothing is saved or redrawn here.
    s._region_active_idx = static_cast<int>(s._region_defs.size()) - 1;
  }
  void _save_regions_for_current() override { w_.save_regions_for_current(); }
  void _rebuild_region_combo() override { w_._rebuild_region_combo(); }
  void _ensure_region_caches() override {
    SceneState& s = w_.scene();
    // With the key dropped, caches built for earlier regions cannot pass as current.
    s._region_filter_key.reset();
    // The app:: prefix is needed, since the plain name would find this member function and hide
    // the free one.
    app::_ensure_region_caches(s);
  }
  // The argument preserves the camera, so a step that filters does not move the user's view.
  void _apply_layer_filter() override { w_._apply_layer_filter(true); }
  void _refresh_overlay_groups() override { w_.refresh_overlay_groups(); }
  void _refresh_region_overlay() override { w_.refresh_region_overlay(); }

  // ---- driver: symbols and groups ----
  std::vector<InsertRef> _collect_inserts_in_rect(const TourRect& rect) override {
    // The tour and the takeoff code use separate types for a symbol insert; the fields are carried
    // over one by one in the order found.
    std::vector<InsertRef> out;
    for (const takeoff::InsertPickRef& r : w_.collect_inserts_in_rect(rect))
      out.push_back({r.handle, r.block_name, r.x, r.y});
    return out;
  }
  bool _commit_for_template_group(const std::string& block_name, const std::vector<InsertRef>& templates) override {
    std::vector<takeoff::InsertPickRef> refs;
    refs.reserve(templates.size());
    // The reverse conversion, with `block` going back into the block name's place.
    for (const InsertRef& r : templates) refs.push_back({r.handle, r.block, r.x, r.y});
    return w_.commit_for_template_group(block_name, refs);
  }
  std::optional<std::string> first_group_name() const override {
    const SelectionGroupList& groups = w_.scene()._selection_groups;
    if (groups.empty()) return std::nullopt;
    // First in list order; the name is copied out, so it stays valid when the groups change later.
    return groups.entries().front().group.name;
  }
  void _rebuild_selection_rows() override { w_.rebuild_selection_rows(); }

  // ---- driver: cables ----
  bool _commit_cable_group(const takeoff::CableKey& key, const std::vector<std::int64_t>& seg_idx) override {
    // The vector is passed on as a span, a view without a copy, so `seg_idx` has to stay alive
    // until the call returns.
    return w_.commit_cable_group(key, seg_idx);
  }
  bool _commit_single_cable_segment(std::int64_t gi) override {
    return w_.commit_single_cable_segment(gi);
  }
  bool _undo_last_cable_line_pick() override { return w_.undo_last_cable_line_pick(); }

  // ---- driver: calculation and deduction ----
  bool set_first_region_multipliers(int floor, int apartment) override {
    std::vector<takeoff::RegionDef>& regions = w_.scene()._region_defs;
    // Only the first region is changed, and with no regions nothing is written. The calculation is
    // not run again here.
    if (!regions.empty()) {
      regions.front().floor_multiplier = floor;
      regions.front().apartment_multiplier = apartment;
    }
    return true;
  }
  void set_general_multipliers(int floor, int apartment) override {
    // These belong to the scene as a whole, apart from the multipliers each region carries.
    w_.scene()._general_floor_mult = floor;
    w_.scene()._general_apartment_mult = apartment;
  }
  bool _run_metraj_calculation() override { return w_.run_metraj_calculation(); }
  bool has_calculated_results() const override {
    const JsonPtr& r = w_.scene()._calculated_results;
    // A JSON null, an empty object and an empty array all count as no results.
    return r && !r->is_null() && !r->empty();
  }
  bool has_calculated_totals() const override {
    const JsonPtr& r = w_.scene()._calculated_results;
    // Stricter than has_calculated_results: for {"totals": {}} that one answers true, as the
    // object has a key, while this one answers false because the totals are empty.
    if (!r || !r->is_object()) return false;
    const auto totals = r->find("totals");
    return totals != r->end() && !totals->is_null() && !totals->empty();
  }
  std::optional<int> run_dxf_deduction(const std::string& file_name, const std::string& project_name) override {
    ui::DepoTab* depo = w_.widgets()._depo_tab;
    const JsonPtr& r = w_.scene()._calculated_results;
    // An empty result means the deduction was not started, for want of a stock tab, results or
    // totals. Any number comes from the stock tab itself.
    if (!depo || !r || !r->is_object()) return std::nullopt;
    const auto totals = r->find("totals");
    if (totals == r->end()) return std::nullopt;
    // Unlike has_calculated_totals, this checks only that the key exists, so empty totals are
    // handed on as they are.
    return depo->run_dxf_deduction(*totals, file_name, project_name);
  }

 private:
  MainWindow& w_;
};

// The access object is passed twice, once for each interface. Members are initialised in
// declaration order, so access_ exists before the controller receives it.
WindowTour::WindowTour(MainWindow& w)
    : access_(std::make_unique<WindowTourAccess>(w)),
      controller_(std::make_unique<learning::LearningModeController>(*access_, *access_)) {}

// Defined in this file because the header only forward-declares both owned classes, and unique_ptr
// needs the full types to delete them.
WindowTour::~WindowTour() {
  // The controller calls into the access object: it goes first.
  controller_.reset();
}

// The forwards below use controller_ unchecked: the constructor either sets it or throws, and in
// that case the window runs on without a tour.
bool WindowTour::is_active() const { return controller_->is_active(); }
void WindowTour::on_event(const std::string& event) { controller_->on_event(event); }
void WindowTour::setup_after_show() { controller_->setup_after_show(); }
void WindowTour::start_manual() { controller_->start_manual(); }
bool WindowTour::sql_blocked() const { return controller_->sql_blocked(); }
bool WindowTour::should_intercept_open_dxf() const { return controller_->should_intercept_open_dxf(); }

// The cast gives null both for a missing hook and for a hook of another class, so callers need one
// check.
WindowTour* window_tour(MainWindow& w) { return dynamic_cast<WindowTour*>(w._learning()); }

}  // namespace velkora::app
