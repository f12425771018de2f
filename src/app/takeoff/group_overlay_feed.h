#pragma once
// Feeds the visible selection groups into the highlight overlay: a ring per point of a symbol
// group, the segments of a cable or loose-line group as strokes, each in the group's colour.
#include <vector>

#include <QColor>

#include "app/drawing/scene_state.h"
#include "app/shell/overlay_plan.h"

namespace velkora::app {

class MainWindow;

// The group's colour for the screen; an invalid colour when the group has none.
QColor group_qcolor(const SelectionGroup& g);

// What the visible groups give the overlay, in list order. Groups without a colour are left
// out, and so is a cable or loose-line group of which any index lies outside `line_buffer`.
struct GroupHighlights {
  std::vector<OverlayMarker> markers;
  std::vector<OverlayStrokes> strokes;
};
GroupHighlights collect_group_highlights(const SelectionGroupList& groups, const F64Array& line_buffer);

class GroupOverlayFeed {
 public:
  explicit GroupOverlayFeed(MainWindow& w) : w_(w) {}

  // Replaces the overlay's markers and strokes with those of the visible groups, then refreshes
  // the region overlay. Groups are not filtered by the active region.
  void _refresh_overlay_groups();

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
