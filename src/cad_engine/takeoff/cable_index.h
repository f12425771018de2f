#pragma once
// Cable buckets of a scene and the lengths of cable segments (metre factors: unit_factors.h).
//
// A cable is taken to be every loose line segment (line work that no block reference produced:
// no text, point cross or fill outline) sharing a layer and a colour; colours are compared at 16 levels per channel so that a layer colour and
// a true colour that stand for the same cable fall together. Pure functions over the scene's
// line buffer and per-segment columns; no state.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/segment_kind.h"
#include "cad_engine/drawing/shapes/seg_index.h"
#include "cad_engine/takeoff/unit_factors.h"  // insunits_label_to_meter, kept reachable from here

namespace velkora::takeoff {

// Layer key (trimmed, case-folded layer name, "0" for an empty name) and colour key (each
// channel reduced to 0..15).
struct CableKey {
  std::string layer;
  std::array<std::uint8_t, 3> rgb{0, 0, 0};

  auto operator<=>(const CableKey&) const = default;
  bool operator==(const CableKey&) const = default;
};

struct CableKeyHash {
  std::size_t operator()(const CableKey& k) const;
};

// Cable key -> ascending global indices of its loose segments. Every key has at least one
// segment; the iteration order carries no meaning.
using CableIndex = std::unordered_map<CableKey, SegIndexList, CableKeyHash>;

// The layer key of a layer name: "0" when empty, then trimmed and case-folded (a name of spaces
// only gives the empty key).
std::string cable_layer_key(std::string_view layer_name);

// A channel value 0..1 reduced to 0..15: times 15, halves rounded up, clamped.
std::uint8_t cable_colour_level(double channel);

// The cable index of a scene. Empty when the buffer is null, empty or not whole segments, when
// the layer column is null or of another length than the segment count, or when no segment is
// loose. A null handle column, or one of another length, counts every segment as loose. `kinds`
// (SegmentKind per segment) leaves text, points and fill outlines out; null, or of another
// length, counts every segment as line work.
CableIndex build_cable_index(const F64Array& buffer, const StringColumnPtr& layers,
                             const StringColumnPtr& handles = nullptr, const U8Array& kinds = nullptr);

// The cable key of segment `index` (any segment, also one a block reference produced); none
// when the buffer is null or empty, the index lies outside it, or the layer column is too short.
std::optional<CableKey> segment_signature(const F64Array& buffer, const StringColumnPtr& layers,
                                          std::int64_t index);

// Sum of the Euclidean lengths of the listed segments, in drawing units; indices outside the
// buffer are dropped, an index listed twice counts twice; 0.0 for nothing to measure. Also for a
// bucket of the index as it is held.
double cable_total_length_raw(const F64Array& buffer, std::span<const std::int64_t> indices);
double cable_total_length_raw(const F64Array& buffer, std::span<const SegIndex> indices);

}  // namespace velkora::takeoff
