#pragma once
// The five mutually exclusive tool modes over the canvas (region drawing, magic symbol pick, box
// pick, cable bucket, single-line cable) and the input they share: the one exclusion step every
// mode runs when it is turned on, the on/off handlers of the region, magic and box modes, the
// Escape and Ctrl+Z keys, and the left-button drags on the view that become region and box
// rectangles in normalized drawing coordinates. The cable modes' own on/off handlers are the
// cable tools'.
#include <string_view>

class QEvent;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QPushButton;

namespace velkora::app {

class MainWindow;

class ToolModes {
 public:
  explicit ToolModes(MainWindow& w) : w_(w) {}

  // Turns every mode but `keep` ("region", "magic", "box", "cable" or "cable_line") off, with the
  // signals of the buttons it unchecks blocked so that no second handler and no second status
  // message run. Every on-handler calls it first; turning a mode off never does.
  void _disable_other_tool_modes(std::string_view keep);

  // The toggled(bool) slots of the region, magic and box buttons.
  void _on_region_define_toggled(bool on);
  void _on_magic_mode_toggled(bool on);
  void _on_box_mode_toggled(bool on);

  // Ends box pick without touching its button.
  void _exit_box_pick_mode();
  // Shows the box being dragged (or nothing when no drag runs).
  void _refresh_box_overlay();

  // The window's key presses that no widget took: Escape closes one mode per press, Ctrl+Z undoes
  // the last single-line click. True when the key was used.
  bool keyPressEvent(QKeyEvent* event);
  // Ctrl+Z typed in a line edit of the side panel: while single-line mode is on it undoes the last
  // click, unless the field has typing of its own to undo (Ctrl+Shift+Z: to redo). True when the
  // key was used and the field must not see it.
  bool filter_line_edit_key(QLineEdit* edit, QKeyEvent* event);
  // Watches a line edit of the side panel for the Ctrl+Z above.
  void watch_line_edit(QLineEdit* edit);

  // Events of the view, before the view sees them: left-button drags in region and box mode.
  // True when the event belongs to a drag and must not reach the view.
  bool filter_view_event(QEvent* event);

 private:
  void uncheck_quietly(QPushButton* b);
  void close_cable_modes();
  void undo_single_line_click();
  bool drag(QMouseEvent* e, bool region);

  MainWindow& w_;
};

}  // namespace velkora::app
