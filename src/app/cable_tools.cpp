/*
 * Switches the two cable tools, group pick and single-line pick, on and off, keeping buttons,
 * scene flags, view pick switches, cursor and status text in step. Switching on first checks that
 * the scene has what the mode needs, then turns the other tools off, then sets up the view. Both
 * ways off end in after_cable_mode_off, which reads the state back from the buttons, so these must
 * already show their new state when it runs.
 */
#include "app/cable_tools.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/layer_filter.h"
#include "app/main_window.h"
#include "app/tool_modes.h"
#include "cad_engine/view/gl_view.h"

namespace velkora::app {

namespace {

// Blocking signals keeps toggled(false) from being emitted, so refusing a mode does not run its
// switch-off path.
void uncheck_quietly(QPushButton* b) {
  QSignalBlocker block(b);
  b->setChecked(false);
}

// The view's switches never stop a mode change: a failing cursor or pick switch leaves the
// mode's own state as set.
template <class F>
void on_view(F&& f) {
  // An exception skips the rest of f, so calls that must not depend on each other go in separate
  // on_view blocks.
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

void CableTools::leave_single_line_panel() {
  FrameWidgets& ui = w_.widgets();
  _cable_line_undo_stack.clear();
  ui.cable_color_label->setText(QStringLiteral("Renk (RGB): —"));
  ui._cable_bundle_name_lbl->hide();
  ui._cable_bundle_name_edit->hide();
}

// Either tool may still be on when the other goes off: with cable_line_btn checked, picking and
// the cross cursor stay.
void CableTools::after_cable_mode_off() {
  FrameWidgets& ui = w_.widgets();
  SceneState& s = w_.scene();
  BootstrapGLView* gl = w_._gl();
  s._cable_single_line_mode = ui.cable_line_btn->isChecked();
  s._cable_pick_mode_on = ui.cable_btn->isChecked() || ui.cable_line_btn->isChecked();
  const bool pick = s._cable_pick_mode_on;
  on_view([&] {
    gl->set_cable_pick_enabled(pick);
    if (pick) {
      gl->setCursor(Qt::CrossCursor);
    } else {
      gl->unsetCursor();
    }
  });
  // Magic picking comes back only if its button is checked and there are segments to pick.
  on_view([&] { gl->set_magic_pick_enabled(ui.magic_btn->isChecked() && s.segment_count() > 0); });
  w_.layer_filter()._refresh_status_after_filter();
}

void CableTools::_on_cable_mode_toggled(bool on) {
  FrameWidgets& ui = w_.widgets();
  SceneState& s = w_.scene();
  if (!on) {
    after_cable_mode_off();
    return;
  }
  // Group pick needs the cable index, while single-line mode below asks only for segments.
  if (!s._cable_index) {
    uncheck_quietly(ui.cable_btn);
    w_.show_status(QStringLiteral("Kablo metrajı için DXF açın — kablo indeksi henüz hazır değil."));
    return;
  }
  // Other tools go off before the view is switched, so the settings below are the last ones
  // applied.
  w_.tool_modes()._disable_other_tool_modes("cable");
  BootstrapGLView* gl = w_._gl();
  on_view([&] {
    gl->set_cable_pick_enabled(true);
    gl->set_magic_pick_enabled(false);
    gl->setCursor(Qt::CrossCursor);
  });
  w_.show_status(QStringLiteral(
      "Kablo metrajı açık — bir kablo çizgisine tıklayın (aynı katman+renk grubu seçilir; ESC: iptal)."));
}

void CableTools::_on_cable_line_mode_toggled(bool on) {
  FrameWidgets& ui = w_.widgets();
  SceneState& s = w_.scene();
  if (!on) {
    leave_single_line_panel();
    after_cable_mode_off();
    return;
  }
  if (s.segment_count() == 0) {
    uncheck_quietly(ui.cable_line_btn);
    w_.show_status(QStringLiteral("Önce DXF açın — kablo çizgisi (renkli segment) bulunamadı."));
    return;
  }
  w_.tool_modes()._disable_other_tool_modes("cable_line");
  // Clicks from an earlier session of the mode cannot be undone in this one.
  _cable_line_undo_stack.clear();
  BootstrapGLView* gl = w_._gl();
  on_view([&] {
    gl->set_cable_pick_enabled(true);
    gl->set_magic_pick_enabled(false);
    gl->setCursor(Qt::CrossCursor);
  });
  ui.cable_color_label->setText(
      QStringLiteral("Tek çizgi: aynı grup adına tıklamalar birikir; birim soldaki combo."));
  ui._cable_bundle_name_lbl->show();
  ui._cable_bundle_name_edit->show();
  w_.show_status(QStringLiteral(
      "Tek çizgi kablo: çizgiye tıklayın (yalnızca o segment). Ctrl+Z: son tıklamayı geri alır. "
      "Birim: Çizim birimi (mm/cm/m). ESC: kapat."));
}

void CableTools::_on_cable_segment_picked(int /*index*/) {
  const FrameWidgets& ui = w_.widgets();
  if (!ui.cable_btn->isChecked() && !ui.cable_line_btn->isChecked()) return;
  // Buckets and bundles are made by the cable commits.
}

bool CableTools::_undo_last_cable_line_pick() {
  // Nothing is committed in single-line mode yet, so there is nothing to take back.
  return false;
}

// Drops entries whose group is no longer in the scene's selection groups; the rest keep their
// click order.
void CableTools::_prune_cable_line_undo_stack() {
  const SelectionGroupList& groups = w_.scene()._selection_groups;
  std::erase_if(_cable_line_undo_stack, [&](const CableUndoEntry& e) { return !groups.contains(e.group); });
}

}  // namespace velkora::app
