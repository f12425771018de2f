#include "app/takeoff/tool_modes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/symbol_tools.h"
#include "cad_engine/view/gl_view.h"

namespace velkora::app {

namespace {

// A region drag narrower or lower than this (normalized units) adds no region.
constexpr double kMinRegionSize = 1e-6;

// The view's cursor and pick switches never stop a mode change.
template <class F>
void on_view(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

bool is_undo_key(const QKeyEvent* e) {
  return e->key() == Qt::Key_Z && (e->modifiers() & Qt::ControlModifier);
}

Point to_point(const QPointF& p) { return {p.x(), p.y()}; }

}  // namespace

void ToolModes::uncheck_quietly(QPushButton* b) {
  QSignalBlocker block(b);
  b->setChecked(false);
}

void ToolModes::_disable_other_tool_modes(std::string_view keep) {
  FrameWidgets& ui = w_.widgets();
  SceneState& s = w_.scene();
  BootstrapGLView* gl = w_._gl();
  // 1. Magic pick.
  if (keep != "magic" && ui.magic_btn->isChecked()) {
    uncheck_quietly(ui.magic_btn);
    on_view([&] { gl->set_magic_pick_enabled(false); });
  }
  // 2. Cable bucket.
  if (keep != "cable" && ui.cable_btn->isChecked()) uncheck_quietly(ui.cable_btn);
  // 3. Single-line cable, with its panel state.
  if (keep != "cable_line" && ui.cable_line_btn->isChecked()) {
    uncheck_quietly(ui.cable_line_btn);
    w_.cable_tools().leave_single_line_panel();
  }
  // 4. Cable flags and the view's cable picking follow the two buttons.
  s._cable_single_line_mode = ui.cable_line_btn->isChecked();
  s._cable_pick_mode_on = ui.cable_btn->isChecked() || ui.cable_line_btn->isChecked();
  const bool cable_pick = s._cable_pick_mode_on;
  on_view([&] {
    gl->set_cable_pick_enabled(cable_pick);
    if (!cable_pick) gl->unsetCursor();
  });
  // 5. Box pick.
  if (keep != "box" && ui.box_pick_btn->isChecked()) {
    uncheck_quietly(ui.box_pick_btn);
    _exit_box_pick_mode();
  }
  // 6. Region drawing, with any draft.
  if (keep != "region" && ui._btn_define_region->isChecked()) {
    uncheck_quietly(ui._btn_define_region);
    s._region_mode_on = false;
    s._region_drag_start.reset();
    s._region_drag_end.reset();
    w_.region_tools()._refresh_region_overlay();
  }
}

void ToolModes::_on_region_define_toggled(bool on) {
  if (on) _disable_other_tool_modes("region");
  SceneState& s = w_.scene();
  s._region_mode_on = on;
  s._region_drag_start.reset();
  s._region_drag_end.reset();
  w_.region_tools()._refresh_region_overlay();
  w_.show_status(on ? QStringLiteral("Kat tanımla açık — tuvalde dikdörtgen sürükleyin (ESC: iptal).")
                    : QStringLiteral("Kat tanımla kapalı."));
}

void ToolModes::_on_magic_mode_toggled(bool on) {
  if (on) _disable_other_tool_modes("magic");
  const bool pick = on && w_.scene().segment_count() > 0;
  BootstrapGLView* gl = w_._gl();
  on_view([&] { gl->set_magic_pick_enabled(pick); });
  w_.show_status(on ? QStringLiteral("Sihirli seçim açık — sembole tıklayın (ESC: iptal).")
                    : QStringLiteral("Sihirli seçim kapalı."));
}

void ToolModes::_on_box_mode_toggled(bool on) {
  if (!on) {
    _exit_box_pick_mode();
    w_.show_status(QStringLiteral("Kutu eşleşme kapalı."));
    return;
  }
  _disable_other_tool_modes("box");
  SceneState& s = w_.scene();
  s._box_pick_mode_on = true;
  s._box_drag_start.reset();
  s._box_drag_end.reset();
  BootstrapGLView* gl = w_._gl();
  on_view([&] { gl->setCursor(Qt::CrossCursor); });
  w_.show_status(
      QStringLiteral("Kutu eşleşme açık — sembolü çevreleyen küçük bir kare çizin (ESC: iptal)."));
}

void ToolModes::_exit_box_pick_mode() {
  SceneState& s = w_.scene();
  s._box_pick_mode_on = false;
  s._box_drag_start.reset();
  s._box_drag_end.reset();
  HighlightOverlay* overlay = w_.widgets()._canvas_host->overlay;
  BootstrapGLView* gl = w_._gl();
  on_view([&] { overlay->set_box_draft(std::nullopt); });
  on_view([&] { gl->unsetCursor(); });
}

void ToolModes::_refresh_box_overlay() {
  const SceneState& s = w_.scene();
  std::optional<NormRect> draft;
  if (s._box_drag_start && s._box_drag_end) {
    draft = _norm_rect(s._box_drag_start->first, s._box_drag_start->second, s._box_drag_end->first,
                       s._box_drag_end->second);
  }
  w_.widgets()._canvas_host->overlay->set_box_draft(draft);
}

void ToolModes::close_cable_modes() {
  FrameWidgets& ui = w_.widgets();
  SceneState& s = w_.scene();
  uncheck_quietly(ui.cable_line_btn);
  uncheck_quietly(ui.cable_btn);
  s._cable_single_line_mode = false;
  w_.cable_tools().leave_single_line_panel();
  s._cable_pick_mode_on = false;
  BootstrapGLView* gl = w_._gl();
  on_view([&] {
    gl->set_cable_pick_enabled(false);
    gl->unsetCursor();
  });
  // The magic button is off while a cable mode is on; its picking goes off with the cable modes.
  on_view([&] { gl->set_magic_pick_enabled(false); });
}

void ToolModes::undo_single_line_click() {
  if (!w_.cable_tools()._undo_last_cable_line_pick()) {
    w_.show_status(QStringLiteral("Geri alınacak tek çizgi tıklaması yok (Ctrl+Z)."));
  }
}

bool ToolModes::keyPressEvent(QKeyEvent* event) {
  FrameWidgets& ui = w_.widgets();
  SceneState& s = w_.scene();
  if (is_undo_key(event)) {
    if (!ui.cable_line_btn->isChecked()) return false;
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
    uncheck_quietly(ui.box_pick_btn);
    _exit_box_pick_mode();
    w_.show_status(QStringLiteral("Kutu eşleşme iptal edildi."));
    return true;
  }
  if (s._region_mode_on) {
    uncheck_quietly(ui._btn_define_region);
    s._region_mode_on = false;
    s._region_drag_start.reset();
    s._region_drag_end.reset();
    w_.region_tools()._refresh_region_overlay();
    w_.show_status(QStringLiteral("Kat tanımla iptal edildi."));
    return true;
  }
  if (ui.magic_btn->isChecked()) {
    uncheck_quietly(ui.magic_btn);
    BootstrapGLView* gl = w_._gl();
    on_view([&] { gl->set_magic_pick_enabled(false); });
    w_.show_status(QStringLiteral("Sihirli seçim iptal edildi."));
    return true;
  }
  if (ui.cable_btn->isChecked() || ui.cable_line_btn->isChecked()) {
    close_cable_modes();
    w_.show_status(QStringLiteral("Kablo modu kapatıldı."));
    return true;
  }
  return false;
}

bool ToolModes::filter_line_edit_key(QLineEdit* edit, QKeyEvent* event) {
  if (!is_undo_key(event) || !w_.widgets().cable_line_btn->isChecked()) return false;
  // Ctrl+Shift+Z is the field's redo; Ctrl+Z its undo. Either stays with the field while it has
  // something of its own to act on.
  const bool own = (event->modifiers() & Qt::ShiftModifier) ? edit->isRedoAvailable() : edit->isUndoAvailable();
  if (own) return false;
  undo_single_line_click();
  return true;
}

void ToolModes::watch_line_edit(QLineEdit* edit) { edit->installEventFilter(&w_); }

bool ToolModes::drag(QMouseEvent* e, bool region) {
  SceneState& s = w_.scene();
  std::optional<Point>& start = region ? s._region_drag_start : s._box_drag_start;
  std::optional<Point>& end = region ? s._region_drag_end : s._box_drag_end;
  auto refresh = [&] {
    if (region) {
      w_.region_tools()._refresh_region_overlay();
    } else {
      _refresh_box_overlay();
    }
  };
  BootstrapGLView* gl = w_._gl();
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      if (e->button() != Qt::LeftButton) return false;
      // Corners are held in drawing coordinates, so a zoom during the drag moves the draft with
      // the drawing.
      start = to_point(gl->widget_to_norm(e->pos()));
      end = start;
      refresh();
      return true;
    case QEvent::MouseMove:
      if (!start) return false;
      end = to_point(gl->widget_to_norm(e->pos()));
      refresh();
      return true;
    case QEvent::MouseButtonRelease: {
      if (e->button() != Qt::LeftButton || !start) return false;
      const Point a = *start;
      const Point b = to_point(gl->widget_to_norm(e->pos()));
      const Rect r = _norm_rect(a.first, a.second, b.first, b.second);
      start.reset();
      end.reset();
      if (region) {
        if (r[2] - r[0] >= kMinRegionSize && r[3] - r[1] >= kMinRegionSize) {
          w_.region_tools()._on_region_drag_finished(r);
        }
        w_.region_tools()._refresh_region_overlay();
      } else {
        w_.widgets()._canvas_host->overlay->set_box_draft(std::nullopt);
        // The box tools judge the size themselves.
        w_.symbol_tools()._on_box_picked(r);
      }
      return true;
    }
    default:
      return false;
  }
}

bool ToolModes::filter_view_event(QEvent* event) {
  const QEvent::Type t = event->type();
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
  const SceneState& s = w_.scene();
  if (!s._norm_buf_full) return false;
  auto* e = static_cast<QMouseEvent*>(event);
  if (s._region_mode_on) return drag(e, true);
  if (s._box_pick_mode_on) return drag(e, false);
  return false;
}

}  // namespace velkora::app
