/*
 * Reacts to changes of the selection group list and carries out the edits a row asks for. Adding
 * and removing go through the list, whose announcement comes back to `_on_groups_changed` and
 * picks the follow-up by kind of change. Visibility and colour are written straight into the
 * group, so those methods call the refreshes they need themselves. A depth counter and a pending
 * flag let several appends share one refresh.
 */
#include "app/takeoff/selection_groups.h"

#include <QColor>

#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/group_overlay_feed.h"
#include "app/takeoff/group_summary.h"
#include "app/takeoff/metraj_calculation.h"
#include "app/takeoff/selection_rows.h"
#include "platform/log_ignored.h"

namespace velkora::app {

GroupId SelectionGroups::_append_group(SelectionGroup group, std::vector<GuardKey> keys) {
  return w_.scene()._selection_groups.append(std::move(group), std::move(keys));
}

void SelectionGroups::_on_groups_changed(const GroupListChange& change) {
  using Kind = GroupListChange::Kind;
  // The results are marked stale at once even inside a batch; only the panel refresh of an `added`
  // change waits. A removal or an edit during a batch refreshes straight away and leaves the
  // pending flag as it is.
  switch (change.kind) {
    case Kind::added:
      w_.metraj()._mark_metraj_stale();
      if (batch_depth_ > 0) {
        batch_pending_ = true;
      } else {
        refresh_after_change();
      }
      return;
    case Kind::removed:
      w_.metraj()._mark_metraj_stale();
      refresh_after_change();
      w_.cable_tools()._prune_cable_line_undo_stack();
      return;
    case Kind::edited:
      w_.metraj()._mark_metraj_stale();
      refresh_after_change();
      return;
    case Kind::lengths:
      w_.metraj()._mark_metraj_stale();
      w_.selection_rows()._update_selection_rows();
      w_.group_summary()._refresh_total_summary();
      return;
    case Kind::replaced:
      // A panel that fails to refresh keeps its old state; the restore goes on.
      platform::log_if_throws("selection groups: rebuild the rows of a restored list",
                              [&] { w_.selection_rows()._rebuild_selection_rows(); });
      platform::log_if_throws("selection groups: overlay of a restored list",
                              [&] { w_.overlay_feed()._refresh_overlay_groups(); });
      platform::log_if_throws("selection groups: totals of a restored list",
                              [&] { w_.group_summary()._refresh_total_summary(); });
      return;
    case Kind::cleared:
      w_.cable_tools()._prune_cable_line_undo_stack();
      return;
  }
}

void SelectionGroups::refresh_after_change() {
  w_.selection_rows()._update_selection_rows();
  w_.overlay_feed()._refresh_overlay_groups();
  w_.group_summary()._refresh_total_summary();
}

void SelectionGroups::end_batch() {
  // The depth test keeps an end without a begin from driving the counter below zero. With two
  // batches open, the first end goes from 2 to 1 and does nothing; the second reaches 0 and
  // flushes.
  if (batch_depth_ > 0 && --batch_depth_ == 0) flush_batch();
}

void SelectionGroups::flush_batch() {
  if (!batch_pending_) return;
  // Cleared before the refresh, so an append made while refreshing can ask for another one. The
  // depth is untouched: a flush in mid-batch leaves the batch open.
  batch_pending_ = false;
  refresh_after_change();
}

void SelectionGroups::_toggle_group_visible(GroupId id, bool on) {
  SelectionGroup* g = w_.scene()._selection_groups.find(id);
  if (!g) return;
  g->visible = on;
  w_.overlay_feed()._refresh_overlay_groups();
  w_.group_summary()._refresh_total_summary();
}

void SelectionGroups::_change_group_color(GroupId id) {
  SelectionGroup* g = w_.scene()._selection_groups.find(id);
  if (!g) return;
  const QColor current = g->color ? QColor(g->color->r, g->color->g, g->color->b, g->color->a)
                                  : QColor(QStringLiteral("#22d3ee"));
  const QColor chosen = w_.prompts().get_color(&w_, QStringLiteral("Seçim rengi"), current);
  if (!chosen.isValid()) return;
  // The dialog is modal: the list may have changed meanwhile, so the group is looked up again.
  g = w_.scene()._selection_groups.find(id);
  if (!g) return;
  g->color = takeoff::Rgba{static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                           static_cast<std::uint8_t>(chosen.blue()), static_cast<std::uint8_t>(chosen.alpha())};
  // Row labels and tool tips carry no colour, so the rows need no update here.
  w_.overlay_feed()._refresh_overlay_groups();
  // An empty std::function throws when called, hence the test. The colour and overlay are already
  // done by now.
  if (record_palette_colour) {
    try {
      record_palette_colour(*g);
    } catch (const std::exception& e) {
      platform::log_ignored("selection groups: record a new colour in the palette", e);
    }
  }
}

void SelectionGroups::_remove_group(GroupId id) { w_.scene()._selection_groups.remove(id); }

}  // namespace velkora::app
