#pragma once
// The decisions of the loose-line tools that need no window: the loose segments a box holds, the
// expansion of picked segments to every similar loose-line component, component counts, the
// group's label and name, and what a box or a click on a loose segment leads to. The window asks
// the expansion question, keeps the remembered answer and commits the group.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/exploded_clusters.h"
#include "cad_engine/takeoff/region_def.h"

namespace velkora::takeoff {

inline constexpr std::size_t _PATLAK_SEGMENT_SOFT_CAP = 500;  // larger boxes get a warning, and go on
inline constexpr std::size_t kMinClickSegments = 3;           // smaller click results are refused
inline constexpr double kExpansionSimilarity = 0.85;
inline constexpr std::string_view kLooseGroupFallbackLabel = "Patlatılmış sembol";

// What the loose-line tools read of the installed scene; the component map and signatures
// belong to the scene and must outlive the calls.
struct LooseLineScene {
  F64Array buffer;
  StringColumnPtr seg_handles;
  StringColumnPtr seg_blocks;
  StringColumnPtr layers;
  I32ArrayPtr cid_per_seg;
  const ComponentMap* components = nullptr;
  const ComponentSignatures* signatures = nullptr;
};

// Ascending indices of the loose segments wholly inside the box (corners in either order, edges
// included): no producing block reference, no cable run (loose_cable_run_mask). None when the
// box holds none or there is no buffer. One pass over the whole buffer.
std::optional<std::vector<std::int64_t>> _collect_raw_segments_in_rect(const LooseLineScene& s, const RegionRect& rect);

// The segments of every component similar (0.85) to the largest component among the given
// segments (on equal sizes the lowest id), ascending and each once; inside the region only (both
// end points), when one is given. The given segments when nothing similar is found or the region
// leaves nothing. None when no component is involved, the scene has no components, or an index
// lies outside the arrays. Only the target's components count: given segments of other
// components or of none are not carried over.
std::optional<std::vector<std::int64_t>> _expand_exploded_to_similar(const LooseLineScene& s,
                                                                     std::span<const std::int64_t> seg_idxs,
                                                                     const std::optional<RegionRect>& region);

// Distinct component ids other than -1 among the segments; 0 without an id array or when an
// index lies outside it.
std::size_t _count_components_in_seg_idx(const LooseLineScene& s, std::span<const std::int64_t> seg_idxs);

// The group's label, from the most reliable source to the weakest: the most frequent trimmed
// block name (not "" or "?"), else the most frequent trimmed layer that is not a noise layer,
// else the most frequent non-empty layer, else "Patlatılmış sembol". Counted over the indices
// inside each column; on equal counts the name met first wins.
std::string _best_label_for_exploded_group(const LooseLineScene& s, std::span<const std::int64_t> seg_idxs);

// "{label} · {n_copies} kopya · {n} segment" with at least two copies, else "{label} · {n}
// segment"; {n} with "," between thousands (1,234).
std::string exploded_group_name(std::string_view label, std::size_t n_copies, std::size_t n_segments);
// The status after the commit: the same with " seçildi" after the label.
std::string exploded_commit_status(std::string_view label, std::size_t n_copies, std::size_t n_segments);

// What a box without block references leads to.
struct LooseBoxPlan {
  enum class Action {
    nothing,          // no loose segment in the box: the box pick's own message
    commit_template,  // nothing larger found: commit the boxed segments as they are
    ask,              // similar copies found: ask whether to add them
  };
  Action action = Action::nothing;
  std::vector<std::int64_t> template_idx;  // the boxed segments
  std::vector<std::int64_t> expanded_idx;  // with `ask`: the template and its similar copies
  std::size_t n_template = 0;
  std::size_t n_extra = 0;       // expanded minus template
  std::size_t n_components = 0;  // distinct components of the expanded set
  bool large_box = false;        // more than _PATLAK_SEGMENT_SOFT_CAP boxed segments: warn, go on
};
LooseBoxPlan plan_loose_box(const LooseLineScene& s, const RegionRect& box, const std::optional<RegionRect>& region);

// What a click on a loose segment ("s|<index>") leads to.
struct LooseClickPlan {
  enum class Outcome {
    no_symbol,         // "Tıklanan yerde sembol yok — sembolün geometrik merkezine ..."
    outside_buffer,    // with a region: "Tıklanan yerde sembol yok."
    outside_region,    // "Tıklanan sembol aktif kat dışında — ..."
    not_in_component,  // "... bu segment bir bileşene bağlı değil (belki kablo/duvar hattı) ..."
    too_small,         // "Bu nokta küçük bir geometri parçasına ait — ..."
    commit,            // commit `segments` without asking
  };
  Outcome outcome = Outcome::no_symbol;
  std::vector<std::int64_t> segments;
};
LooseClickPlan plan_loose_click(const LooseLineScene& s, std::string_view token, const std::optional<RegionRect>& region);

}  // namespace velkora::takeoff
