/*
 * Turns a click on the drawing or a box drawn around symbols into selection groups. A click is
 * read as a token and a box as the block references inside it; either way the handles found serve
 * as templates, the matcher looks for similar references within the active region, and
 * `_commit_template_match_group` enters the result as a group. Clicks and boxes that hit only
 * loose lines are handed to the loose-line tools when these are set. The matcher is kept in the
 * scene state and built when first needed.
 */
#include "app/takeoff/symbol_tools.h"

#include <stdexcept>

#include <QLabel>
#include <QPushButton>

#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "app/takeoff/loose_line_hooks.h"
#include "app/takeoff/palette_lookup.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/template_chooser_dialog.h"
#include "platform/ascii_text.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

// Shared by two cases that look the same to the user: a token that cannot be read, and a handle
// without an insertion point in this drawing.
const QString kUnidentified =
    QStringLiteral("Sembol tanımlanamadı — sembolün geometrik merkezine yakın bir yere tıklamayı deneyin.");

QString count_text(std::size_t n) { return qint(static_cast<long long>(n)); }

// The commits of one box share one refresh of the rows, overlay and totals at the end. Leaving by
// an exception still ends the batch, without letting a failing refresh replace that exception.
class CommitBatch {
 public:
  explicit CommitBatch(SelectionGroups& groups) : groups_(groups) { groups_.begin_batch(); }
  // Destructors are noexcept by default, so an exception leaving this one would terminate the
  // program; it is logged instead. After `end()` there is nothing left to close.
  ~CommitBatch() {
    if (!open_) return;
    try {
      groups_.end_batch();
    } catch (...) {
      platform::log_ignored("symbol tools: refresh after a box left by an exception");
    }
  }
  void end() {
    // Set before the call: if the refresh throws, the destructor must not end the batch a second
    // time and lower the depth of an outer one.
    open_ = false;
    groups_.end_batch();
  }
  // A copy would end the same batch twice, so copying is ruled out.
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

 private:
  SelectionGroups& groups_;
  bool open_ = true;
};

}  // namespace

// The view holds addresses of members of the scene state and of its clusters, so it must not
// outlive either. `_clusters` has to be set, since it is dereferenced without a test.
takeoff::SymbolSceneView symbol_scene_view(const SceneState& s) {
  takeoff::SymbolSceneView view;
  view.insert_refs = s._insert_refs;
  view.fp_by_handle = &s._fp_by_handle;
  view.cluster_by_handle = &s._clusters->handle_to_cluster;
  view.cluster_members = &s._clusters->clusters;
  view.line_buffer = s._norm_buf_full;
  view.handle_to_seg_indices = &s._handle_to_seg_indices;
  return view;
}

// A failure is logged and comes back as null, so callers have to test the result.
std::shared_ptr<takeoff::TemplateMatcher> make_template_matcher(const SceneState& s) {
  try {
    return std::make_shared<takeoff::TemplateMatcher>(symbol_scene_view(s));
  } catch (const std::exception& e) {
    platform::log_ignored("symbol tools: build the template matcher, none used", e);
    return nullptr;
  }
}

takeoff::TemplateMatcher& SymbolTools::matcher() {
  SceneState& s = w_.scene();
  // A null left by a failed build is not remembered as final: each call tries again until a
  // matcher stands.
  if (!s._template_matcher) s._template_matcher = make_template_matcher(s);
  // Still none: building it failed at install and again now; the pick cannot go on.
  if (!s._template_matcher) throw std::runtime_error("symbol matcher could not be built");
  // The reference is valid only as long as the scene keeps this matcher; do not hold it across a
  // scene change.
  return *s._template_matcher;
}

// No region in gives no region out, which the matching calls receive as a null pointer. `handles`
// stays null for a rectangle other than the active one.
std::optional<takeoff::MatchRegion> SymbolTools::match_region(const std::optional<Rect>& region) {
  if (!region) return std::nullopt;
  SceneState& s = w_.scene();
  std::shared_ptr<const std::unordered_set<std::string>> handles;
  // The cached handle set belongs to the active region; another rectangle is tested by its points.
  if (region == _active_region_rect(s)) {
    // The caches must be brought up to date before the set is read. The match region then shares
    // ownership of the set, so the set lives as long as the region does.
    _ensure_region_caches(s);
    handles = s._region_insert_handle_set;
  }
  return takeoff::MatchRegion(*region, std::move(handles));
}

