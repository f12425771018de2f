/*
 * Switches the canvas tools on and off one at a time and turns mouse drags into rectangles. A mode
 * is spread over its button, the scene's flags and the view's switches, and these have to change
 * together. The on-handlers here first run _disable_other_tool_modes, which unchecks the other
 * buttons with signals blocked and then resets their state by hand. filter_view_event reads the
 * scene flags to choose which drag runs, and drag() keeps its corners in the scene until the
 * release hands a rectangle to a hook.
 */
#include "app/takeoff/tool_modes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/shell/highlight_overlay.h"
#include "app/shell/window_frame.h"
#include "cad_engine/view/gl_view.h"

namespace velkora::app {

namespace {

// A region drag narrower or lower than this (normalized units) adds no region.
constexpr double kMinRegionSize = 1e-6;

// Only Ctrl is tested for, so Ctrl+Shift+Z matches too; filter_line_edit_key tells the two apart.
bool is_undo_key(const QKeyEvent* e) {
  return e->key() == Qt::Key_Z && (e->modifiers() & Qt::ControlModifier);
}

Point to_point(const QPointF& p) { return {p.x(), p.y()}; }

}  // namespace

// The widgets, scene, view, overlay and key filter are held by reference and must outlive this
// object; the status sink and the hooks are moved in.
ToolModes::ToolModes(FrameWidgets& ui, SceneState& scene, BootstrapGLView& view, HighlightOverlay& overlay,
                     StatusSink status, QObject& key_filter, ToolModeHooks hooks)
    : ui_(ui),
      scene_(scene),
      view_(view),
      overlay_(overlay),
      status_(std::move(status)),
      key_filter_(key_filter),
      hooks_(std::move(hooks)) {}

void ToolModes::refresh_region_overlay() {
  // Calling an empty std::function throws, so each hook is tested before use.
  if (hooks_.refresh_region_overlay) hooks_.refresh_region_overlay();
}

void ToolModes::show_status(const QString& text) {
  if (status_) status_(text, 0);
}

// With its signals blocked the button does not run its toggled handler, so the caller has to reset
// the mode's flags and view state itself. The block ends with the function.
void ToolModes::uncheck_quietly(QPushButton* b) {
  QSignalBlocker block(b);
  b->setChecked(false);
}

void ToolModes::_disable_other_tool_modes(std::string_view keep) {
  SceneState& s = scene_;
  // 1. Magic pick.
  if (keep != "magic" && ui_.magic_btn->isChecked()) {
    uncheck_quietly(ui_.magic_btn);
    view_.set_magic_pick_enabled(false);
  }
  // 2. Cable bucket.
  if (keep != "cable" && ui_.cable_btn->isChecked()) uncheck_quietly(ui_.cable_btn);
  // 3. Single-line cable, with its panel state.
  if (keep != "cable_line" && ui_.cable_line_btn->isChecked()) {
    uncheck_quietly(ui_.cable_line_btn);
    if (hooks_.leave_single_line_panel) hooks_.leave_single_line_panel();
  }
  // 4. Cable flags and the view's cable picking follow the two buttons.
  s._cable_single_line_mode = ui_.cable_line_btn->isChecked();
  s._cable_pick_mode_on = ui_.cable_btn->isChecked() || ui_.cable_line_btn->isChecked();
  const bool cable_pick = s._cable_pick_mode_on;
  view_.set_cable_pick_enabled(cable_pick);
  // This also drops a cursor set earlier, which is why a mode sets its own cursor only after this
  // step.
  if (!cable_pick) view_.unsetCursor();
  // 5. Box pick.
  if (keep != "box" && ui_.box_pick_btn->isChecked()) {
    uncheck_quietly(ui_.box_pick_btn);
    _exit_box_pick_mode();
  }
  // 6. Region drawing, with any draft.
  if (keep != "region" && ui_._btn_define_region->isChecked()) {
    uncheck_quietly(ui_._btn_define_region);
    s._region_mode_on = false;
    s._region_drag_start.reset();
    s._region_drag_end.reset();
    refresh_region_overlay();
  }
}

void ToolModes::_on_region_define_toggled(bool on) {
  if (on) _disable_other_tool_modes("region");
  SceneState& s = scene_;
  s._region_mode_on = on;
  // Both corners are dropped on either change, so a half-finished drag cannot come back when the
  // mode is next turned on. The overlay is refreshed afterwards to lose the draft.
  s._region_drag_start.reset();
  s._region_drag_end.reset();
  refresh_region_overlay();
  show_status(on ? QStringLiteral("Kat tanımla açık — tuvalde dikdörtgen sürükleyin (ESC: iptal).")
                 : QStringLiteral("Kat tanımla kapalı."));
}

void ToolModes::_on_magic_mode_toggled(bool on) {
  if (on) _disable_other_tool_modes("magic");
  // Without segments the view's picking stays off, even though the button remains checked.
  const bool pick = on && scene_.segment_count() > 0;
  view_.set_magic_pick_enabled(pick);
  show_status(on ? QStringLiteral("Sihirli seçim açık — sembole tıklayın (ESC: iptal).")
                 : QStringLiteral("Sihirli seçim kapalı."));
}

void ToolModes::_on_box_mode_toggled(bool on) {
  if (!on) {
    _exit_box_pick_mode();
    show_status(QStringLiteral("Kutu eşleşme kapalı."));
    return;
  }
  _disable_other_tool_modes("box");
  SceneState& s = scene_;
  s._box_pick_mode_on = true;
  s._box_drag_start.reset();
  s._box_drag_end.reset();
  // Has to follow the exclusion step, whose unsetCursor would otherwise take the cross away again.
  view_.setCursor(Qt::CrossCursor);
  show_status(QStringLiteral("Kutu eşleşme açık — sembolü çevreleyen küçük bir kare çizin (ESC: iptal)."));
}

// Shared by the off-handler, the exclusion step and Escape. The last two uncheck the button
// quietly beforehand, so this runs once per exit.
void ToolModes::_exit_box_pick_mode() {
  SceneState& s = scene_;
  s._box_pick_mode_on = false;
  s._box_drag_start.reset();
  s._box_drag_end.reset();
  overlay_.set_box_draft(std::nullopt);
  view_.unsetCursor();
}

void ToolModes::_refresh_box_overlay() {
  const SceneState& s = scene_;
  std::optional<NormRect> draft;
  // A draft needs both corners; with either missing, an empty one is passed on and clears the
  // overlay's box.
  if (s._box_drag_start && s._box_drag_end) {
    draft = _norm_rect(s._box_drag_start->first, s._box_drag_start->second, s._box_drag_end->first,
                       s._box_drag_end->second);
  }
  overlay_.set_box_draft(draft);
}

// Unchecks both buttons whichever was on. As their handlers do not run, the flags, the panel state
// and the view are reset here.
void ToolModes::close_cable_modes() {
  SceneState& s = scene_;
  uncheck_quietly(ui_.cable_line_btn);
  uncheck_quietly(ui_.cable_btn);
  s._cable_single_line_mode = false;
  if (hooks_.leave_single_line_panel) hooks_.leave_single_line_panel();
  s._cable_pick_mode_on = false;
  view_.set_cable_pick_enabled(false);
  view_.unsetCursor();
  // The magic button is off while a cable mode is on; its picking goes off with the cable modes.
  view_.set_magic_pick_enabled(false);
}

void ToolModes::undo_single_line_click() {
  // The message covers both a hook that is not set and one that reports no click; the first test
  // keeps an empty hook from being called.
  if (!hooks_.undo_single_line_click || !hooks_.undo_single_line_click()) {
    show_status(QStringLiteral("Geri alınacak tek çizgi tıklaması yok (Ctrl+Z)."));
  }
}

bool ToolModes::keyPressEvent(QKeyEvent* event) {
  SceneState& s = scene_;
  if (is_undo_key(event)) {
    // Outside single-line mode the key is reported as unused, so others may still take it.
    if (!ui_.cable_line_btn->isChecked()) return false;
    // A text field keeps Ctrl+Z while it has typing of its own to undo.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
      if (edit->isUndoAvailable()) return false;
    }
    undo_single_line_click();
    return true;
  }
  if (event->key() != Qt::Key_Escape) return false;
  // One mode per press, in this order.
  if (s._box_pick_mode_on) {
    uncheck_quietly(ui_.box_pick_btn);
    _exit_box_pick_mode();
    show_status(QStringLiteral("Kutu eşleşme iptal edildi."));
    return true;
  }
  if (s._region_mode_on) {
    uncheck_quietly(ui_._btn_define_region);
    s._region_mode_on = false;
    s._region_drag_start.reset();
    s._region_drag_end.reset();
    refresh_region_overlay();
    show_status(QStringLiteral("Kat tanımla iptal edildi."));
    return true;
  }
  if (ui_.magic_btn->isChecked()) {
    uncheck_quietly(ui_.magic_btn);
    view_.set_magic_pick_enabled(false);
    show_status(QStringLiteral("Sihirli seçim iptal edildi."));
    return true;
  }
  if (ui_.cable_btn->isChecked() || ui_.cable_line_btn->isChecked()) {
    close_cable_modes();
    show_status(QStringLiteral("Kablo modu kapatıldı."));
    return true;
  }
  return false;
}

