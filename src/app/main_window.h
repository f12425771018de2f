#pragma once
// The program's one main window. It owns the long-lived objects (scene, geometry cache, load
// flow, scene install, view filter, layers dialog, drawing information, the takeoff tools' window
// side) and the widgets, wires every control to its handler, and keeps nothing of the concerns'
// logic itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "app/drawing/scene_state.h"
#include "app/shell/window_frame.h"
#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/ui/admin_panel.h"
#include "cad_engine/ui/stock/stock_tab.h"

class QComboBox;

namespace velkora {
class BootstrapGLView;
}

namespace velkora::ui {
class Prompts;
}

namespace velkora::takeoff {
struct InsertPickRef;
struct SymbolSceneView;
}

namespace velkora::app {

using ui::Prompts;
class BatchExcelFlow;
class CableTools;
class DeductionHandoff;
class DrawingInfo;
class GroupMatchCombos;
class GroupOverlayFeed;
class GroupSummary;
class LayerFilter;
class LayersDialog;
class LearningHook;
class LoadFlow;
class LooseLineGroupTools;
class MetrajCalculation;
class ProjectGlue;
class ProjectRestore;
class RecentProjectsMenu;
class RegionTools;
class ReportGlue;
class SceneInstall;
class SelectionGroups;
class SelectionRows;
class SymbolTools;
class ToolModes;
class WindowPalette;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `prompts` null: the real message boxes and file dialog.
  explicit MainWindow(std::shared_ptr<Prompts> prompts = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Everything the window built, for the concerns and for tests.
  FrameWidgets& widgets() { return w_; }
  SceneState& scene() { return scene_; }
  DxfGeometryCache& _geom_cache() { return geom_cache_; }
  BootstrapGLView* _gl() const { return gl_; }
  Prompts& prompts() { return *prompts_; }
  LoadFlow& load_flow() { return *load_flow_; }
  SceneInstall& scene_install() { return *scene_install_; }
  // Drawing road -> takeoff: what the install and the load flow ask of the takeoff tools
  // After a new scene went in: the cable line undo stack pruned to it, the group rows rebuilt,
  // the totals refreshed and the region combo rebuilt, in this order.
  void _after_scene_installed();
  // Reads the regions kept for the drawing at `path` into the scene.
  void _load_regions_for_path(const QString& path);
  // The symbol tools' view of the scene as it stands (the maps where they are now).
  takeoff::SymbolSceneView _symbol_scene_view();
  LayerFilter& layer_filter() { return *layer_filter_; }
  LayersDialog& layers_dialog() { return *layers_dialog_; }
  DrawingInfo& drawing_info() { return *drawing_info_; }
  BatchExcelFlow& batch_excel() { return *batch_excel_; }
  // The takeoff tools' window side.
  ToolModes& tool_modes() { return *tool_modes_; }
  SymbolTools& symbol_tools() { return *symbol_tools_; }
  CableTools& cable_tools() { return *cable_tools_; }
  LooseLineGroupTools& loose_line_tools() { return *loose_line_tools_; }
  RegionTools& region_tools() { return *region_tools_; }
  SelectionGroups& selection_groups() { return *selection_groups_; }
  SelectionRows& selection_rows() { return *selection_rows_; }
  GroupSummary& group_summary() { return *group_summary_; }
  GroupOverlayFeed& overlay_feed() { return *overlay_feed_; }
  MetrajCalculation& metraj() { return *metraj_; }
  // Takeoff -> other concerns, and the other concerns' way into the takeoff tools.
  // The layer filter: the view's lines for the active region (camera kept or framed anew), and the
  // status line after a filter or mode change.
  void _apply_layer_filter(bool preserve_camera);
  void _refresh_status_after_filter();
  // The region combo refilled, and a row of it chosen as through the combo.
  void _rebuild_region_combo();
  void _on_active_region_changed(int row);
  // The stock-link combos of the selection rows: renewed where `stale` picks them, and visited
  // with the group name each was built for.
  void _renew_row_match_combos(const std::function<bool(const QComboBox*)>& stale);
  void _for_each_row_match_combo(const std::function<void(QComboBox*, const std::string&)>& fn) const;
  // Stock links of the rows, the symbol palette, and the hand-off of the totals to the stock.
  GroupMatchCombos& group_match_combos() { return *group_match_combos_; }
  WindowPalette& palette() { return *palette_; }
  DeductionHandoff& deduction_handoff() { return *deduction_handoff_; }
  // The takeoff reports: export payload, report and analytics dialogs, direct exports.
  ReportGlue& report_glue() { return *report_glue_; }
  // Project packages: save and open, the restore after the package's load, recent projects.
  ProjectGlue& project_glue() { return *project_glue_; }
  ProjectRestore& project_restore() { return *project_restore_; }
  RecentProjectsMenu& recent_projects_menu() { return *recent_projects_menu_; }
  // The package saved or opened last (`_current_project_path`); none before the first.
  std::optional<QString> current_project_path() const;

  // What the tour, the reports and the stock hand-off ask of the drawing and takeoff concerns.
  // The drawing on screen: its path (none before the first open or after the tour cleared it),
  // whether a load runs, an open from code (refused while a load runs), and a load without the
  // scene reset after a project state was parked for it.
  std::optional<QString> current_drawing_path() const;
  void set_current_drawing_path(std::optional<QString> path);
  bool is_loading() const;
  void open_drawing(const QString& path);
  void load_drawing_keeping_scene(const QString& path);
  void park_project_state(JsonPtr state);
  // Regions: their store file, saving the current drawing's regions, and the overlay (the combo:
  // `_rebuild_region_combo` above).
  std::filesystem::path region_store_path() const;
  void save_regions_for_current();
  void refresh_region_overlay();
  // Groups: the overlay's group markers and the rows of the side panel.
  void refresh_overlay_groups();
  void rebuild_selection_rows();
  // Symbols: the references in a rectangle, and one symbol group matched like the templates.
  std::vector<takeoff::InsertPickRef> collect_inserts_in_rect(const Rect& rect) const;
  bool commit_for_template_group(const std::string& block_name,
                                 const std::vector<takeoff::InsertPickRef>& template_refs);
  // Cables: a bucket as a cable group, one line added to the active bundle, the last line taken
  // back.
  bool commit_cable_group(const takeoff::CableKey& key, std::span<const std::int64_t> indices);
  bool commit_single_cable_segment(std::int64_t index);
  bool undo_last_cable_line_pick();
  // The calculation over the groups and regions.
  bool run_metraj_calculation();

  // The tour controller, or null when it could not be created.
  LearningHook* _learning() const { return learning_.get(); }
  void set_learning(std::unique_ptr<LearningHook> hook);
  // The open button asks the tour whether to take over the open only while this is set.
  bool _learning_intercept_open = false;
  // Forwards an event name to the tour while one runs; a no-op otherwise.
  void _learning_notify(const std::string& event);

  // The scene reset before a drawing is opened: scene fields, takeoff state, tool buttons, view
  // pick data and overlay. The general multipliers and the load fields stay.
  void _clear_scene_geometry_state();
  // Empties the view's line and fill buffers; failures are ignored.
  void _clear_render_buffers();
  // Frames the whole drawing.
  void _zoom_extents();
  // Last-pick and cable labels of the right panel back to their empty texts.
  void _reset_metraj_pick_labels();
  // Scene reset plus empty drawing information in the summary box.
  void _reset_panel_placeholders();

  // Warm-up 800 ms after start; the reader and worker are linked in, so nothing needs loading.
  void _preload_dxf_modules() {}

  // The appearance record last applied, and the appearance panel (null until first opened).
  const ui::AdminSettings& _admin_settings() const { return admin_settings_; }
  ui::AdminPanelDialog* _admin_dialog() const { return admin_dialog_; }
  // Keeps the record and applies it to the window at once; also the panel's change callback.
  void apply_admin_settings(const ui::AdminSettings& s);
  // Creates the appearance panel once, from the record last applied, then brings it up.
  void _open_admin_panel();

  // Shows a status text (0: until replaced).
  void show_status(const QString& text, int timeout_ms = 0);

 protected:
  // Escape and Ctrl+Z for the tool modes; every other key as the base class handles it.
  void keyPressEvent(QKeyEvent* event) override;
  // Drags on the view in region and box mode, and Ctrl+Z in the side panel's text fields.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void wire();
  void _on_main_tab_changed(int index);
  void _on_learning_btn_clicked();
  // Opens the user guide (modal).
  void show_user_guide();

  FrameWidgets w_;
  SceneState scene_;
  DxfGeometryCache geom_cache_{16};
  std::shared_ptr<Prompts> prompts_;
  BootstrapGLView* gl_ = nullptr;
  std::unique_ptr<LoadFlow> load_flow_;
  std::unique_ptr<SceneInstall> scene_install_;
  std::unique_ptr<LayerFilter> layer_filter_;
  std::unique_ptr<LayersDialog> layers_dialog_;
  std::unique_ptr<DrawingInfo> drawing_info_;
  std::unique_ptr<BatchExcelFlow> batch_excel_;
  std::unique_ptr<ToolModes> tool_modes_;
  std::unique_ptr<SymbolTools> symbol_tools_;
  std::unique_ptr<CableTools> cable_tools_;
  std::unique_ptr<LooseLineGroupTools> loose_line_tools_;
  std::unique_ptr<RegionTools> region_tools_;
  std::unique_ptr<SelectionGroups> selection_groups_;
  std::unique_ptr<SelectionRows> selection_rows_;
  std::unique_ptr<GroupSummary> group_summary_;
  std::unique_ptr<GroupOverlayFeed> overlay_feed_;
  std::unique_ptr<MetrajCalculation> metraj_;
  std::unique_ptr<GroupMatchCombos> group_match_combos_;
  std::unique_ptr<WindowPalette> palette_;
  std::unique_ptr<DeductionHandoff> deduction_handoff_;
  std::unique_ptr<ReportGlue> report_glue_;
  std::unique_ptr<ProjectGlue> project_glue_;
  std::unique_ptr<ProjectRestore> project_restore_;
  std::unique_ptr<RecentProjectsMenu> recent_projects_menu_;
  std::unique_ptr<LearningHook> learning_;
  ui::AdminSettings admin_settings_;
  QPointer<ui::AdminPanelDialog> admin_dialog_;
};

}  // namespace velkora::app
