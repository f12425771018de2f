#pragma once
// What happens to a selection group after its commit: entering the list, visibility, colour and
// removal, and the one refresh that follows every change of the group list (rows, overlay,
// totals and, where the groups change, the stale-results rule).
#include <functional>
#include <vector>

#include "app/drawing/scene_state.h"

namespace velkora::app {

class MainWindow;

class SelectionGroups {
 public:
  explicit SelectionGroups(MainWindow& w) : w_(w) {}

  // The shared tail of every commit: enters `keys` into the duplicate guard and appends the
  // group; the list's announcement marks the results stale and refreshes rows, overlay and
  // totals. The caller has tested the guard and chosen the colour before, and shows its status
  // message after.
  GroupId _append_group(SelectionGroup group, std::vector<GuardKey> keys);

  // Shows or hides a group in the overlay and the totals; the results stay (the calculation
  // counts hidden groups too). Unknown ids are ignored.
  void _toggle_group_visible(GroupId id, bool on);
  // The colour dialog "Seçim rengi" on the group's colour; a chosen colour replaces it and is
  // offered to the symbol palette. Cancelling changes nothing.
  void _change_group_color(GroupId id);
  // Takes the group out: its guard keys, the list, the results (stale), the rows, overlay and
  // totals, and the single-line undo entries of groups no longer listed. The group's stock link
  // stays with the stock tab. Unknown ids are ignored.
  void _remove_group(GroupId id);

  // The one refresh after a change of the group list (the slot of the list's `changed`):
  // - added: results stale, then rows, overlay and totals (held back while a batch is open);
  // - removed: results stale, rows, overlay, totals, then the single-line undo entries of groups
  //   no longer listed;
  // - edited: results stale, rows, overlay, totals;
  // - lengths: results stale, rows, totals;
  // - replaced (a restored project): rows rebuilt, overlay, totals, a failing one leaving its
  //   panel as it was; the results stay, the restore brings its own;
  // - cleared: the undo entries of groups no longer listed; the scene reset that empties the
  //   list refreshes the panels itself, among its other steps.
  void _on_groups_changed(const GroupListChange& change);

  // While a batch is open, `_append_group` holds the rows, overlay and totals refreshes back for
  // the batch's end: a box of several kinds commits them one after the other, and rebuilding
  // every row after each commit costs more than matching them. Batches nest; the outermost end
  // refreshes once, when anything was appended. `flush_batch` runs what is held back so far
  // (before a message box shows the panel mid-batch).
  void begin_batch() { ++batch_depth_; }
  void end_batch();
  void flush_batch();

  // Records a group's new colour in the symbol palette (set by the palette; none until then). A
  // failure there does not stop the colour change.
  std::function<void(const SelectionGroup&)> record_palette_colour;

 private:
  // Rows, overlay and totals after the list has changed.
  void refresh_after_change();

  MainWindow& w_;
  int batch_depth_ = 0;
  bool batch_pending_ = false;
};

}  // namespace velkora::app
