/*
 * Turns a click or a box on loose lines into one "exploded" selection group. Both entry points
 * take a view of the scene from loose_scene(), let a planning function in takeoff decide, and then
 * act on the plan by showing a status, asking the user or committing segments. The click and box
 * paths meet in _commit_exploded_group(), which refuses a set that is already a group, names the
 * new one and appends it. The box's question can be answered in advance by _exploded_auto_action,
 * which outlives the single call.
 */
#include "app/takeoff/loose_line_tools.h"

#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "app/takeoff/exploded_expansion_dialog.h"
#include "app/takeoff/selection_groups.h"

namespace velkora::app {

namespace {

QString count_text(std::size_t n) { return qint(static_cast<long long>(n)); }

}  // namespace

// Components and signatures are bare pointers into the scene's own state, so the view holds only
// as long as that state is not replaced. Each use builds a new view; do not store one.
takeoff::LooseLineScene LooseLineGroupTools::loose_scene() const {
  const SceneState& s = w_.scene();
  takeoff::LooseLineScene v;
  v.buffer = s._norm_buf_full;
  v.seg_handles = s._seg_handles_full;
  v.seg_blocks = s._seg_blocks_full;
  v.layers = s._layer_per_segment;
  v.cid_per_seg = s._exploded_cid_per_seg;
  v.components = s._exploded_components.get();
  v.signatures = &s._exploded_signatures;
  return v;
}

bool LooseLineGroupTools::on_loose_click(long long seg_index, const std::optional<Rect>& region) {
  // The index travels as text, so segment 42 becomes "s|42", the token form the planner takes.
  return _magic_handle_exploded_token("s|" + std::to_string(seg_index), region);
}

bool LooseLineGroupTools::_magic_handle_exploded_token(std::string_view raw, const std::optional<Rect>& region) {
  using Outcome = takeoff::LooseClickPlan::Outcome;
  const takeoff::LooseClickPlan plan = takeoff::plan_loose_click(loose_scene(), raw, region);
  switch (plan.outcome) {
    case Outcome::no_symbol:
      w_.show_status(QStringLiteral(
          "Tıklanan yerde sembol yok — sembolün geometrik merkezine yakın bir yere tıklamayı deneyin."));
      return false;
    case Outcome::outside_buffer:
      w_.show_status(QStringLiteral("Tıklanan yerde sembol yok."));
      return false;
    case Outcome::outside_region:
      w_.show_status(QStringLiteral(
          "Tıklanan sembol aktif kat dışında — kat seçimini değiştirin veya 'Tüm çizim' moduna geçin."));
      return false;
    case Outcome::not_in_component:
      w_.show_status(QStringLiteral("Tıklanan yerde sembol yok — bu segment bir bileşene bağlı değil (belki "
                                    "kablo/duvar hattı). Sembolün üstüne tıklamayı deneyin."));
      return false;
    case Outcome::too_small:
      w_.show_status(QStringLiteral("Bu nokta küçük bir geometri parçasına ait — sembol olmayabilir. Kutu eşleşme "
                                    "ile sembolün etrafını çevirmeyi deneyin."));
      return false;
    case Outcome::commit:
      // The commit's result is not passed on. A set that is already a group gets its warning box
      // there, and the click still counts as handled.
      _commit_exploded_group(plan.segments);
      return true;
  }
  return false;
}

bool LooseLineGroupTools::on_loose_box(const Rect& box, const std::optional<Rect>& region) {
  // Whatever happens below, the drag's draft is gone; box mode itself stays on.
  w_.widgets()._canvas_host->overlay->set_box_draft(std::nullopt);
  using Action = takeoff::LooseBoxPlan::Action;
  const takeoff::LooseBoxPlan plan = takeoff::plan_loose_box(loose_scene(), box, region);
  if (plan.action == Action::nothing) return false;
  // This is only a hint; a large box goes on to the commit or the question like a small one.
  if (plan.large_box) {
    w_.show_status(QStringLiteral("Patlak grup büyük (") + count_text(plan.n_template) +
                   QStringLiteral(" segment) — daha küçük kutu ile sadece tek bir sembolü seçmek daha sağlıklı "
                                  "sonuç verir."));
  }
  // No question is asked on this path, and only the boxed segments are committed.
  if (plan.action == Action::commit_template) {
    _commit_exploded_group(plan.template_idx);
    return true;
  }
  switch (_ask_confirm_exploded_expansion(plan.n_template, plan.n_extra, plan.n_components)) {
    case Expansion::cancel:
      // Returns true although nothing was added, because the box did hold loose segments and false
      // would make the caller report that it held no symbol.
      w_.show_status(QStringLiteral("Patlak seçim iptal edildi."));
      return true;
    case Expansion::all:
      w_.show_status(QStringLiteral("Patlak şablon eşleşti — ") + count_text(plan.n_components) +
                     QStringLiteral(" kopya, ") + count_text(plan.n_extra) + QStringLiteral(" ek segment (toplam ") +
                     count_text(plan.expanded_idx.size()) + QStringLiteral(")."));
      _commit_exploded_group(plan.expanded_idx);
      return true;
    case Expansion::template_only:
      w_.show_status(QStringLiteral("Sadece kutudaki seçildi (") + count_text(plan.template_idx.size()) +
                     QStringLiteral(" segment)."));
      _commit_exploded_group(plan.template_idx);
      return true;
  }
  return true;
}

LooseLineGroupTools::Expansion LooseLineGroupTools::_ask_confirm_exploded_expansion(std::size_t n_template,
                                                                                   std::size_t n_extra,
                                                                                   std::size_t n_components) {
  // A remembered answer returns before any dialog is built, so later boxes are expanded or kept to
  // the template without a prompt.
  if (_exploded_auto_action) return *_exploded_auto_action ? Expansion::all : Expansion::template_only;
  ExplodedExpansionDialog dialog(n_template, n_extra, n_components, &w_);
  w_.prompts().exec_dialog(dialog);
  // Starts as cancel, so a dialog closed without a button adds nothing.
  Expansion answer = Expansion::cancel;
  switch (dialog.answer()) {
    case ExplodedExpansionDialog::Answer::all:
      answer = Expansion::all;
      break;
    case ExplodedExpansionDialog::Answer::template_only:
      answer = Expansion::template_only;
      break;
    case ExplodedExpansionDialog::Answer::cancel:
      break;
  }
  // A cancel is never remembered: the next box asks again.
  if (dialog.remember() && answer != Expansion::cancel) _exploded_auto_action = answer == Expansion::all;
  return answer;
}

std::string LooseLineGroupTools::_best_label_for_exploded_group(std::span<const std::int64_t> seg_idx) const {
  // The commit calls the takeoff function directly instead, since it already has a view that it
  // also needs for the copy count.
  return takeoff::_best_label_for_exploded_group(loose_scene(), seg_idx);
}

bool LooseLineGroupTools::_commit_exploded_group(std::span<const std::int64_t> seg_idx) {
  if (seg_idx.empty()) return false;
  SceneState& s = w_.scene();
  // The span only borrows the caller's plan, while the group needs indices of its own.
  std::vector<std::int64_t> idx(seg_idx.begin(), seg_idx.end());
  GuardKey guard = GuardKey::of_indices(idx);
  // The check comes before the naming and the palette call, so a refused set never asks for a
  // colour.
  if (s._selection_groups._seen_magic_groups().contains(guard)) {
    w_.prompts().warning(&w_, QStringLiteral("Patlatılmış sembol"), QStringLiteral("Bu segment grubu zaten seçili."));
    return false;
  }
  const takeoff::LooseLineScene scene = loose_scene();
  // Label, copy count and name are all worked out from idx, so they must come before it is moved
  // into the group below.
  const std::string label = takeoff::_best_label_for_exploded_group(scene, idx);
  const std::size_t copies = takeoff::_count_components_in_seg_idx(scene, idx);
  SelectionGroup g;
  g.kind = "exploded";
  g.name = takeoff::exploded_group_name(label, copies, idx.size());
  g.color = s._selection_groups.next_palette_colour();
  g.seg_idx = std::move(idx);
  g.visible = true;
  // Records the region active at the moment of the commit.
  g.region_idx = _active_region_index(s);
  g.component_count = static_cast<std::int64_t>(copies);
  // Read before the group is moved away in the next call, because the status text still needs the
  // segment count.
  const std::size_t n = g.seg_idx->size();
  // The guard passed along is the same key that was tested above, built from the full index list.
  w_.selection_groups()._append_group(std::move(g), {std::move(guard)});
  w_.show_status(qs(takeoff::exploded_commit_status(label, copies, n)));
  return true;
}

}  // namespace velkora::app
