/*
 * Turns a box or a click over loose geometry into a list of segment indices and a decision on what
 * to do with them. Both plan functions send their picked indices through the same expansion, which
 * goes from segments to component ids, takes the largest component as the pattern and gathers the
 * segments of the components similar to it. The scene is only read, and its id array is indexed by
 * the same segment number as the buffer. An empty optional means that a step had nothing to work
 * on, and the plans translate it into an action or outcome.
 */
#include "cad_engine/takeoff/loose_line_groups.h"

#include <algorithm>
#include <unordered_map>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "platform/ascii_text.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

namespace {

std::size_t segment_count(const F64Array& buffer) {
  // A buffer that is not a whole number of records counts as having no segments, so a loop up to
  // this count stays inside the data.
  if (!buffer || buffer->size() < kSegmentStride || buffer->size() % kSegmentStride != 0) return 0;
  return buffer->size() / kSegmentStride;
}

// Both end points of segment i in the normalized rectangle, edges included.
bool segment_inside(const double* buf, std::size_t i, const RegionRect& r) {
  const double* s = buf + i * kSegmentStride;
  return point_in_rect(s[kSegX1], s[kSegY1], r) && point_in_rect(s[kSegX2], s[kSegY2], r);
}

// The most frequent trimmed text of `column` over the indices inside it that `accept` lets
// through; on equal counts the text met first. Empty when none.
template <typename Accept>
std::string most_frequent(const StringColumn& column, std::span<const std::int64_t> idx, Accept accept) {
  // Table entries that trim to one text are counted together.
  std::vector<int> group_of(column.table.size(), -2);
  std::vector<std::string> names;
  std::unordered_map<std::string, int> group_by_name;
  std::vector<std::size_t> counts;
  for (std::int64_t i : idx) {
    if (i < 0 || static_cast<std::size_t>(i) >= column.size()) continue;
    const std::uint32_t t = column.ids[static_cast<std::size_t>(i)];
    // -2 marks a table entry not looked at yet, -1 one that `accept` refused, and 0 or more its
    // place in `names` and `counts`. Trimming and testing thus run once per distinct entry, not
    // once per segment.
    if (group_of[t] == -2) {
      std::string name(platform::trim_ascii_space(column.table[t]));
      if (!accept(name)) {
        group_of[t] = -1;
      } else {
        // Entries "A" and " A" share a group: with 3 and 2 segments the name counts 5.
        const auto [it, fresh] = group_by_name.emplace(name, static_cast<int>(names.size()));
        if (fresh) {
          names.push_back(std::move(name));
          counts.push_back(0);
        }
        group_of[t] = it->second;
      }
    }
    if (group_of[t] >= 0) ++counts[static_cast<std::size_t>(group_of[t])];
  }
  // With no accepted name max_element would return end() and the lookup below would read from an
  // empty vector.
  if (names.empty()) return {};
  // max_element keeps the first of equal counts, which is the name met first.
  return names[static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin())];
}

std::string segment_text(std::size_t n) { return platform::format_int_grouped(static_cast<std::int64_t>(n)); }

}  // namespace

