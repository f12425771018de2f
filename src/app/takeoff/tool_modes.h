#pragma once
// The five mutually exclusive tool modes over the canvas (region drawing, magic symbol pick, box
// pick, cable bucket, single-line cable) and the input they share: the one exclusion step every
// mode runs when it is turned on, the on/off handlers of the region, magic and box modes, the
// Escape and Ctrl+Z keys, and the left-button drags on the view that become region and box
// rectangles in normalized drawing coordinates. The cable modes' own on/off handlers are the
// cable tools'.
//
// The modes drive the frame's mode buttons, the scene's mode fields, the view's pick switches and
// cursor, and the overlay's box draft; what they ask of the region, symbol and cable tools comes
// through the hooks the window hands in.
#include <functional>
#include <string_view>

#include <QString>

#include "app/drawing/scene_state.h"

class QEvent;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QObject;
class QPushButton;

namespace velkora {
class BootstrapGLView;
}

namespace velkora::app {

struct FrameWidgets;
class HighlightOverlay;

// What the modes ask of the other tools. Every hook is set by the window; an unset one does
// nothing (and the single-line undo then finds no click to take back).
struct ToolModeHooks {
  // The regions and the region drag's draft into the overlay.
  std::function<void()> refresh_region_overlay;
  // A region drag ended with a rectangle of at least 1e-6 in both directions.
  std::function<void(const Rect&)> region_drawn;
  // A box drag ended (the box tools judge the size themselves).
  std::function<void(const Rect&)> box_drawn;
  // The single-line mode's panel state left (its button is not touched).
  std::function<void()> leave_single_line_panel;
  // Takes back the newest single-line click; false when there is none.
  std::function<bool()> undo_single_line_click;
};

class ToolModes {
 public:
  using StatusSink = std::function<void(const QString& text, int timeout_ms)>;

  // `ui`: the mode buttons; `view` and `overlay`: the canvas; `status`: the status line;
  // `key_filter`: the object whose event filter sees the watched line edits' keys (it hands them
  // to `filter_line_edit_key`).
  ToolModes(FrameWidgets& ui, SceneState& scene, BootstrapGLView& view, HighlightOverlay& overlay, StatusSink status,
            QObject& key_filter, ToolModeHooks hooks);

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
  void refresh_region_overlay();
  void show_status(const QString& text);

  FrameWidgets& ui_;
  SceneState& scene_;
  BootstrapGLView& view_;
  HighlightOverlay& overlay_;
  StatusSink status_;
  QObject& key_filter_;
  ToolModeHooks hooks_;
};

}  // namespace velkora::app
