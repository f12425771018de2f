#include "app/main_window.h"

#include <cstdio>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "app/drawing/drawing_info.h"
#include "app/drawing/layer_filter.h"
#include "app/drawing/layers_dialog.h"
#include "app/drawing/load_flow.h"
#include "app/drawing/scene_install.h"
#include "app/learning/learning_hook.h"
#include "app/learning/learning_window.h"
#include "app/reports/batch_excel.h"
#include "app/reports/project_glue.h"
#include "app/reports/project_restore.h"
#include "app/reports/recent_projects_menu.h"
#include "app/reports/report_glue.h"
#include "app/shell/appearance.h"
#include "app/shell/assets.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/shell/legal_terms.h"
#include "app/shell/prompts.h"
#include "app/shell/theme_style.h"
#include "app/shell/user_guide.h"
#include "app/stock/deduction_handoff.h"
#include "app/stock/group_match_combos.h"
#include "app/stock/stock_link_source.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/group_overlay_feed.h"
#include "app/takeoff/group_summary.h"
#include "app/takeoff/loose_line_tools.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/selection_rows.h"
#include "app/takeoff/symbol_tools.h"
#include "app/takeoff/tool_modes.h"
#include "app/takeoff/window_palette.h"
#include "cad_engine/ui/stock/stock_io_tab.h"
#include "cad_engine/ui/wheel_guard.h"
#include "cad_engine/view/gl_view.h"
#include "platform/log_ignored.h"

namespace velkora::app {

MainWindow::MainWindow(std::shared_ptr<Prompts> prompts, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts ? std::move(prompts) : std::make_shared<QtPrompts>()) {
  // 1. Window properties.
  setWindowTitle(QStringLiteral("Velkora"));
  setWindowIcon(_velkora_icon());
  setMinimumSize(1024, 640);
  resize(1120, 700);
  setStyleSheet(app_stylesheet());

  // 2. The concerns the window owns (the state fields are initialised where they are declared).
  load_flow_ = std::make_unique<LoadFlow>(*this);
  scene_install_ = std::make_unique<SceneInstall>(*this);
  layer_filter_ = std::make_unique<LayerFilter>(*this);
  layers_dialog_ = std::make_unique<LayersDialog>(*this);
  drawing_info_ = std::make_unique<DrawingInfo>(*this);
  batch_excel_ = std::make_unique<BatchExcelFlow>(
      this, *prompts_, [this](const QString& text, int timeout_ms) { show_status(text, timeout_ms); });
  symbol_tools_ = std::make_unique<SymbolTools>(*this);
  loose_line_tools_ = std::make_unique<LooseLineGroupTools>(*this);
  symbol_tools_->set_loose_line_tools(loose_line_tools_.get());
  region_tools_ = std::make_unique<RegionTools>(*this);
  selection_groups_ = std::make_unique<SelectionGroups>(*this);
  // Every change of the group list runs the one refresh of rows, overlay and totals.
  scene_._selection_groups.changed.subscribe(
      [this](const GroupListChange& change) { selection_groups_->_on_groups_changed(change); });
  selection_rows_ = std::make_unique<SelectionRows>(*this);
  group_summary_ = std::make_unique<GroupSummary>(*this);
  overlay_feed_ = std::make_unique<GroupOverlayFeed>(*this);
  metraj_ = std::make_unique<MetrajCalculation>(*this);
  group_match_combos_ = std::make_unique<GroupMatchCombos>(*this);
  palette_ = std::make_unique<WindowPalette>(scene_);
  deduction_handoff_ = std::make_unique<DeductionHandoff>(*this);
  report_glue_ = std::make_unique<ReportGlue>(*this, prompts_);
  project_glue_ = std::make_unique<ProjectGlue>(*this);
  project_restore_ = std::make_unique<ProjectRestore>(*this);
  recent_projects_menu_ = std::make_unique<RecentProjectsMenu>(*this);

  // 3-8. Tabs and the takeoff tab's columns with the canvas.
  build_tabs_and_columns(this, w_);
  gl_ = w_._canvas_host->_gl;
  // The tool modes and the cable tools drive the canvas, so they follow it; what they ask of the
  // other tools and of each other goes through the window.
  const auto status = [this](const QString& text, int timeout_ms) { show_status(text, timeout_ms); };
  tool_modes_ = std::make_unique<ToolModes>(
      w_, scene_, *gl_, *w_._canvas_host->overlay, status, *this,
      ToolModeHooks{[this] { region_tools_->_refresh_region_overlay(); },
                    [this](const Rect& r) { region_tools_->_on_region_drag_finished(r); },
                    [this](const Rect& r) { symbol_tools_->_on_box_picked(r); },
                    [this] { cable_tools_->leave_single_line_panel(); },
                    [this] { return cable_tools_->_undo_last_cable_line_pick(); }});
  cable_tools_ = std::make_unique<CableTools>(
      w_, scene_, *gl_, *prompts_, this, status,
      CableToolHooks{[this](std::string_view keep) { tool_modes_->_disable_other_tool_modes(keep); },
                     [this] { layer_filter_->_refresh_status_after_filter(); },
                     [this] { group_summary_->_refresh_total_summary(); },
                     [this](const std::string& event) { _learning_notify(event); }});
  // The recent-projects menu, filled right after the frame built the project block; the menu
  // simply stays empty when that fails.
  try {
    recent_projects_menu_->_refresh_recent_menu();
  } catch (const std::exception& error) {
    platform::log_ignored("main window: fill the recent projects menu", error);
  }
  w_._stock_mov_tab->set_prompts(prompts_);
  if (w_._depo_io_tab) w_._depo_io_tab->set_prompts(prompts_);

  // 10-11. Status bar, hidden menu bar, window actions.
  build_status_bar(this, w_);
  build_window_actions(this, w_);

  // 7, 9. Signals, after every control has its initial state.
  wire();

  // The stock tab writes nothing to its store while a tour runs; it asks the window's tour.
  w_._depo_tab->store().set_tour_hooks({[this] { return learning_ && learning_->is_active(); },
                                        [this] { return learning_ && learning_->sql_blocked(); }});
  // Its message boxes go through the window's dialogs (scripted in tests).
  w_._depo_tab->set_prompts(prompts_);
  w_._depo_tab->set_tour_event([this](const std::string& e) { _learning_notify(e); });

  // 12. Summary and pick labels to their empty state.
  _reset_panel_placeholders();

  // 13. Appearance: the stored record when one is stored (the panel's save promises it for the
  // next start), else the defaults.
  try {
    apply_admin_settings(ui::load_admin_settings());
  } catch (const std::exception& error) {
    platform::log_ignored("main window: apply the stored appearance", error);
  }

  // 14. Warm-up once the event loop runs.
  QTimer::singleShot(800, this, [this] { _preload_dxf_modules(); });

  // 15. The guided tour, last: it reaches every concern built above. Without it the window runs
  // on, only without a tour.
  _learning_intercept_open = false;
  try {
    learning_ = std::make_unique<WindowTour>(*this);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "[learning] modül yüklenemedi: %s\n", e.what());
    std::fflush(stdout);
    learning_.reset();
  }
}