std::optional<std::vector<std::int64_t>> _collect_raw_segments_in_rect(const LooseLineScene& s, const RegionRect& rect) {
  const std::size_t n = segment_count(s.buffer);
  if (n == 0) return std::nullopt;
  const RegionRect box = normalized_rect(rect);
  // A handle column of another length can't be matched to the segments, so it is left unused.
  const bool by_handle = s.seg_handles && s.seg_handles->size() == n;
  std::vector<char> empty_handle;
  // Emptiness is worked out per table entry, which leaves a plain lookup by id for the loop over
  // the segments.
  if (by_handle) {
    empty_handle.resize(s.seg_handles->table.size());
    for (std::size_t t = 0; t < empty_handle.size(); ++t) empty_handle[t] = s.seg_handles->table[t].empty();
  }
  // The same rule that kept cable runs out of the components keeps them out of the box.
  const std::vector<std::uint8_t> cable = loose_cable_run_mask(s.buffer, s.seg_handles, s.layers, s.cid_per_seg);
  const double* buf = s.buffer->data();
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (!segment_inside(buf, i, box)) continue;
    if (by_handle && !empty_handle[s.seg_handles->ids[i]]) continue;
    if (!cable.empty() && cable[i]) continue;
    out.push_back(static_cast<std::int64_t>(i));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::vector<std::int64_t>> _expand_exploded_to_similar(const LooseLineScene& s,
                                                                     std::span<const std::int64_t> seg_idxs,
                                                                     const std::optional<RegionRect>& region) {
  if (!s.cid_per_seg || !s.components || s.components->empty() || !s.buffer) return std::nullopt;
  const std::vector<std::int32_t>& cid = *s.cid_per_seg;
  std::vector<std::int32_t> ids;
  for (std::int64_t i : seg_idxs) {
    // One index outside the array ends the whole call, while an id of -1 is merely passed over:
    // ids 4, -1, 4, 2 become 2, 4 after sorting.
    if (i < 0 || static_cast<std::size_t>(i) >= cid.size()) return std::nullopt;
    if (cid[static_cast<std::size_t>(i)] >= 0) ids.push_back(cid[static_cast<std::size_t>(i)]);
  }
  if (ids.empty()) return std::nullopt;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  // The largest component among them; ascending ids keep the lowest on equal sizes.
  std::int32_t target = -1;
  std::size_t target_size = 0;
  for (std::int32_t id : ids) {
    const auto members = s.components->find(id);
    // An id that the map does not hold means that array and map disagree, so the call gives up
    // instead of choosing among the rest.
    if (!members) return std::nullopt;
    if (target < 0 || members->size() > target_size) {
      target = id;
      target_size = members->size();
    }
  }
  const bool have_signatures = s.signatures && !s.signatures->empty();
  std::optional<ComponentSignature> sig;
  // A stored signature is preferred; without one for this id it is computed from the target's
  // segments. The loop above already found the target in the map, so the second lookup has a value
  // to dereference.
  if (const ComponentSignature* known = have_signatures ? s.signatures->find(target) : nullptr) {
    sig = *known;
  } else {
    sig = component_signature(s.buffer, *s.components->find(target));
  }
  if (!sig) return std::nullopt;

  const std::vector<std::int64_t> given(seg_idxs.begin(), seg_idxs.end());
  const std::vector<std::int32_t> similar = find_similar_components(sig, *s.components, s.buffer, kExpansionSimilarity,
                                                                    std::nullopt, have_signatures ? s.signatures : nullptr);
  std::vector<std::int64_t> out;
  for (std::int32_t id : similar)
    if (const auto members = s.components->find(id)) out.insert(out.end(), members->begin(), members->end());
  // unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // The picked indices go back in their own order and without a region test. A box then sees no
  // growth and commits its template; a click gets its single segment back and ends as too_small.
  if (out.empty()) return given;

  if (region) {
    const std::size_t n = segment_count(s.buffer);
    const RegionRect r = normalized_rect(*region);
    const double* buf = s.buffer->data();
    std::vector<std::int64_t> inside;
    for (std::int64_t i : out) {
      // These indices come from the component map, not from the caller, and are checked before
      // they are used to read the buffer.
      if (i < 0 || static_cast<std::size_t>(i) >= n) return std::nullopt;
      if (segment_inside(buf, static_cast<std::size_t>(i), r)) inside.push_back(i);
    }
    if (inside.empty()) return given;
    out = std::move(inside);
  }
  return out;
}

std::size_t _count_components_in_seg_idx(const LooseLineScene& s, std::span<const std::int64_t> seg_idxs) {
  if (!s.cid_per_seg) return 0;
  const std::vector<std::int32_t>& cid = *s.cid_per_seg;
  std::vector<std::int32_t> ids;
  for (std::int64_t i : seg_idxs) {
    if (i < 0 || static_cast<std::size_t>(i) >= cid.size()) return 0;
    if (cid[static_cast<std::size_t>(i)] >= 0) ids.push_back(cid[static_cast<std::size_t>(i)]);
  }
  std::sort(ids.begin(), ids.end());
  // The distance to unique's end is the count, so nothing needs erasing: 3, 1, 3 sorts to 1, 3, 3
  // and gives 2.
  return static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

std::string _best_label_for_exploded_group(const LooseLineScene& s, std::span<const std::int64_t> seg_idxs) {
  if (seg_idxs.empty()) return std::string(kLooseGroupFallbackLabel);
  if (s.seg_blocks) {
    // The test sees the trimmed name, so " ? " is refused as well.
    std::string block = most_frequent(*s.seg_blocks, seg_idxs, [](const std::string& b) { return !b.empty() && b != "?"; });
    if (!block.empty()) return block;
  }
  if (s.layers) {
    std::string layer =
        most_frequent(*s.layers, seg_idxs, [](const std::string& l) { return !l.empty() && !_layer_is_noise(l); });
    if (!layer.empty()) return layer;
    // The second pass lets noise layers through: a group drawn wholly on layer "0" is labelled
    // "0", not with the fallback.
    layer = most_frequent(*s.layers, seg_idxs, [](const std::string& l) { return !l.empty(); });
    if (!layer.empty()) return layer;
  }
  return std::string(kLooseGroupFallbackLabel);
}

std::string exploded_group_name(std::string_view label, std::size_t n_copies, std::size_t n_segments) {
  std::string out(label);
  if (n_copies >= 2) out += " · " + platform::format_int(static_cast<std::int64_t>(n_copies)) + " kopya";
  return out + " · " + segment_text(n_segments) + " segment";
}

std::string exploded_commit_status(std::string_view label, std::size_t n_copies, std::size_t n_segments) {
  // The word joins the label before formatting, so the counts read as in the name: "A seçildi · 2
  // kopya · 40 segment".
  return exploded_group_name(std::string(label) + " seçildi", n_copies, n_segments);
}

LooseBoxPlan plan_loose_box(const LooseLineScene& s, const RegionRect& box, const std::optional<RegionRect>& region) {
  LooseBoxPlan plan;
  auto boxed = _collect_raw_segments_in_rect(s, box);
  if (!boxed) return plan;
  plan.template_idx = std::move(*boxed);
  plan.n_template = plan.template_idx.size();
  plan.large_box = plan.n_template > _PATLAK_SEGMENT_SOFT_CAP;
  auto expanded = _expand_exploded_to_similar(s, plan.template_idx, region);
  // Size alone decides. With 40 boxed segments, an expansion of 40 or fewer commits the box as
  // drawn, while 120 asks with n_extra 80. This test also keeps the subtraction below from
  // wrapping.
  if (!expanded || expanded->size() <= plan.n_template) {
    plan.action = LooseBoxPlan::Action::commit_template;
    return plan;
  }
  plan.action = LooseBoxPlan::Action::ask;
  plan.n_extra = expanded->size() - plan.n_template;
  // The components must be counted before the next line moves the indices out.
  plan.n_components = _count_components_in_seg_idx(s, *expanded);
  plan.expanded_idx = std::move(*expanded);
  return plan;
}

LooseClickPlan plan_loose_click(const LooseLineScene& s, std::string_view token, const std::optional<RegionRect>& region) {
  using Outcome = LooseClickPlan::Outcome;
  LooseClickPlan plan;
  std::string_view rest = platform::trim_ascii_space(token);
  if (rest.starts_with("s|")) rest.remove_prefix(2);
  // Text that is no number becomes -1 and ends as no_symbol, like a negative index. The prefix is
  // optional: "s|17" and "17" both give 17.
  const std::int64_t index = platform::parse_int(rest).value_or(-1);
  if (index < 0 || !s.cid_per_seg || !s.components || s.components->empty() || !s.buffer) return plan;
  // Only the region test reads the buffer here. Without a region, an index past the id array comes
  // back from the expansion as none and ends as not_in_component.
  if (region) {
    const std::size_t n = segment_count(s.buffer);
    if (static_cast<std::uint64_t>(index) >= n) {
      plan.outcome = Outcome::outside_buffer;
      return plan;
    }
    if (!segment_inside(s.buffer->data(), static_cast<std::size_t>(index), normalized_rect(*region))) {
      plan.outcome = Outcome::outside_region;
      return plan;
    }
  }
  const std::int64_t one[] = {index};
  auto expanded = _expand_exploded_to_similar(s, one, region);
  if (!expanded || expanded->empty()) {
    plan.outcome = Outcome::not_in_component;
    return plan;
  }
  // The limit applies to all copies together: two similar components of 2 segments make 4 and
  // pass, a lone one is refused.
  if (expanded->size() < kMinClickSegments) {
    plan.outcome = Outcome::too_small;
    return plan;
  }
  plan.outcome = Outcome::commit;
  plan.segments = std::move(*expanded);
  return plan;
}

}  // namespace velkora::takeoff
