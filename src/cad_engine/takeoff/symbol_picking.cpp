/*
 * Turns clicks and boxes into block references, and matched references into the data a symbol
 * group commits. A token is read into a handle, or a box collects the references whose centres it
 * holds; these can then be grouped by block name and listed in a chooser. After matching,
 * plan_symbol_commit removes repeated handles and finds a marker point for each one left. Handles
 * are trimmed before they are looked up or compared, since the centre and cluster maps are
 * searched by trimmed handle. No state is kept between calls.
 */
#include "cad_engine/takeoff/symbol_picking.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "platform/ascii_text.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

namespace {

std::string trimmed(std::string_view s) { return std::string(platform::trim_ascii_space(s)); }

const std::string kEmDashSpaced = " \xE2\x80\x94 ";  // " — "

}  // namespace

PickTokenReading read_pick_token(std::string_view token, const std::vector<InsertRef>& refs) {
  PickTokenReading out;
  const std::string_view t = platform::trim_ascii_space(token);
  if (t.empty()) return out;
  // From here the token is unreadable unless a branch below proves otherwise, so a blank handle
  // such as "h| " or a bad index needs no handling of its own.
  out.kind = PickTokenKind::unreadable;
  if (t.starts_with("s|")) {
    out.kind = PickTokenKind::loose_segment;
    out.token = std::string(t);
    return out;
  }
  std::string handle;
  if (t.starts_with("h|")) {
    handle = trimmed(t.substr(2));
  } else if (t.starts_with("i|")) {
    // The sign is tested before the cast, as a negative index would become a huge unsigned one.
    // With 3 references "i|2" names the last one and "i|3" stays unreadable.
    const auto idx = platform::parse_int(t.substr(2));
    if (idx && *idx >= 0 && static_cast<std::uint64_t>(*idx) < refs.size())
      handle = trimmed(refs[static_cast<std::size_t>(*idx)].handle);
  }
  if (!handle.empty()) {
    out.kind = PickTokenKind::handle;
    out.handle = std::move(handle);
  }
  return out;
}

bool box_too_small(const RegionRect& box) {
  // The corners are put in order first, so the direction in which the box was dragged does not
  // matter.
  const RegionRect n = normalized_rect(box);
  // Written so that a NaN side counts as too small as well.
  return !(n[2] - n[0] >= kMinBoxSide) || !(n[3] - n[1] >= kMinBoxSide);
}

std::vector<PointXY> symbol_centres(const std::vector<InsertRef>& refs, const HandleCentreMap& bbox_centres) {
  std::vector<PointXY> out;
  out.reserve(refs.size());
  for (const InsertRef& r : refs) {
    // References whose handle has no known box fall back to their insertion point, so the result
    // has one centre per reference and the same index serves both lists.
    const auto c = bbox_centres.find(trimmed(r.handle));
    out.push_back(c != bbox_centres.end() ? c->second : PointXY{r.x, r.y});
  }
  return out;
}

std::vector<InsertPickRef> _collect_inserts_in_rect(const RegionRect& rect, const std::vector<InsertRef>& refs,
                                                    const std::vector<PointXY>& centres) {
  // Centres and references are paired by index alone, so lists of different length cannot belong
  // together.
  if (centres.size() != refs.size()) throw std::invalid_argument("one symbol centre per block reference expected");
  const RegionRect box = normalized_rect(rect);
  std::vector<InsertPickRef> out;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const InsertRef& r = refs[i];
    // The centre decides whether the reference is taken, but the result carries its insertion
    // point.
    if (point_in_rect(centres[i].first, centres[i].second, box)) out.push_back({trimmed(r.handle), r.block, r.x, r.y});
  }
  return out;
}

std::vector<InsertPickRef> _collect_inserts_in_rect(const RegionRect& rect, const std::vector<InsertRef>& refs,
                                                    const HandleCentreMap& bbox_centres) {
  return _collect_inserts_in_rect(rect, refs, symbol_centres(refs, bbox_centres));
}

std::vector<BlockGroup> group_by_block_name(const std::vector<InsertPickRef>& refs) {
  std::vector<BlockGroup> groups;
  std::unordered_map<std::string, std::size_t> by_name;
  for (const InsertPickRef& r : refs) {
    std::string name = trimmed(r.block_name);
    if (name.empty()) name = std::string(kAnonymousBlockKey);
    // The current group count is offered as the index of a new group; emplace ignores it when the
    // name is known and returns the earlier index. Indices stay valid when `groups` grows, which
    // pointers to its elements would not.
    const auto [it, fresh] = by_name.emplace(name, groups.size());
    if (fresh) groups.push_back({std::move(name), {}});
    groups[it->second].refs.push_back(r);
  }
  return groups;
}