std::vector<InsertPickRef> SymbolTools::_match_inserts_by_templates(const std::vector<std::string>& template_handles,
                                                                    const std::optional<Rect>& region) {
  // Kept in a local because the call below takes a pointer into it.
  const std::optional<takeoff::MatchRegion> r = match_region(region);
  return takeoff::_match_inserts_by_templates(matcher(), template_handles, r ? &*r : nullptr);
}

std::optional<Point> SymbolTools::_point_for_handle(const std::string& handle) {
  return takeoff::_point_for_handle(handle, w_.scene()._handle_to_bbox_center, matcher());
}

std::vector<InsertPickRef> SymbolTools::_collect_inserts_in_rect(const Rect& rect) const {
  const SceneState& s = w_.scene();
  if (!s._insert_refs) return {};
  // The list of centres can stand in for the handle map only when it has one entry per reference.
  // With 500 references and no centres, for example, the sizes differ and the centres are looked
  // up by handle instead.
  if (s._insert_symbol_centres.size() == s._insert_refs->size())
    return takeoff::_collect_inserts_in_rect(rect, *s._insert_refs, s._insert_symbol_centres);
  return takeoff::_collect_inserts_in_rect(rect, *s._insert_refs, s._handle_to_bbox_center);
}

void SymbolTools::_on_symbol_picked(const QString& token) {
  // Picks count only while the magic selection button is checked; others are dropped without a
  // message.
  if (!w_.widgets().magic_btn->isChecked()) return;
  SceneState& s = w_.scene();
  const std::optional<Rect> region = _active_region_rect(s);
  // Stands in for the reference list of a scene that has none, so the token can still be read.
  static const std::vector<InsertRef> kNoRefs;
  const takeoff::PickTokenReading pick = takeoff::read_pick_token(ss(token), s._insert_refs ? *s._insert_refs : kNoRefs);
  switch (pick.kind) {
    case takeoff::PickTokenKind::empty:
      w_.show_status(region ? QStringLiteral("Tıklanan yerde sembol yok — aktif kat içinde bir sembolü deneyin.")
                            : QStringLiteral("Tıklanan yerde sembol yok — bir sembolün üzerine tıklayın veya 'Kutu "
                                             "eşleşme' kullanın."));
      return;
    case takeoff::PickTokenKind::loose_segment:
      on_loose_segment_clicked(pick.token);
      return;
    case takeoff::PickTokenKind::unreadable:
      w_.show_status(kUnidentified);
      return;
    case takeoff::PickTokenKind::handle:
      break;
  }
  // Fetched only once the token is known to be a handle. It throws when no matcher can be built,
  // and the cases above do not depend on one.
  takeoff::TemplateMatcher& m = matcher();
  // A handle that names no block reference of this drawing (a token from another scene) is no
  // symbol either; matching it would only report that it has no look-alikes.
  if (!m.first_insertion_point(pick.handle)) {
    w_.show_status(kUnidentified);
    return;
  }
  const std::optional<takeoff::MatchRegion> r = match_region(region);
  // Tested before matching, so a symbol outside the active region gets its own message rather than
  // the one for no look-alikes.
  if (!m.pick_in_region(pick.handle, r ? &*r : nullptr)) {
    w_.show_status(QStringLiteral(
        "Tıklanan sembol aktif kat dışında — kat seçimini değiştirin veya 'Tüm çizim' moduna geçin."));
    return;
  }
  // The clicked handle is the only template, and the same region that was tested above limits the
  // matches.
  _commit_template_match_group(
      takeoff::_match_inserts_by_templates(m, {pick.handle}, r ? &*r : nullptr), std::string(takeoff::kDefaultSymbolLabel),
      QStringLiteral("Bu sembole benzer başka sembol bulunamadı — tek tane olabilir veya kat dışında olabilir."));
}