MainWindow::~MainWindow() {
  // A running load thread must end before its QThread object dies with the window: its worker
  // is asked to stop first, so that the wait is short.
  if (load_flow_) load_flow_->shutdown();
  // The widgets die after the concerns they call into (QWidget deletes its children last); a
  // signal sent while they go, such as the tab widget's current-changed, must reach nothing.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void MainWindow::wire() {
  FrameWidgets& w = w_;
  connect(w._btn_open, &QPushButton::clicked, this, [this] {
    if (_learning_intercept_open && learning_ && learning_->should_intercept_open_dxf()) return;
    load_flow_->_open_dxf();
  });
  connect(w._btn_fit, &QPushButton::clicked, this, [this] { _zoom_extents(); });
  connect(w._btn_layers, &QPushButton::clicked, this,
          [this] { layers_dialog_->_open_layers_dialog(); });
  connect(w.layout_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int i) { load_flow_->_on_layout_changed(i); });
  connect(w.cb_detailed_text, &QCheckBox::toggled, this,
          [this](bool on) { load_flow_->_on_detailed_text_toggled(on); });
  connect(w.block_counts_action, &QAction::triggered, this,
          [this] { drawing_info_->_open_block_counts_dialog(); });
  connect(w._main_tabs, &QTabWidget::currentChanged, this, [this](int i) { _on_main_tab_changed(i); });
  connect(w._learning_btn, &QPushButton::clicked, this, [this] { _on_learning_btn_clicked(); });
  connect(w._help_btn, &QPushButton::clicked, this, [this] { show_user_guide(); });
  connect(w._terms_btn, &QPushButton::clicked, this, [this] { show_terms_of_use(this); });
  // The appearance panel has no button of its own: Ctrl+Shift+A opens it from any tab.
  auto* admin_action = new QAction(this);
  admin_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
  addAction(admin_action);
  connect(admin_action, &QAction::triggered, this, [this] { _open_admin_panel(); });
  connect(w.batch_excel_action, &QAction::triggered, this, [this] { batch_excel_->_on_batch_excel_clicked(); });

  // Tool modes and the canvas.
  connect(w._btn_define_region, &QPushButton::toggled, this,
          [this](bool on) { tool_modes_->_on_region_define_toggled(on); });
  connect(w._cmb_regions, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int row) { region_tools_->_on_active_region_changed(row); });
  connect(w.magic_btn, &QPushButton::toggled, this, [this](bool on) { tool_modes_->_on_magic_mode_toggled(on); });
  connect(w.box_pick_btn, &QPushButton::toggled, this, [this](bool on) { tool_modes_->_on_box_mode_toggled(on); });
  connect(w.cable_btn, &QPushButton::toggled, this, [this](bool on) { cable_tools_->_on_cable_mode_toggled(on); });
  connect(w.cable_line_btn, &QPushButton::toggled, this,
          [this](bool on) { cable_tools_->_on_cable_line_mode_toggled(on); });
  connect(w.cable_unit_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { cable_tools_->_on_cable_units_changed(); });
  // 9. The view's picks, and its events through the window first (drags in region and box mode).
  connect(gl_, &BootstrapGLView::symbol_picked, this,
          [this](const QString& token) { symbol_tools_->_on_symbol_picked(token); });
  connect(gl_, &BootstrapGLView::segment_picked, this,
          [this](int index) { cable_tools_->_on_cable_segment_picked(index); });
  gl_->installEventFilter(this);
  tool_modes_->watch_line_edit(w._cable_bundle_name_edit);
  // The side panels scroll under the wheel; their fields change only with the focus.
  ui::guard_wheel_under(w._left_panel);
  ui::guard_wheel_under(w._right_panel);

  // Stock links of the rows, reloaded after every save of the stock; the symbol palette behind
  // the colour changes and the symbol commits; the totals' hand-off to the stock.
  group_match_combos_->set_source(stock_links_of(w._depo_tab));
  selection_rows_->set_match_combo_factory([this](const std::string& name, QWidget* parent) {
    return group_match_combos_->_build_group_match_combo(name, parent);
  });
  if (w._depo_tab)
    connect(w._depo_tab, &ui::DepoTab::stock_changed, this,
            [this] { group_match_combos_->_refresh_group_match_combos(); });
  selection_groups_->record_palette_colour = [this](const SelectionGroup& g) { palette_->_palette_record_group(g); };
  symbol_tools_->set_palette_lookup(palette_.get());
  connect(w._btn_metraj_depodan_dus, &QPushButton::clicked, this,
          [this] { deduction_handoff_->_on_metraj_depodan_dus_clicked(); });
  connect(w._btn_metraj_report, &QPushButton::clicked, this,
          [this] { report_glue_->_on_metraj_report_clicked(); });
  connect(w._btn_metraj_analytics, &QPushButton::clicked, this,
          [this] { report_glue_->_on_metraj_pro_analysis_clicked(); });
  connect(w.export_json_action, &QAction::triggered, this, [this] { report_glue_->_on_export_json_clicked(); });
  connect(w.export_pdf_action, &QAction::triggered, this, [this] { report_glue_->_on_export_pdf_clicked(); });
  connect(w.export_excel_action, &QAction::triggered, this, [this] { report_glue_->_on_export_excel_clicked(); });
  // Project packages; a package's state is applied once its drawing's load has completed.
  connect(w._btn_project_save, &QPushButton::clicked, this, [this] { project_glue_->_on_project_save_clicked(); });
  connect(w._btn_project_open, &QPushButton::clicked, this, [this] { project_glue_->_on_project_open_clicked(); });
  load_flow_->set_state_restore(
      [this](const nlohmann::ordered_json& state) { project_restore_->_restore_project_state_after_load(state); });
  // The deduction's project name is the package saved or opened last.
  deduction_handoff_->set_current_project_path([this] { return current_project_path(); });
  connect(w._btn_metraj_hesapla, &QPushButton::clicked, this, [this] { metraj_->_on_metraj_hesapla_clicked(); });
  // A restored project's results show in the report panel.
  project_restore_->rebuild_metraj_report = [this] { metraj_->_rebuild_metraj_report(); };
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (tool_modes_->keyPressEvent(event)) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == gl_) return tool_modes_->filter_view_event(event);
  if (event->type() == QEvent::KeyPress) {
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
      return tool_modes_->filter_line_edit_key(edit, static_cast<QKeyEvent*>(event));
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Takeoff -> other concerns, and the other concerns' way into the takeoff tools.
void MainWindow::_apply_layer_filter(bool preserve_camera) { layer_filter_->_apply_layer_filter(preserve_camera); }

void MainWindow::_refresh_status_after_filter() { layer_filter_->_refresh_status_after_filter(); }


void MainWindow::_rebuild_region_combo() { region_tools_->_rebuild_region_combo(); }

void MainWindow::_on_active_region_changed(int row) { region_tools_->_on_active_region_changed(row); }

void MainWindow::_renew_row_match_combos(const std::function<bool(const QComboBox*)>& stale) {
  selection_rows_->renew_match_combos(stale);
}

void MainWindow::_for_each_row_match_combo(const std::function<void(QComboBox*, const std::string&)>& fn) const {
  selection_rows_->for_each_match_combo(fn);
}

std::optional<QString> MainWindow::current_project_path() const { return project_glue_->_current_project_path; }

// What the tour, the reports and the stock hand-off ask of the drawing and takeoff concerns.
std::optional<QString> MainWindow::current_drawing_path() const { return load_flow_->_current_path; }
void MainWindow::set_current_drawing_path(std::optional<QString> path) { load_flow_->_current_path = std::move(path); }
bool MainWindow::is_loading() const { return load_flow_->is_loading(); }
void MainWindow::open_drawing(const QString& path) { load_flow_->_open_dxf_path(path); }
void MainWindow::load_drawing_keeping_scene(const QString& path) { load_flow_->_load_dxf_with_mode(path); }
void MainWindow::park_project_state(JsonPtr state) { load_flow_->_pending_state_restore = std::move(state); }
std::filesystem::path MainWindow::region_store_path() const { return region_tools_->_region_store_path(); }
void MainWindow::save_regions_for_current() { region_tools_->_save_regions_for_current(); }
void MainWindow::refresh_region_overlay() { region_tools_->_refresh_region_overlay(); }
void MainWindow::refresh_overlay_groups() { overlay_feed_->_refresh_overlay_groups(); }
void MainWindow::rebuild_selection_rows() { selection_rows_->_rebuild_selection_rows(); }
std::vector<takeoff::InsertPickRef> MainWindow::collect_inserts_in_rect(const Rect& rect) const {
  return symbol_tools_->_collect_inserts_in_rect(rect);
}
bool MainWindow::commit_for_template_group(const std::string& block_name,
                                           const std::vector<takeoff::InsertPickRef>& template_refs) {
  return symbol_tools_->_commit_for_template_group(block_name, template_refs);
}
bool MainWindow::commit_cable_group(const takeoff::CableKey& key, std::span<const std::int64_t> indices) {
  return cable_tools_->_commit_cable_group(key, indices);
}
bool MainWindow::commit_single_cable_segment(std::int64_t index) {
  return cable_tools_->_commit_single_cable_segment(index);
}
bool MainWindow::undo_last_cable_line_pick() { return cable_tools_->_undo_last_cable_line_pick(); }
bool MainWindow::run_metraj_calculation() { return metraj_->_run_metraj_calculation(); }

void MainWindow::set_learning(std::unique_ptr<LearningHook> hook) { learning_ = std::move(hook); }

void MainWindow::_learning_notify(const std::string& event) {
  if (learning_ && learning_->is_active()) learning_->on_event(event);
}

void MainWindow::_on_main_tab_changed(int index) {
  const QString title = w_._main_tabs->tabText(index);
  if (title.contains(QStringLiteral("Depo"))) {
    _learning_notify("tab_depo");
  } else if (title.contains(QStringLiteral("Metraj")) || title.contains(QStringLiteral("DXF"))) {
    _learning_notify("tab_metraj");
  }
}

void MainWindow::_on_learning_btn_clicked() {
  if (learning_) learning_->start_manual();
}

void MainWindow::show_user_guide() { app::show_user_guide(this); }

void MainWindow::apply_admin_settings(const ui::AdminSettings& s) {
  admin_settings_ = s;
  app::apply_admin_settings(this, w_, s);
}

void MainWindow::_open_admin_panel() {
  if (!admin_dialog_) {
    admin_dialog_ = new ui::AdminPanelDialog(
        this, admin_settings_, [this](const ui::AdminSettings& s) { apply_admin_settings(s); });
  }
  admin_dialog_->show();
  admin_dialog_->raise();
  admin_dialog_->activateWindow();
}

void MainWindow::show_status(const QString& text, int timeout_ms) {
  statusBar()->showMessage(text, timeout_ms);
}

// Drawing road -> takeoff: what the install and the load flow ask of the takeoff tools
void MainWindow::_after_scene_installed() {
  cable_tools_->_prune_cable_line_undo_stack();
  selection_rows_->_rebuild_selection_rows();
  group_summary_->_refresh_total_summary();
  region_tools_->_rebuild_region_combo();
}

void MainWindow::_load_regions_for_path(const QString& path) { region_tools_->_load_regions_for_path(path); }

takeoff::SymbolSceneView MainWindow::_symbol_scene_view() { return symbol_scene_view(scene_); }

void MainWindow::_reset_metraj_pick_labels() {
  w_.symbol_block_label->setText(QStringLiteral("Blok (bilgi): —"));
  w_.symbol_count_label->setText(QString());
  w_.cable_color_label->setText(QStringLiteral("Renk (RGB): —"));
  w_.cable_length_label->setText(QStringLiteral("Kablo: —"));
}

void MainWindow::_clear_scene_geometry_state() {
  FrameWidgets& w = w_;
  // 1. Scene fields and the takeoff state.
  clear_scene_fields(scene_);
  // 2. Buttons that need a drawing; the report block.
  w._btn_layers->setEnabled(false);
  w._btn_metraj_hesapla->setEnabled(false);
  w._metraj_report_group->hide();
  // 3. Region tools, without running their handlers.
  {
    QSignalBlocker block(w._btn_define_region);
    w._btn_define_region->setChecked(false);
    w._btn_define_region->setEnabled(false);
  }
  w._cmb_regions->setEnabled(false);
  region_tools_->_rebuild_region_combo();
  // 4. Mode buttons and the single-line cable state.
  for (QPushButton* b : {w.magic_btn, w.box_pick_btn, w.cable_btn, w.cable_line_btn}) {
    QSignalBlocker block(b);
    b->setChecked(false);
    b->setEnabled(false);
  }
  cable_tools_->_cable_line_undo_stack.clear();
  w._cable_bundle_name_edit->setText(QStringLiteral("Kablo"));
  w._cable_bundle_name_edit->hide();
  w._cable_bundle_name_lbl->hide();
  // 5. The view's pick data.
  gl_->set_insert_refs_norm(nullptr);
  gl_->set_pick_context(nullptr);
  gl_->set_magic_pick_enabled(false);
  // No mode survives the opening of another drawing: nor does the cable picking of a mode that
  // was on, or its cursor.
  gl_->set_cable_pick_enabled(false);
  gl_->unsetCursor();
  // 6. Overlay, rows, totals and labels.
  w._canvas_host->overlay->clear();
  region_tools_->_refresh_region_overlay();
  selection_rows_->_rebuild_selection_rows();
  group_summary_->_refresh_total_summary();
  _reset_metraj_pick_labels();
}

void MainWindow::_clear_render_buffers() {
  try {
    gl_->set_line_buffer({});
  } catch (const std::exception& error) {
    platform::log_ignored("main window: clear the view's lines", error);
  }
  try {
    gl_->set_fill_buffer({});
  } catch (const std::exception& error) {
    platform::log_ignored("main window: clear the view's fills", error);
  }
}

void MainWindow::_zoom_extents() { gl_->reset_camera_view(); }

void MainWindow::_reset_panel_placeholders() {
  _clear_scene_geometry_state();
  w_._file_label->setText(QStringLiteral("Dosya: —"));
  w_._entity_label->setText(QStringLiteral("0 öğe"));
  w_._type_label->setText(QStringLiteral("Tip: —"));
  w_._units_label->setText(QStringLiteral("Çizim birimi: —"));
  w_._meta_label->clear();
  w_._meta_label->hide();
  w_._skip_label->clear();
  w_._skip_label->hide();
  group_summary_->_refresh_region_status();
}

}  // namespace velkora::app
