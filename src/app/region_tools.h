#pragma once
// The regions of the drawing on screen as the window shows them: the region combo, the commit of
// a region drawn on the canvas, the choice of the active region, and the feed of the regions and
// the region being dragged into the highlight overlay. The region store comes with the regions'
// own commits.
#include "app/scene_state.h"

namespace velkora::app {

class MainWindow;

class RegionTools {
 public:
  explicit RegionTools(MainWindow& w) : w_(w) {}

  // The end of a region drag of at least 1e-6 in both directions: (min x, min y, max x, max y),
  // normalized. Asks for the name; a name makes the rectangle a new region, the active one.
  void _on_region_drag_finished(const Rect& rect);

  // Refills the combo ("Tüm çizim", then the region names) with its signals blocked, selects the
  // active region, enables the combo and the region button exactly when a line buffer is
  // installed, and refreshes the region overlay.
  void _rebuild_region_combo();

  // Hands the regions (the active one marked) and the region drag's draft to the overlay, then
  // refreshes the status bar's region label.
  void _refresh_region_overlay();

  // The combo's currentIndexChanged: row 0 is the whole drawing, row r region r - 1.
  void _on_active_region_changed(int row);

 private:
  // Region caches, view filter (camera kept), group and region overlays.
  void apply_active_region();

  MainWindow& w_;
};

}  // namespace velkora::app
