#pragma once
// What the guided tour needs of the main window, in two narrow interfaces: the host (the window
// itself, the widgets the tour points at, the status bar, the stock tab and the drawing on
// screen) and the driver (the takeoff operations the tour's steps play, one method for each,
// named after the window's own operation). The window implements both; tests use fakes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/cable_index.h"

class QWidget;

namespace velkora::ui {
class DepoTab;
class Prompts;
}  // namespace velkora::ui

namespace velkora::learning {

// x1, y1, x2, y2 in normalized drawing coordinates (world coordinates minus the load origin).
using TourRect = std::array<double, 4>;

// The widgets of the main window that the tour rings or drives.
enum class TourWidget {
  canvas_host,
  gl_view,
  btn_open,
  btn_define_region,
  magic_btn,
  selection_rows_host,
  cable_unit_combo,
  cable_btn,
  cable_line_btn,
  btn_metraj_hesapla,
  btn_metraj_depodan_dus,
};

class TourHost {
 public:
  virtual ~TourHost() = default;

  // The main window: parent of the tour's overlay; the welcome waits until it is visible.
  virtual QWidget* window() = 0;
  // One of the window's widgets, or null when the window has none.
  virtual QWidget* widget(TourWidget which) = 0;
  // A temporary status-bar text.
  virtual void show_status(const QString& text, int timeout_ms) = 0;
  // The window's dialogs (scripted in tests).
  virtual ui::Prompts& prompts() = 0;
  // The window's `_learning_intercept_open`.
  virtual void set_learning_intercept_open(bool on) = 0;

  // The stock tab, or null when the window has none.
  virtual ui::DepoTab* depo_tab() = 0;

  // `_current_path`: the drawing on screen or being loaded, or none.
  virtual std::optional<std::filesystem::path> current_path() const = 0;
  // Takes the drawing off the screen: the scene reset, the view's buffers emptied, no current
  // path.
  virtual void clear_drawing() = 0;
  // The region store file, where each drawing's regions are kept under its resolved path.
  virtual std::filesystem::path region_store_file() const = 0;
};

// The window's takeoff operations as the steps call them. Every operation reports its refusals to
// the user as it does for the user's own clicks (status texts, message boxes); an operation that
// throws fails the step that called it.
class TourDriver {
 public:
  virtual ~TourDriver() = default;

  // The installed scene (null without a drawing) and the load state.
  virtual F64Array norm_buf_full() const = 0;
  virtual StringColumnPtr layer_per_segment() const = 0;
  virtual InsertRefList insert_refs() const = 0;
  virtual std::shared_ptr<const takeoff::CableIndex> cable_index() const = 0;
  virtual bool load_running() const = 0;

  // The open button's road without its file dialog; refused with a status text while a load runs.
  virtual void _open_dxf_path(const std::filesystem::path& path) = 0;
  // Fits the drawing in the view.
  virtual void _zoom_extents() = 0;
  // Brings the takeoff tab to the front, where every step plays.
  virtual void show_takeoff_tab() = 0;

  // Regions: the canvas overlay's drag draft (none to clear it); a new region appended to
  // `_region_defs` and made active; the region store entry of the drawing on screen (throws
  // when it cannot be written); the region combo; the active region's caches rebuilt; the view
  // filter; the group and region overlays.
  virtual void set_region_draft(const std::optional<TourRect>& rect) = 0;
  virtual void append_active_region(const std::string& name, const TourRect& rect) = 0;
  virtual void _save_regions_for_current() = 0;
  virtual void _rebuild_region_combo() = 0;
  virtual void _ensure_region_caches() = 0;
  virtual void _apply_layer_filter() = 0;
  virtual void _refresh_overlay_groups() = 0;
  virtual void _refresh_region_overlay() = 0;

  // Symbols: the references whose symbol centre lies in the rectangle; one symbol group of the
  // references matched to the templates (false when nothing matched or it is a group already).
  virtual std::vector<InsertRef> _collect_inserts_in_rect(const TourRect& rect) = 0;
  virtual bool _commit_for_template_group(const std::string& block_name, const std::vector<InsertRef>& templates) = 0;

  // Selection groups: the first group's name (none without groups); the panel's rows rebuilt.
  virtual std::optional<std::string> first_group_name() const = 0;
  virtual void _rebuild_selection_rows() = 0;

  // Cables: a bucket committed as one group; one line added to the single-line bundle; the last
  // single-line pick undone.
  virtual bool _commit_cable_group(const takeoff::CableKey& key, const std::vector<std::int64_t>& seg_idx) = 0;
  virtual bool _commit_single_cable_segment(std::int64_t gi) = 0;
  virtual bool _undo_last_cable_line_pick() = 0;

  // Calculation: the first region's multipliers, when there is a region (false when they cannot
  // be set), the general multipliers, the calculation (false when it failed), and whether its
  // results are there and not empty, and hold totals.
  virtual bool set_first_region_multipliers(int floor, int apartment) = 0;
  virtual void set_general_multipliers(int floor, int apartment) = 0;
  virtual bool _run_metraj_calculation() = 0;
  virtual bool has_calculated_results() const = 0;
  virtual bool has_calculated_totals() const = 0;

  // The stock tab's deduction of the calculated totals, with its matching dialog; the number of
  // lines it booked, or none when it could not run.
  virtual std::optional<int> run_dxf_deduction(const std::string& file_name, const std::string& project_name) = 0;
};

}  // namespace velkora::learning
