/*
 * Turns the selection groups into highlight data for the canvas overlay.
 * collect_group_highlights() walks the list once and sends each visible, coloured group either to
 * the strokes, as rows of segment coordinates, or to the markers, one per point. The refresh hands
 * both lists over even when they are empty, which is how the highlights of hidden or removed
 * groups go away.
 */
#include "app/takeoff/group_overlay_feed.h"

#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/takeoff/region_tools.h"
#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora::app {

QColor group_qcolor(const SelectionGroup& g) {
  if (!g.color) return QColor();
  return QColor(g.color->r, g.color->g, g.color->b, g.color->a);
}

namespace {

// x1, y1, x2, y2 of each listed segment; none when an index does not address the buffer (a
// group restored from a project with another drawing).
std::shared_ptr<const std::vector<double>> stroke_rows(const std::vector<std::int64_t>& idx,
                                                       const F64Array& buf) {
  // Counts whole rows; the division drops an incomplete last one.
  const auto n = static_cast<std::int64_t>(buf.size() / kSegmentStride);
  const double* data = buf.data();
  auto rows = std::make_shared<std::vector<double>>();
  rows->reserve(idx.size() * 4);
  for (std::int64_t i : idx) {
    if (i < 0 || i >= n) return nullptr;
    const double* v = data + i * kSegmentStride;
    // The end is one past y2, so this copies four neighbouring values and relies on x1, y1, x2, y2
    // lying side by side in that order.
    rows->insert(rows->end(), v + kSegX1, v + kSegY2 + 1);
  }
  return rows;
}

}  // namespace

GroupHighlights collect_group_highlights(const SelectionGroupList& groups, const F64Array& line_buffer) {
  GroupHighlights out;
  for (const auto& e : groups) {
    const SelectionGroup& g = e.group;
    if (!g.is_visible()) continue;
    const QColor colour = group_qcolor(g);
    if (!colour.isValid()) continue;
    if ((g.is_cable() || g.is_exploded()) && g.seg_idx && line_buffer) {
      if (auto rows = stroke_rows(*g.seg_idx, line_buffer)) out.strokes.push_back({std::move(rows), colour});
      // Also reached when stroke_rows() gave null, so such a group is not drawn by its points
      // instead. A cable or loose-line group without indices, or with no buffer loaded, skips this
      // branch and falls back to its points.
      continue;
    }
    if (!g.points) continue;
    for (const auto& p : *g.points) out.markers.push_back({p[0], p[1], colour});
  }
  return out;
}

void GroupOverlayFeed::_refresh_overlay_groups() {
  GroupHighlights h = collect_group_highlights(w_.scene()._selection_groups, w_.scene()._norm_buf_full);
  HighlightOverlay* overlay = w_.widgets()._canvas_host->overlay;
  overlay->set_markers(std::move(h.markers));
  overlay->set_cable_strokes(std::move(h.strokes));
  w_.region_tools()._refresh_region_overlay();
}

}  // namespace velkora::app