std::vector<ChooserEntry> chooser_entries(const std::vector<BlockGroup>& groups) {
  std::vector<ChooserEntry> out;
  out.reserve(groups.size());
  for (const BlockGroup& g : groups) {
    const bool anonymous = g.block_name.empty() || g.block_name == kAnonymousBlockKey;
    const std::string display = anonymous ? std::string(kAnonymousBlockDisplay) : g.block_name;
    // The entry keeps the raw key "?" for an unnamed block and only the text shows the display
    // form. The dash constant brings its own spaces, which gives two on either side, as in "A1  —
    // 3 adet".
    out.push_back({g.block_name,
                   display + " " + kEmDashSpaced + " " + platform::format_int(static_cast<std::int64_t>(g.refs.size())) +
                       " adet",
                   g.refs.size()});
  }
  return out;
}

int chooser_scroll_height(std::size_t blocks) {
  // 3 blocks need 120 and are raised to 140, 10 give 344, and 15 need 504 and are cut to 480.
  return static_cast<int>(std::min<std::size_t>(480, std::max<std::size_t>(140, 32 * blocks + 24)));
}

std::string template_group_fallback_label(std::string_view block_name, const std::vector<InsertPickRef>& templates,
                                          const std::unordered_map<std::string, int>& cluster_by_handle,
                                          const std::vector<std::string>& cluster_labels) {
  std::string label = block_name.empty() ? std::string(kDefaultSymbolLabel) : std::string(block_name);
  if (templates.empty()) return label;
  const auto c = cluster_by_handle.find(trimmed(templates.front().handle));
  // A cluster index outside the label list is treated like an unknown handle and leaves the block
  // name as the label.
  if (c == cluster_by_handle.end() || c->second < 0 || static_cast<std::size_t>(c->second) >= cluster_labels.size())
    return label;
  const std::string& cluster_label = cluster_labels[static_cast<std::size_t>(c->second)];
  if (cluster_label.find("varyant") == std::string::npos) return label;
  // "A1 (3 varyant) — 12" becomes "A1 (3 varyant)"; a label without the spaced dash is returned
  // whole, because substr then receives npos as its length.
  return cluster_label.substr(0, cluster_label.find(kEmDashSpaced));
}

std::optional<PointXY> _point_for_handle(std::string_view handle, const HandleCentreMap& bbox_centres,
                                         const TemplateMatcher& matcher) {
  const std::string h = trimmed(handle);
  if (h.empty()) return std::nullopt;
  // The box centre is preferred so that the marker sits on the drawn symbol, as an insertion point
  // may lie away from it.
  if (const auto c = bbox_centres.find(h); c != bbox_centres.end()) return c->second;
  return matcher.first_insertion_point(h);
}

std::optional<SymbolCommitPlan> plan_symbol_commit(const std::vector<InsertPickRef>& matches,
                                                   std::string_view fallback_label, const HandleCentreMap& bbox_centres,
                                                   const TemplateMatcher& matcher) {
  if (matches.empty()) return std::nullopt;
  SymbolCommitPlan plan;
  std::unordered_set<std::string> taken;
  for (const InsertPickRef& m : matches) {
    std::string h = trimmed(m.handle);
    // The first match with a given handle wins. Handles " A1", "A1", "" and "B2" give the list A1,
    // B2 with two points.
    if (h.empty() || !taken.insert(h).second) continue;
    plan.points.push_back(_point_for_handle(h, bbox_centres, matcher).value_or(PointXY{m.x, m.y}));
    // The handle is moved away last, after the point lookup has used it.
    plan.handles.push_back(std::move(h));
  }
  if (plan.handles.empty())
    for (const InsertPickRef& m : matches) plan.points.emplace_back(m.x, m.y);
  plan.block_name = std::string(fallback_label);
  for (const InsertPickRef& m : matches) {
    std::string b = trimmed(m.block_name);
    if (!b.empty()) {
      plan.block_name = std::move(b);
      break;
    }
  }
  // The copy is sorted while `handles` stays in match order, so the same symbols found in another
  // order (B2, A1 instead of A1, B2) give the same key.
  plan.guard_key = plan.handles;
  std::sort(plan.guard_key.begin(), plan.guard_key.end());
  return plan;
}

}  // namespace velkora::takeoff