// False lets the field handle the key. After typing, Ctrl+Z first undoes the text; once the field
// has nothing left to undo, the next press takes back a click.
bool ToolModes::filter_line_edit_key(QLineEdit* edit, QKeyEvent* event) {
  if (!is_undo_key(event) || !ui_.cable_line_btn->isChecked()) return false;
  // Ctrl+Shift+Z is the field's redo; Ctrl+Z its undo. Either stays with the field while it has
  // something of its own to act on.
  const bool own = (event->modifiers() & Qt::ShiftModifier) ? edit->isRedoAvailable() : edit->isUndoAvailable();
  if (own) return false;
  undo_single_line_click();
  return true;
}

void ToolModes::watch_line_edit(QLineEdit* edit) { edit->installEventFilter(&key_filter_); }

bool ToolModes::drag(QMouseEvent* e, bool region) {
  SceneState& s = scene_;
  // References into the scene let one body serve both kinds of drag and show the corners to the
  // overlay refresh while the drag runs.
  std::optional<Point>& start = region ? s._region_drag_start : s._box_drag_start;
  std::optional<Point>& end = region ? s._region_drag_end : s._box_drag_end;
  auto refresh = [&] {
    if (region) {
      refresh_region_overlay();
    } else {
      _refresh_box_overlay();
    }
  };
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      if (e->button() != Qt::LeftButton) return false;
      // Corners are held in drawing coordinates, so a zoom during the drag moves the draft with
      // the drawing.
      start = to_point(view_.widget_to_norm(e->pos()));
      // The end starts on the first corner, so a click without movement gives a rectangle of zero
      // size. The region branch drops it, while the box hook still receives it.
      end = start;
      refresh();
      return true;
    case QEvent::MouseMove:
      // Without a start no drag is running, so the movement is left to the view.
      if (!start) return false;
      end = to_point(view_.widget_to_norm(e->pos()));
      refresh();
      return true;
    case QEvent::MouseButtonRelease: {
      if (e->button() != Qt::LeftButton || !start) return false;
      // Copied before the resets below, which come ahead of the hooks so that a hook finds no drag
      // in progress.
      const Point a = *start;
      const Point b = to_point(view_.widget_to_norm(e->pos()));
      const Rect r = _norm_rect(a.first, a.second, b.first, b.second);
      start.reset();
      end.reset();
      if (region) {
        // The rectangle is min x, min y, max x, max y. Dragging from (0.5, 0.2) to (0.3, 0.6)
        // gives a width of 0.2 and a height of 0.4, so it passes; both sides must reach the
        // minimum.
        if (r[2] - r[0] >= kMinRegionSize && r[3] - r[1] >= kMinRegionSize) {
          if (hooks_.region_drawn) hooks_.region_drawn(r);
        }
        // Runs after the hook, and also for a rectangle that is too small, so the draft disappears
        // either way.
        refresh_region_overlay();
      } else {
        overlay_.set_box_draft(std::nullopt);
        // The box tools judge the size themselves.
        if (hooks_.box_drawn) hooks_.box_drawn(r);
      }
      return true;
    }
    default:
      return false;
  }
}

bool ToolModes::filter_view_event(QEvent* event) {
  const QEvent::Type t = event->type();
  // The type has to be checked before the cast below, which is valid only for mouse events.
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
  const SceneState& s = scene_;
  // Without the scene's normalized buffer no drag starts, and the view keeps its events.
  if (!s._norm_buf_full) return false;
  auto* e = static_cast<QMouseEvent*>(event);
  if (s._region_mode_on) return drag(e, true);
  if (s._box_pick_mode_on) return drag(e, false);
  return false;
}

}  // namespace velkora::app
