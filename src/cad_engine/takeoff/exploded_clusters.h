#pragma once
// Loose-line components: the loose segments of a scene divided into sets connected end to end,
// each with a scale-free signature, so that a symbol drawn as plain lines can be found again
// wherever it was drawn the same way. Pure functions over the line buffer; no state.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/seg_index.h"
#include "cad_engine/drawing/shapes/text_pieces.h"

namespace velkora::takeoff {

// End points on this grid (drawing units) count as shared.
inline constexpr double _ENDPOINT_QUANT = 0.001;
inline constexpr double kComponentSimilarityThreshold = 0.85;

// Component id -> its segments' global indices (ascending), for ids in ascending order. Kept as
// one flat array with offsets: a large plan has millions of components.
// A scene has fewer segments than a SegIndex can count, so the offsets are SegIndex too.
struct ComponentMap {
  std::vector<std::int32_t> ids;  // ascending component ids
  SegIndexList offsets;           // ids.size() + 1 entries into `segments`
  SegIndexList segments;

  std::size_t size() const { return ids.size(); }
  bool empty() const { return ids.empty(); }
  // Segments of the k-th component (k a position, not an id).
  std::span<const SegIndex> members_at(std::size_t k) const {
    return {segments.data() + offsets[k], static_cast<std::size_t>(offsets[k + 1] - offsets[k])};
  }
  // Segments of the component with this id; none when there is no such component.
  std::optional<std::span<const SegIndex>> find(std::int32_t id) const;
  bool operator==(const ComponentMap&) const = default;
};

using I32ArrayPtr = std::shared_ptr<const std::vector<std::int32_t>>;

// Component id per segment (-1 for a segment that is no candidate; null when none could be
// made) and the components. Ids run from 0 in the order of each component's smallest segment.
struct ExplodedComponents {
  I32ArrayPtr cid_per_seg;
  ComponentMap components;
};

// Scale-free summary of a set of segments: segment count, bounding-box aspect (larger over
// smaller side, 1 decimal) and up to 16 segment lengths relative to the box diagonal, ascending,
// in hundredths (the values rounded to 2 decimals).
struct ComponentSignature {
  std::int64_t count = 0;
  double aspect = 1.0;
  std::uint8_t profile_size = 0;
  std::array<std::uint8_t, 16> profile_hundredths{};

  double profile(std::size_t i) const { return profile_hundredths[i] / 100.0; }
  std::vector<double> profile_values() const;
  bool operator==(const ComponentSignature&) const = default;
};

// Signatures by component id, ascending.
struct ComponentSignatures {
  std::vector<std::int32_t> ids;
  std::vector<ComponentSignature> signatures;

  std::size_t size() const { return ids.size(); }
  bool empty() const { return ids.empty(); }
  const ComponentSignature* find(std::int32_t id) const;
};

// The components of the loose segments of `buffer`. With a handle column of one entry per
// segment, segments a block reference produced are left out; so is every listed index of
// `excluded` inside the buffer. A buffer that is null, shorter than one segment or not whole
// segments gives a null id array and no components.
ExplodedComponents build_exploded_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                             std::span<const std::int64_t> excluded = {});
// The same with the segments to leave out marked (non-zero) in a mask of one entry per segment;
// a mask of another length leaves nothing out.
ExplodedComponents build_exploded_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                             const std::vector<std::uint8_t>& excluded_mask);

// What a component may hold at most to stay one: a larger one (by the diagonal of the box of its
// end points, or by its segment count) is dissolved, its segments getting -1, and the ids of the
// others close up, still in the order of each one's smallest segment.
struct ComponentLimits {
  double max_diagonal = std::numeric_limits<double>::infinity();
  std::size_t max_segments = std::numeric_limits<std::size_t>::max();
};
ExplodedComponents build_exploded_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                             const std::vector<std::uint8_t>& excluded_mask,
                                             const ComponentLimits& limits);

// Signature of the listed segments; none for an empty list, a buffer that is not whole segments
// or an index outside it. Also for a component's members as the map holds them.
std::optional<ComponentSignature> component_signature(const F64Array& buffer,
                                                      std::span<const std::int64_t> seg_indices);
std::optional<ComponentSignature> component_signature(const F64Array& buffer, std::span<const SegIndex> seg_indices);

// Distance in [0, 1]: 0 for equal signatures, 1 when either is missing.
double _signature_distance(const std::optional<ComponentSignature>& a, const std::optional<ComponentSignature>& b);

// The signature of every component that has one.
ComponentSignatures precompute_component_signatures(const ComponentMap& components, const F64Array& buffer);

// Ids of the components whose signature lies within 1 - sim_threshold of the target, in id
// order, `skip_cid` left out; from `signatures` when given, else computed per component now.
std::vector<std::int32_t> find_similar_components(const std::optional<ComponentSignature>& target,
                                                  const ComponentMap& components, const F64Array& buffer,
                                                  double sim_threshold = kComponentSimilarityThreshold,
                                                  std::optional<std::int32_t> skip_cid = std::nullopt,
                                                  const ComponentSignatures* signatures = nullptr);

// True when components (from a cache entry) can be trusted for a scene of `segment_count`
// segments: an id array of one entry per segment whose every value is -1 or the id of a listed
// component; component ids ascending; each list ascending, inside the scene, and carrying its
// component's id in the array; every segment with an id listed. The scene install checks this
// before it uses cached components and builds them afresh otherwise.
bool components_fit_scene(const ExplodedComponents& e, std::size_t segment_count);

// {"cid_per_seg": [...] or null, "components": {"<id>": [...], ...}}.
nlohmann::ordered_json exploded_to_jsonable(const ExplodedComponents& e);
// The same object as compact JSON text (", " and ": "), written without building the tree.
std::string exploded_to_json_text(const ExplodedComponents& e);
// The same text piece by piece, for a cache file that compresses it as it goes; the pieces keep
// `e` alive.
TextPieces exploded_json_pieces(std::shared_ptr<const ExplodedComponents> e);
// The components back from a parsed cache object; entries that cannot be read are skipped, and
// any other unreadable shape gives a null id array and no components. A member that is no
// segment index at all (negative, or too large) is read as one past every scene, so that
// components_fit_scene turns the components down.
ExplodedComponents exploded_from_jsonable(const nlohmann::ordered_json& obj);
// exploded_from_jsonable of the parsed text; the form exploded_to_json_text writes is read
// straight into the arrays. Throws platform::JsonParseError for text that is not JSON.
ExplodedComponents exploded_from_json_text(std::string_view text);

}  // namespace velkora::takeoff
