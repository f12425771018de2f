#pragma once
// The cable tools of the canvas: the cable bucket mode ("🔌 Kablo metrajı"), which collects every
// loose line of the clicked line's layer and colour into one cable group, and the single-line
// mode ("📏 Tek çizgi"), which adds one clicked line at a time to a bundle named in the panel,
// with an undo stack of those clicks. Lengths are summed in drawing units and shown in metres by
// the unit combo of the "Kablo seçimi" box; a change of that combo recomputes every cable group.
//
// The tools drive the cable widgets of the frame, the view's pick switches and cursor, and the
// scene's group list (whose announcements refresh rows, overlay and totals); the tool-mode
// exclusion, the status line after a mode goes off, the totals and the tour come through the
// hooks the window hands in.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "app/drawing/scene_state.h"
#include "app/takeoff/selection_group_list.h"
#include "cad_engine/takeoff/cable_index.h"

class QWidget;

namespace velkora {
class BootstrapGLView;
}

namespace velkora::ui {
class Prompts;
}

namespace velkora::app {

struct FrameWidgets;

// What the cable tools ask of the window's other parts. Every hook is set by the window; an unset
// one does nothing.
struct CableToolHooks {
  // Turns every tool mode but `keep` off (the tool modes' exclusion step).
  std::function<void(std::string_view keep)> disable_other_modes;
  // The scene's status line after a cable mode went off.
  std::function<void()> refresh_status;
  // The totals of the visible groups.
  std::function<void()> refresh_totals;
  // An event for the guided tour.
  std::function<void(const std::string&)> tour_event;
};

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
  using StatusSink = std::function<void(const QString& text, int timeout_ms)>;

  // `ui`: the cable buttons, labels, name field and unit combo; `view`: the canvas's pick
  // switches and cursor; `prompts` with `dialog_parent`: the warning and information boxes;
  // `status`: the status line.
  CableTools(FrameWidgets& ui, SceneState& scene, BootstrapGLView& view, ui::Prompts& prompts, QWidget* dialog_parent,
             StatusSink status, CableToolHooks hooks);

  // The toggled(bool) slots of the bucket and single-line buttons.
  void _on_cable_mode_toggled(bool on);
  void _on_cable_line_mode_toggled(bool on);

  // Metres per drawing unit for the unit choice in force ("auto": by the drawing's unit label).
  double _meter_factor_for_current() const;
  // The unit combo's current-index change: every cable group's metres follow the new factor.
  void _on_cable_units_changed();

  // True without a rectangle; false without a scene or for an index outside the buffer; else
  // whether both end points lie in the rectangle, borders included.
  bool _segment_in_region(std::int64_t index, const std::optional<Rect>& rect) const;

  // The view's `segment_picked`: a global segment index, -1 for a click on nothing. Acts only
  // while a cable mode is on.
  void _on_cable_segment_picked(int index);

  // Adds the segments of one bucket as a cable group in the active region; false for an empty
  // bucket or one that is a group already (after a warning box).
  bool _commit_cable_group(const takeoff::CableKey& key, std::span<const std::int64_t> indices);

  // The bundle name the next single-line click goes to: the field's text trimmed, else "Kablo".
  std::string _cable_line_active_bundle_name() const;

  // Adds one line to the bundle of the active name, starting the bundle when there is none;
  // false for an index outside the buffer, a line outside the active region or one already
  // counted. Does not look at the mode buttons.
  bool _commit_single_cable_segment(std::int64_t index);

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
  // A bundle's indices changed: its lengths by the current factor and its name by its line count.
  void reshape_bundle(SelectionGroup& g, std::vector<std::int64_t> seg_idx) const;
  void show_status(const QString& text);
  void tour_event(const std::string& event);

  FrameWidgets& ui_;
  SceneState& scene_;
  BootstrapGLView& view_;
  ui::Prompts& prompts_;
  QWidget* dialog_parent_;
  StatusSink status_;
  CableToolHooks hooks_;
};

}  // namespace velkora::app
