/*
 * Keeps the region combo, the canvas overlay, the view filter and the region store in step with
 * the scene's region list and active index. The scene holds that state, with -1 for the whole
 * drawing, and the widgets are refilled from it. A flow therefore changes the scene first and then
 * rebuilds the combo, which also refreshes the overlay. A new region or another choice in the
 * combo goes on to the filter through apply_active_region, while loading leaves that step to its
 * caller.
 */
#include "app/takeoff/region_tools.h"

#include <cstdio>
#include <string>

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/elided_combo.h"
#include "app/shell/highlight_overlay.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "app/takeoff/group_overlay_feed.h"
#include "app/takeoff/group_summary.h"
#include "app/takeoff/metraj_calculation.h"
#include "cad_engine/takeoff/region_store.h"
#include "platform/paths.h"

namespace velkora::app {

RegionTools::RegionTools(MainWindow& w) : w_(w), program_folder_(platform::program_dir()) {}

void RegionTools::_on_region_drag_finished(const Rect& rect) {
  const std::optional<QString> answer =
      w_.prompts().get_text(&w_, QStringLiteral("Kat/Bölge adı"), QStringLiteral("Bölge adı:"), QString());
  const QString name = answer ? answer->trimmed() : QString();
  // A cancelled prompt and a name of nothing but spaces both arrive here as empty, and no region
  // is made.
  if (name.isEmpty()) return;
  SceneState& s = w_.scene();
  s._region_defs.push_back({ss(name), rect});
  // The new region is the last one: with two regions before it, the active index becomes 2, which
  // is combo row 3.
  s._region_active_idx = static_cast<int>(s._region_defs.size()) - 1;
  // On a failed write the region lives on in memory; the next successful write stores it.
  save_regions_or_log();
  _rebuild_region_combo();
  apply_active_region();
  w_._learning_notify("region_defined");
}

void RegionTools::_rebuild_region_combo() {
  FrameWidgets& ui = w_.widgets();
  const SceneState& s = w_.scene();
  {
    // Clearing and refilling the combo changes its current index. Unblocked, that would run
    // _on_active_region_changed, which would overwrite the active index before it is read below
    // and run the filter in the middle of the refill.
    QSignalBlocker block(ui._cmb_regions);
    ui._cmb_regions->clear();
    ui._cmb_regions->addItem(QStringLiteral("Tüm çizim"));
    for (const RegionDef& r : s._region_defs) ui._cmb_regions->addItem(qs(r.name));
    ui._cmb_regions->setCurrentIndex(s._region_active_idx < 0 ? 0 : s._region_active_idx + 1);
    fit_combo_popup(ui._cmb_regions);
  }
  const bool has_buffer = s._norm_buf_full != nullptr;
  ui._cmb_regions->setEnabled(has_buffer);
  ui._btn_define_region->setEnabled(has_buffer);
  _refresh_region_overlay();
}

void RegionTools::_refresh_region_overlay() {
  const SceneState& s = w_.scene();
  std::vector<OverlayRegion> regions;
  regions.reserve(s._region_defs.size());
  for (std::size_t i = 0; i < s._region_defs.size(); ++i) {
    const RegionDef& r = s._region_defs[i];
    regions.push_back({qs(r.name), r.rect, static_cast<int>(i) == s._region_active_idx});
  }
  std::optional<NormRect> draft;
  // A draft needs both ends of the drag. Without them the empty draft is still handed over, so the
  // overlay does not keep the one it was given before.
  if (s._region_drag_start && s._region_drag_end) {
    draft = _norm_rect(s._region_drag_start->first, s._region_drag_start->second, s._region_drag_end->first,
                       s._region_drag_end->second);
  }
  HighlightOverlay* overlay = w_.widgets()._canvas_host->overlay;
  overlay->set_regions(std::move(regions));
  overlay->set_region_draft(draft);
  w_.group_summary()._refresh_region_status();
}

void RegionTools::_on_active_region_changed(int row) {
  // Row 0 gives -1, the whole drawing, and row 3 gives region 2, the reverse of the shift in
  // _rebuild_region_combo.
  w_.scene()._region_active_idx = row - 1;
  apply_active_region();
  w_._refresh_status_after_filter();
}

void RegionTools::apply_active_region() {
  SceneState& s = w_.scene();
  // The key is dropped before the caches are ensured, and the filter and the overlays follow only
  // after that, so keep this order.
  s._region_filter_key.reset();
  _ensure_region_caches(s);
  w_._apply_layer_filter(true);
  // The group feed ends with the region overlay.
  w_.overlay_feed()._refresh_overlay_groups();
}

std::filesystem::path RegionTools::_region_store_path() const { return takeoff::region_store_path(program_folder_); }

void RegionTools::_save_regions_for_current() {
  const std::optional<QString> current = w_.current_drawing_path();
  // With no drawing open this returns normally, so save_regions_or_log reports true although
  // nothing was written.
  if (!current) return;
  takeoff::save_regions(_region_store_path(), std::filesystem::path(ss(*current)), w_.scene()._region_defs);
}

bool RegionTools::save_regions_or_log() {
  try {
    _save_regions_for_current();
    return true;
  } catch (const std::exception& e) {
    std::fputs(("[regions] " + std::string(e.what()) + "\n").c_str(), stderr);
    return false;
  }
}

void RegionTools::_load_regions_for_path(const QString& path) {
  SceneState& s = w_.scene();
  s._region_defs = takeoff::load_regions(_region_store_path(), std::filesystem::path(ss(path)));
  // The index is set together with the list, before the rebuild reads both; one kept from the
  // previous drawing could lie past the end of the new list.
  s._region_active_idx = s._region_defs.empty() ? -1 : 0;
  // A project open comes here without the scene reset: the report of the previous drawing must
  // not stay on screen over this one.
  w_.metraj()._mark_metraj_stale();
  _rebuild_region_combo();
}

}  // namespace velkora::app
