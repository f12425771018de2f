#pragma once
// The regions of the drawing on screen as the window shows them: the region combo, the commit of
// a region drawn on the canvas, the choice of the active region, the feed of the regions and the
// region being dragged into the highlight overlay, and the region store that keeps each
// drawing's regions between runs.
#include <filesystem>

#include <QString>

#include "app/drawing/scene_state.h"

namespace velkora::app {

class MainWindow;

class RegionTools {
 public:
  explicit RegionTools(MainWindow& w);

  // The end of a region drag of at least 1e-6 in both directions: (min x, min y, max x, max y),
  // normalized. Asks for the name; a name makes the rectangle a new region, the active one, and
  // writes the store (a failed write keeps the region in memory only).
  void _on_region_drag_finished(const Rect& rect);

  // Refills the combo ("Tüm çizim", then the region names) with its signals blocked, selects the
  // active region, enables the combo and the region button exactly when a line buffer is
  // installed, and refreshes the region overlay.
  void _rebuild_region_combo();

  // Hands the regions (the active one marked) and the region drag's draft to the overlay, then
  // refreshes the status bar's region label.
  void _refresh_region_overlay();

  // The combo's currentIndexChanged: row 0 is the whole drawing, row r region r - 1. The takeoff
  // results stay as they are.
  void _on_active_region_changed(int row);

  // <program folder>/.regions.json.
  std::filesystem::path _region_store_path() const;
  // The folder that holds the store; the program's own folder unless set otherwise (tests give
  // each window a folder of its own).
  void set_program_folder(std::filesystem::path folder) { program_folder_ = std::move(folder); }

  // Writes the current drawing's region list into the store, under the drawing's resolved path;
  // every other drawing's entry stays. Nothing without a current drawing. Throws
  // std::runtime_error (Turkish message) when the store cannot be written; the old store is then
  // left as it was.
  void _save_regions_for_current();
  // The same for the flows that go on after a failed write (a region commit, a calculation):
  // the failure is written to the console and false returned.
  bool save_regions_or_log();

  // Replaces the region list with the drawing's stored regions (the first one active, else the
  // whole drawing), drops the takeoff result with its report and rebuilds the combo. The caller
  // runs the view filter next. Never throws: an unreadable store gives no regions.
  void _load_regions_for_path(const QString& path);

 private:
  // Region caches, view filter (camera kept), group and region overlays.
  void apply_active_region();

  MainWindow& w_;
  std::filesystem::path program_folder_;
};

}  // namespace velkora::app
