/*
 * Turns clicks on drawing lines into cable groups with lengths in drawing units and in metres. A
 * mode button's slot switches the view's picking on or off, and a picked segment then goes either
 * to the single-line commit or, through a bucket lookup, to the bucket commit. Both commits check
 * the group list's guard keys first, so the same pick is not counted twice, and hand over the new
 * key together with the change. Single-line commits also push an undo entry, which stays usable
 * until that mode is entered or left. A unit change recomputes metres from the stored raw lengths.
 */
#include "app/takeoff/cable_tools.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "app/shell/window_frame.h"
#include "cad_engine/takeoff/cable_tools.h"
#include "cad_engine/view/gl_view.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

// Used when a mode refuses to start. With signals blocked, the button's toggled(false) does not
// reach the slot, so the "off" branch and its status refresh do not run for a mode that was never
// on.
void uncheck_quietly(QPushButton* b) {
  QSignalBlocker block(b);
  b->setChecked(false);
}

// std::unique drops only neighbouring repeats, so the sort has to come first: {7, 3, 7} becomes
// {3, 7, 7} and then {3, 7}.
std::vector<std::int64_t> sorted_unique(std::span<const std::int64_t> v) {
  std::vector<std::int64_t> out(v.begin(), v.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QString metres_text(double m) { return qfixed(m, 2) + QStringLiteral(" m"); }

}  // namespace

// The frame widgets, scene, view and prompts are kept as references and must outlive this object;
// the status sink and the hooks are moved in and owned.
CableTools::CableTools(FrameWidgets& ui, SceneState& scene, BootstrapGLView& view, ui::Prompts& prompts,
                       QWidget* dialog_parent, StatusSink status, CableToolHooks hooks)
    : ui_(ui),
      scene_(scene),
      view_(view),
      prompts_(prompts),
      dialog_parent_(dialog_parent),
      status_(std::move(status)),
      hooks_(std::move(hooks)) {}

void CableTools::show_status(const QString& text) {
  if (status_) status_(text, 0);
}

void CableTools::tour_event(const std::string& event) {
  if (hooks_.tour_event) hooks_.tour_event(event);
}

void CableTools::leave_single_line_panel() {
  // Clicks made before the panel closes can no longer be taken back; their groups stay in the
  // list.
  _cable_line_undo_stack.clear();
  ui_.cable_color_label->setText(QStringLiteral("Renk (RGB): —"));
  ui_._cable_bundle_name_lbl->hide();
  ui_._cable_bundle_name_edit->hide();
}

void CableTools::after_cable_mode_off() {
  SceneState& s = scene_;
  // The state comes from the buttons rather than from the slot that called. When one cable mode
  // goes off because the other has just been checked, picking and the cross cursor therefore stay
  // on.
  s._cable_single_line_mode = ui_.cable_line_btn->isChecked();
  s._cable_pick_mode_on = ui_.cable_btn->isChecked() || ui_.cable_line_btn->isChecked();
  const bool pick = s._cable_pick_mode_on;
  view_.set_cable_pick_enabled(pick);
  if (pick) {
    view_.setCursor(Qt::CrossCursor);
  } else {
    view_.unsetCursor();
  }
  view_.set_magic_pick_enabled(ui_.magic_btn->isChecked() && s.segment_count() > 0);
  // Comes last, so the refresh sees the mode flags already updated.
  if (hooks_.refresh_status) hooks_.refresh_status();
}

void CableTools::_on_cable_mode_toggled(bool on) {
  SceneState& s = scene_;
  if (!on) {
    after_cable_mode_off();
    return;
  }
  // A bucket can only be looked up through the cable index, so the mode does not start without
  // one.
  if (!s._cable_index) {
    uncheck_quietly(ui_.cable_btn);
    show_status(QStringLiteral("Kablo metrajı için DXF açın — kablo indeksi henüz hazır değil."));
    return;
  }
  // The other modes go off before the view is set up. Switching one off can run
  // after_cable_mode_off, which may turn magic picking on again, so the calls below must have the
  // last word.
  if (hooks_.disable_other_modes) hooks_.disable_other_modes("cable");
  view_.set_cable_pick_enabled(true);
  view_.set_magic_pick_enabled(false);
  view_.setCursor(Qt::CrossCursor);
  show_status(QStringLiteral(
      "Kablo metrajı açık — bir kablo çizgisine tıklayın (aynı katman+renk grubu seçilir; ESC: iptal)."));
}

void CableTools::_on_cable_line_mode_toggled(bool on) {
  SceneState& s = scene_;
  if (!on) {
    leave_single_line_panel();
    after_cable_mode_off();
    return;
  }
  // Single-line picking does without the cable index; a scene with at least one segment is enough.
  if (s.segment_count() == 0) {
    uncheck_quietly(ui_.cable_line_btn);
    show_status(QStringLiteral("Önce DXF açın — kablo çizgisi (renkli segment) bulunamadı."));
    return;
  }
  if (hooks_.disable_other_modes) hooks_.disable_other_modes("cable_line");
  // Undo starts empty on each entry, so Ctrl+Z reaches only clicks made since the mode was
  // switched on.
  _cable_line_undo_stack.clear();
  view_.set_cable_pick_enabled(true);
  view_.set_magic_pick_enabled(false);
  view_.setCursor(Qt::CrossCursor);
  ui_.cable_color_label->setText(
      QStringLiteral("Tek çizgi: aynı grup adına tıklamalar birikir; birim soldaki combo."));
  ui_._cable_bundle_name_lbl->show();
  ui_._cable_bundle_name_edit->show();
  show_status(QStringLiteral(
      "Tek çizgi kablo: çizgiye tıklayın (yalnızca o segment). Ctrl+Z: son tıklamayı geri alır. "
      "Birim: Çizim birimi (mm/cm/m). ESC: kapat."));
}

// A combo item without data, or no current item at all, counts as "auto", and the scene's unit
// label then decides the factor.
double CableTools::_meter_factor_for_current() const {
  const QString data = ui_.cable_unit_combo->currentData().toString();
  const std::string choice = data.isEmpty() ? std::string("auto") : ss(data);
  return takeoff::metre_factor_for_choice(choice, scene_._last_ins_units);
}

void CableTools::_on_cable_units_changed() {
  SceneState& s = scene_;
  // Only an explicit unit counts as the user setting one; going back to the automatic item is not.
  try {
    const QString data = ui_.cable_unit_combo->currentData().toString();
    if (data == QLatin1String("mm") || data == QLatin1String("cm") || data == QLatin1String("m")) {
      tour_event("cable_unit_set");
    }
  } catch (const std::exception& e) {
    // A failing tour hook is logged and passed over, because the metres below must still follow
    // the new unit.
    platform::log_ignored("cable tools: tell the tour of a unit choice", e);
  }
  if (s._selection_groups.empty()) {
    if (hooks_.refresh_totals) hooks_.refresh_totals();
    return;
  }
  const double factor = _meter_factor_for_current();
  // One flag for the whole pass: the list is told once, after the last group has its new metres,
  // so listeners do not see a mix of old and new units.
  bool changed = false;
  for (const auto& e : s._selection_groups) {
    // The loop entry is const; looking the group up by id gives one that can be written.
    SelectionGroup* g = s._selection_groups.find(e.id);
    if (!g || !g->is_cable()) continue;
    // A group restored from a project may lack a numeric length in drawing units; it keeps its
    // metres as they were.
    const takeoff::CableLengths lengths{g->seg_idx && !g->seg_idx->empty(), g->length_raw};
    // Metres are derived afresh from the raw length, not from the old metres, so repeated unit
    // changes add up no rounding error.
    if (const auto m = takeoff::length_m_for_unit(lengths, factor)) {
      g->length_m = *m;
      changed = true;
    }
  }
  // Recomputed metres: the list announces them (results stale, rows, totals); else the totals only.
  if (changed) {
    s._selection_groups.changed({GroupListChange::Kind::lengths});
  } else if (hooks_.refresh_totals) {
    hooks_.refresh_totals();
  }
}

bool CableTools::_segment_in_region(std::int64_t index, const std::optional<Rect>& rect) const {
  if (!rect) return true;
  if (!scene_._norm_buf_full) return false;
  return takeoff::_segment_in_region(scene_._norm_buf_full, index, rect);
}

void CableTools::_on_cable_segment_picked(int index) {
  const SceneState& s = scene_;
  if (!ui_.cable_btn->isChecked() && !ui_.cable_line_btn->isChecked()) return;
  if (index < 0) {
    show_status(QStringLiteral("Tıklanan yerde kablo yok — LINE/POLYLINE çizgisinin üzerine tıklayın."));
    return;
  }
  if (!s._norm_buf_full) {
    show_status(QStringLiteral("Kablo verisi hazır değil — DXF'i yeniden yükleyin."));
    return;
  }
  // The bound check comes before the index is used for any lookup; an index past the last segment
  // is dropped without a message.
  if (static_cast<std::size_t>(index) >= s.segment_count()) return;
  // Tested before the bucket lookup, so the single-line mode wins if both buttons are checked.
  if (ui_.cable_line_btn->isChecked()) {
    _commit_single_cable_segment(index);
    return;
  }
  using Outcome = takeoff::BucketPick::Outcome;
  // The lookup itself changes nothing in the scene. Its key and indices are used for the commit
  // outcome alone; the other outcomes only pick a message.
  const takeoff::BucketPick pick = takeoff::pick_cable_bucket(s._norm_buf_full, s._layer_per_segment,
                                                              s._cable_index.get(), index, _active_region_rect(s));
  switch (pick.outcome) {
    case Outcome::no_index:
      show_status(QStringLiteral("Kablo verisi hazır değil — DXF'i yeniden yükleyin."));
      return;
    case Outcome::no_layers:
      show_status(QStringLiteral("Katman bilgisi eksik — kablo gruplanamadı."));
      return;
    case Outcome::no_signature:
      show_status(QStringLiteral("Kablo imzası okunamadı."));
      return;
    case Outcome::no_bucket:
      show_status(QStringLiteral("Bu kablo için eşleşen başka segment bulunamadı."));
      return;
    case Outcome::outside_region:
      show_status(QStringLiteral("Bu kablo aktif kat dışında — 'Tüm çizim' moduna geçip tekrar deneyin."));
      return;
    case Outcome::commit:
      _commit_cable_group(pick.key, pick.indices);
      return;
  }
}

bool CableTools::_commit_cable_group(const takeoff::CableKey& key, std::span<const std::int64_t> indices) {
  SceneState& s = scene_;
  // The record holds its indices ascending and each once, whatever order a caller hands in.
  std::vector<std::int64_t> idx = sorted_unique(indices);
  if (idx.empty()) return false;
  // Built from the sorted list, so the same segments in another order give the same key and are
  // recognised as already chosen.
  GuardKey guard = GuardKey::of_indices(idx);
  if (s._selection_groups._seen_magic_groups().contains(guard)) {
    prompts_.warning(dialog_parent_, QStringLiteral("Metraj"), QStringLiteral("Bu kablo grubu zaten seçili."));
    return false;
  }
  const takeoff::Rgba colour = s._selection_groups.next_palette_colour();
  const takeoff::CableBucketGroup d =
      takeoff::describe_cable_bucket(key, idx, s._norm_buf_full, s._layer_per_segment, _meter_factor_for_current());
  SelectionGroup g;
  g.kind = "cable";
  g.name = d.name;
  g.color = colour;
  // Copied, not moved, because the status text below still needs the number of indices.
  g.seg_idx = idx;
  g.length_raw = d.length_raw;
  g.length_m = d.length_m;
  g.visible = true;
  g.region_idx = _active_region_index(s);
  // The guard enters the list with the group, so a second click on this bucket ends at the warning
  // above.
  s._selection_groups.append(std::move(g), {std::move(guard)});
  show_status(qs(takeoff::cable_bucket_status(d, idx.size())));
  tour_event("cable_bucket");
  return true;
}

std::string CableTools::_cable_line_active_bundle_name() const {
  return takeoff::active_bundle_name(ss(ui_._cable_bundle_name_edit->text()));
}

// Recomputes everything from the full line list instead of adding or subtracting one length, so
// adding and undoing share one path and cannot drift apart. The bundle name must be set
// beforehand; without one the default name is used.
void CableTools::reshape_bundle(SelectionGroup& g, std::vector<std::int64_t> seg_idx) const {
  const SceneState& s = scene_;
  const std::string bn = g.bundle_name.value_or(std::string(takeoff::kDefaultBundleName));
  g.length_raw = takeoff::cable_total_length_raw(s._norm_buf_full, seg_idx);
  // A raw length of 2500 with the millimetre factor 0.001 gives 2.5 m.
  g.length_m = *g.length_raw * _meter_factor_for_current();
  g.name = takeoff::bundle_group_name(bn, seg_idx.size());
  // Moved last, since the length and the line count above are still read from it.
  g.seg_idx = std::move(seg_idx);
}

bool CableTools::_commit_single_cable_segment(std::int64_t index) {
  SceneState& s = scene_;
  // Checks the buffer and the range itself, as this can be called without going through the click
  // handler.
  if (!s._norm_buf_full || index < 0 || static_cast<std::size_t>(index) >= s.segment_count()) return false;
  if (!_segment_in_region(index, _active_region_rect(s))) {
    show_status(QStringLiteral("Bu çizgi aktif kat dışında — 'Tüm çizim' moduna geçip tekrar deneyin."));
    return false;
  }
  SelectionGroupList& groups = s._selection_groups;
  const GuardKey line = GuardKey::of_index(index);
  if (groups._seen_magic_groups().contains(line)) {
    prompts_.information(dialog_parent_, QStringLiteral("Kablo"),
                         QStringLiteral("Bu çizgi zaten başka bir seçimde veya bu grupta sayılmış."));
    return false;
  }
  const std::string bn = _cable_line_active_bundle_name();
  // The first bundle with exactly this name takes the line. Typing a new name therefore starts
  // another bundle at the next click, and typing the old one again continues the earlier bundle.
  const auto bundle = std::find_if(groups.begin(), groups.end(), [&](const SelectionGroupList::Entry& e) {
    return e.group.is_bundle() && e.group.bundle_name && *e.group.bundle_name == bn;
  });

  if (bundle != groups.end()) {
    const GroupId id = bundle->id;
    SelectionGroup& g = *groups.find(id);
    std::vector<std::int64_t> idx = g.seg_idx.value_or(std::vector<std::int64_t>{});
    // A bundle restored from a project holds its lines without guarding them.
    if (std::find(idx.begin(), idx.end(), index) != idx.end()) {
      prompts_.information(dialog_parent_, QStringLiteral("Kablo"), QStringLiteral("Bu çizgi zaten bu grupta."));
      return false;
    }
    reshape_bundle(g, takeoff::with_segment(std::move(idx), index));
    // The count and the metres are read before the key is entered, because that announcement runs
    // listeners and the group reference is not needed after it.
    const std::size_t lines = g.seg_idx->size();
    const double metres = *g.length_m;
    _cable_line_undo_stack.push_back({CableUndoEntry::Op::Append, id, index});
    // The bundle is done: its new key announces it (results stale, rows, overlay, totals).
    groups.enter_key(id, line);
    show_status(QStringLiteral("\"") + qs(bn) + QStringLiteral("\" · ") + qint(static_cast<long long>(lines)) +
                QStringLiteral(" çizgi · ") + metres_text(metres));
    tour_event("cable_line_pick");
    return true;
  }

  SelectionGroup g;
  g.kind = "cable";
  g.color = groups.next_palette_colour();
  g.bundle_name = bn;
  // Needs the bundle name set above, as the group's name is built from it. The factor in force now
  // gives the first metres.
  reshape_bundle(g, {index});
  g.visible = true;
  g.region_idx = _active_region_index(s);
  g.cable_line_bundle = true;
  // Read here because the group is moved into the list on the next line.
  const double metres = *g.length_m;
  const GroupId id = groups.append(std::move(g), {line});
  // Pushed after the append, which is what supplies the id. Undoing this entry removes the whole
  // bundle, not just the line.
  _cable_line_undo_stack.push_back({CableUndoEntry::Op::New, id, index});
  show_status(QStringLiteral("Grup \"") + qs(bn) + QStringLiteral("\" başladı · 1 çizgi · ") + metres_text(metres) +
              QStringLiteral(" (aynı isimle tıklamaya devam)"));
  tour_event("cable_line_pick");
  return true;
}

bool CableTools::_undo_last_cable_line_pick() {
  SelectionGroupList& groups = scene_._selection_groups;
  while (!_cable_line_undo_stack.empty()) {
    const CableUndoEntry entry = _cable_line_undo_stack.back();
    _cable_line_undo_stack.pop_back();
    SelectionGroup* g = groups.find(entry.group);
    if (!g) continue;
    if (entry.op == CableUndoEntry::Op::New) {
      groups.remove(entry.group);
      show_status(QStringLiteral("Son tek çizgi grubu geri alındı (Ctrl+Z)."));
      tour_event("cable_undo");
      return true;
    }
    // The line has left the bundle in some other way, so this entry has nothing to take back and
    // the next older one is tried.
    if (!g->seg_idx || std::find(g->seg_idx->begin(), g->seg_idx->end(), entry.segment) == g->seg_idx->end()) {
      continue;
    }
    std::vector<std::int64_t> rest = takeoff::without_segment(*g->seg_idx, entry.segment);
    // Taking the last line removes the bundle, so undo does not leave a group with zero lines.
    if (rest.empty()) {
      // The removal frees the line's key with the bundle's others.
      groups.remove(entry.group);
    } else {
      // The bundle is reshaped first: giving its key back announces it.
      reshape_bundle(*g, std::move(rest));
      groups.release_key(entry.group, GuardKey::of_index(entry.segment));
    }
    show_status(QStringLiteral("Son çizgi tıklaması geri alındı (Ctrl+Z)."));
    tour_event("cable_undo");
    return true;
  }
  return false;
}

void CableTools::_prune_cable_line_undo_stack() {
  const SelectionGroupList& groups = scene_._selection_groups;
  // The remaining entries keep their order, so the newest is still at the back, where undo takes
  // it.
  std::erase_if(_cable_line_undo_stack, [&](const CableUndoEntry& e) { return !groups.contains(e.group); });
}

}  // namespace velkora::app