void SymbolTools::on_loose_segment_clicked(const std::string& token) {
  // The loose-line tools judge the index (and say why they refuse one); unreadable is -1.
  const std::optional<std::int64_t> idx = platform::parse_int(platform::trim_ascii_space(std::string_view(token).substr(2)));
  const long long seg = idx ? static_cast<long long>(*idx) : -1;
  if (loose_line_tools_) {
    loose_line_tools_->on_loose_click(seg, _active_region_rect(w_.scene()));
    return;
  }
  w_.show_status(QStringLiteral("Tıklanan yerde sembol yok — sembolün geometrik merkezine yakın bir yere tıklamayı deneyin."));
}

void SymbolTools::_on_box_picked(const Rect& rect) {
  // Every way out leaves the box draft cleared; box mode itself stays on.
  w_.widgets()._canvas_host->overlay->set_box_draft(std::nullopt);
  if (takeoff::box_too_small(rect)) {
    w_.show_status(QStringLiteral("Kutu çok küçük — daha geniş çizin."));
    return;
  }
  const std::vector<InsertPickRef> inside = _collect_inserts_in_rect(rect);
  if (inside.empty()) {
    // The loose-line tools get the rectangle in normalised form; the symbol search above took it
    // as drawn.
    const Rect box = _norm_rect(rect[0], rect[1], rect[2], rect[3]);
    // Without loose-line tools the test stops at once and the box counts as empty. A true result
    // means that the tools took the box, so no message is added here.
    const bool found = loose_line_tools_ && loose_line_tools_->on_loose_box(box, _active_region_rect(w_.scene()));
    if (!found) w_.show_status(QStringLiteral("Kutuda sembol yok — sembolün etrafına biraz daha geniş çizin."));
    return;
  }
  const std::vector<BlockGroup> groups = takeoff::group_by_block_name(inside);
  // One kind of block leaves nothing to choose: no dialog opens, and the commit reports its own
  // outcome.
  if (groups.size() == 1) {
    _commit_for_template_group(groups.front().block_name, groups.front().refs);
    return;
  }
  const std::vector<BlockGroup> chosen = _ask_user_pick_templates(groups);
  // Covers a cancelled dialog as well as one accepted with nothing chosen.
  if (chosen.empty()) {
    w_.show_status(QStringLiteral("Kutu eşleşme iptal edildi."));
    return;
  }
  // Only groups that were entered count. Three chosen kinds giving 4 points, no match and 7 points
  // are reported as 2 kinds and 11 symbols in total.
  std::size_t added_groups = 0, added_total = 0;
  CommitBatch batch(w_.selection_groups());
  for (const BlockGroup& g : chosen) {
    // False means no match or a group already selected; the remaining kinds are still tried.
    if (!_commit_for_template_group(g.block_name, g.refs, true)) continue;
    ++added_groups;
    // The group just committed is the last entry of the list, so it has to be read before the next
    // commit.
    const SelectionGroup& added = w_.scene()._selection_groups.entries().back().group;
    added_total += added.points ? added.points->size() : 0;
  }
  // Ended by hand so that the panels are refreshed before the summary is shown, and so that a
  // failing refresh reaches the caller, which the destructor would only log.
  batch.end();
  if (added_groups > 0) {
    w_.show_status(QStringLiteral("Kutu eşleşmesi: ") + count_text(added_groups) +
                   QStringLiteral(" farklı sembol türü, toplam ") + count_text(added_total) +
                   QStringLiteral(" adet eklendi."));
  } else {
    w_.show_status(QStringLiteral("Kutu eşleşmesi: benzer sembol bulunamadı."));
  }
}

std::vector<BlockGroup> SymbolTools::_ask_user_pick_templates(const std::vector<BlockGroup>& block_groups) {
  TemplateChooserDialog dialog(block_groups, &w_);
  if (w_.prompts().exec_dialog(dialog) != QDialog::Accepted) return {};
  return dialog.chosen();
}

