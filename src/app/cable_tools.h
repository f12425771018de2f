#pragma once
// The cable tools of the canvas: the cable bucket mode ("🔌 Kablo metrajı") and the single-line
// mode ("📏 Tek çizgi"), their clicks on the view, and the undo stack of single-line clicks.
// Switching the two modes on and off is here; the picking, the bundles and the undo itself come
// with the cable tools' commits.
#include <cstdint>
#include <vector>

#include "app/selection_group_list.h"

namespace velkora::app {

class MainWindow;

// One single-line click that can be taken back: a click that started a bundle (`New`) or one that
// added a line to it (`Append`, with the line's global segment index). The group is named by its
// id; an entry whose group has left the list is stale.
struct CableUndoEntry {
  enum class Op { New, Append };
  Op op = Op::New;
  GroupId group = 0;
  std::int64_t segment = -1;
};

class CableTools {
 public:
  explicit CableTools(MainWindow& w) : w_(w) {}

  // The toggled(bool) slots of the bucket and single-line buttons.
  void _on_cable_mode_toggled(bool on);
  void _on_cable_line_mode_toggled(bool on);

  // The view's `segment_picked`: a global segment index, -1 for a click on nothing. Acts only
  // while a cable mode is on.
  void _on_cable_segment_picked(int index);

  // Takes back the newest single-line click still valid; false when there is none.
  bool _undo_last_cable_line_pick();

  // Drops the entries whose group is no longer in the list (after every group removal).
  void _prune_cable_line_undo_stack();

  // Leaves the single-line mode's panel state: empty undo stack, colour label "Renk (RGB): —",
  // bundle-name caption and field hidden. The button is not touched.
  void leave_single_line_panel();

  // Newest last.
  std::vector<CableUndoEntry> _cable_line_undo_stack;

 private:
  // Cable picking on the view stays on while either cable button is checked; magic picking comes
  // back when its button is on and the scene has segments; then the scene's status line.
  void after_cable_mode_off();

  MainWindow& w_;
};

}  // namespace velkora::app