// Every reference passed in serves as a template, so the group gathers what resembles any of them.
// The return value tells whether a group was entered.
bool SymbolTools::_commit_for_template_group(const std::string& block_name,
                                             const std::vector<InsertPickRef>& template_refs, bool silent) {
  const SceneState& s = w_.scene();
  std::vector<std::string> handles;
  handles.reserve(template_refs.size());
  for (const InsertPickRef& r : template_refs) handles.push_back(r.handle);
  const std::vector<InsertPickRef> matches = _match_inserts_by_templates(handles, _active_region_rect(s));
  const std::string fallback =
      takeoff::template_group_fallback_label(block_name, template_refs, s._clusters->handle_to_cluster, s._clusters->labels);
  // `silent` affects only the message for no match. The warning about a group already selected
  // still appears, also in the middle of a box.
  const QString empty_message =
      silent ? QString() : QStringLiteral("'") + qs(block_name) + QStringLiteral("' için benzer sembol bulunamadı.");
  return _commit_template_match_group(matches, fallback, empty_message);
}

bool SymbolTools::_commit_template_match_group(const std::vector<InsertPickRef>& matches,
                                               const std::string& fallback_label, const QString& empty_message) {
  SceneState& s = w_.scene();
  const std::optional<takeoff::SymbolCommitPlan> plan =
      takeoff::plan_symbol_commit(matches, fallback_label, s._handle_to_bbox_center, matcher());
  // No plan means nothing to commit; the list, the guard and the labels are still untouched here.
  if (!plan) {
    w_.show_status(empty_message);
    return false;
  }
  // The guard holds the set of the group's own handles, the same list that removing the group
  // frees again, so a removed group can be picked anew.
  GuardKey key = GuardKey::of_handles(plan->handles);
  if (s._selection_groups._seen_magic_groups().contains(key)) {
    // The panel shows the groups of this box committed so far while the box is up.
    w_.selection_groups().flush_batch();
    w_.prompts().warning(&w_, QStringLiteral("Metraj"), QStringLiteral("Bu sembol grubu zaten seçili."));
    return false;
  }

  // The palette looks the block's shape up by the scene's first reference of that block.
  std::optional<PaletteChoice> remembered;
  // Looked up after the guard test, so a refused duplicate costs neither a lookup nor a palette
  // colour.
  if (palette_lookup_) remembered = palette_lookup_->lookup(plan->block_name);

  SelectionGroup g;
  // Name and colour fall back separately: a remembered entry with a colour but an empty name gives
  // its colour to a group named after the block.
  g.name = (remembered && !remembered->name.empty()) ? remembered->name : plan->block_name;
  // A remembered colour leaves the group palette's next colour for the next group.
  g.color = (remembered && remembered->color) ? *remembered->color : s._selection_groups.next_palette_colour();
  g.handles = plan->handles;
  std::vector<takeoff::GroupPoint> points;
  points.reserve(plan->points.size());
  for (const auto& [x, y] : plan->points) points.push_back({x, y});
  g.points = std::move(points);
  g.visible = true;
  g.block_name = plan->block_name;
  // Without an active region the group gets an empty index instead of whatever
  // `_region_active_idx` holds.
  g.region_idx = _active_region_rect(s) ? takeoff::RegionIndex(s._region_active_idx) : takeoff::RegionIndex();
  const std::size_t n = plan->points.size();
  // The group and its key are moved away here, so the labels and messages below read from the
  // plan.
  w_.selection_groups()._append_group(std::move(g), {std::move(key)});

  FrameWidgets& ui = w_.widgets();
  ui.symbol_block_label->setText(QStringLiteral("Blok (bilgi): ") + qs(plan->block_name));
  ui.symbol_count_label->setText(count_text(n) + QStringLiteral(" adet"));
  w_.show_status(QStringLiteral("Seçim eklendi: ") + qs(plan->block_name) + QStringLiteral(" (") + count_text(n) +
                 QStringLiteral(" adet)"));
  // Reached only when a group was entered; the refusals above have returned before it.
  w_._learning_notify("symbol_group");
  return true;
}

}  // namespace velkora::app
