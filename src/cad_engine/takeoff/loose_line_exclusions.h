#pragma once
// Which loose segments can never be part of a symbol drawn as loose lines: those on layers that
// never name a symbol (texts, dimensions, layer "0") and cable or wall runs.
//
// The cable-run rule is relative to the drawing's own symbols, so that it holds at any drawing
// unit and scale (a drawing without a unit, or drawn in millimetres, must not change what counts
// as a symbol):
//   - symbol size: the median bounding-box diagonal of the drawing's block references (the box
//     of the segments each one produced), when at least 10 references have segments with an
//     extent; otherwise the median diagonal of the closed loops among the loose segments that
//     could be symbols (a circle, a closed polyline, a box with its diagonal: symbols drawn as
//     loose geometry are closed figures, cables and walls open runs), leaving out loops of half
//     the drawing's diagonal or more (frames, outlines); without any such loop, half of 1 % of
//     the drawing's diagonal stands in for it;
//   - a loose segment longer than twice the symbol size is a cable run and no candidate;
//   - a component built from the remaining candidates whose bounding-box diagonal exceeds three
//     times the symbol size, or that has more than 2,000 segments, is no symbol either: a curved
//     or many-vertex run flattens into short pieces that chain up into such a component (and
//     take along any symbol they touch, which would no longer look like its copies). Its
//     segments are dissolved (component id -1) and the remaining ids renumbered from 0 in the
//     order of each component's smallest segment.
// The same rule, applied through the component ids, decides which segments the loose-line box
// leaves out (loose_cable_run_mask).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/exploded_clusters.h"

namespace velkora::takeoff {

inline constexpr std::size_t kSymbolScaleMinReferences = 10;
inline constexpr double kSymbolScaleDrawingFraction = 0.01;  // of the drawing's diagonal, as the run length
inline constexpr double kCableRunSymbolFactor = 2.0;
inline constexpr double kComponentSymbolFactor = 3.0;
inline constexpr std::size_t kMaxComponentSegments = 2000;
inline constexpr double kMaxLoopDrawingFraction = 0.5;  // of the drawing's diagonal, for a loop witness

// True when the trimmed, case-folded layer name is "0" or empty or contains one of the noise
// tokens (texts, labels, dimensions, "defpoints"). Folding turns "İ" into "i" followed by a
// combining dot above (U+0307), which is dropped here: "METİN" is the Turkish word for text.
bool _layer_is_noise(std::string_view layer_name);

// The cable-run rule of one drawing (see above).
struct CableRunRule {
  double symbol_size = 0.0;            // median reference or loop diagonal, or its stand-in
  bool from_references = false;        // the references gave it
  std::size_t references_measured = 0; // references with an extent
  bool from_loops = false;             // the loose geometry's loops gave it
  std::size_t loops_measured = 0;      // loops that count as witnesses
  double min_run_length = 0.0;         // loose segments longer than this are cable runs
  double max_component_diagonal = 0.0; // components with a longer box diagonal are dissolved
  std::size_t max_component_segments = kMaxComponentSegments;

  ComponentLimits limits() const { return {max_component_diagonal, max_component_segments}; }
};

// The rule for a scene: `seg_handles` gives each segment's producing reference (by the
// reference's trimmed handle), `inserts` the block references to measure; `layers` (one name per
// segment, or null) keeps the loops on noise layers (glyphs of texts) out of the witnesses, and
// `kinds` (one per segment, or null) the loops of text, points and fill outlines on any layer: a
// label's letters are closed loops far smaller than the symbol it names.
CableRunRule cable_run_rule(const F64Array& buffer, const StringColumnPtr& seg_handles,
                            const std::vector<InsertRef>& inserts, const StringColumnPtr& layers = nullptr,
                            const U8Array& kinds = nullptr);

// 1 for each segment the components leave out: on a noise layer (each distinct name tested
// once) or a cable run by the rule; one entry per segment. A layer column of another length than
// the segment count is ignored.
std::vector<std::uint8_t> loose_line_exclusion_mask(const F64Array& buffer, const StringColumnPtr& layers,
                                                    const CableRunRule& rule);

// What the scene install calls: the components of the loose segments that are neither on a
// noise layer nor cable runs, oversized ones dissolved.
ExplodedComponents build_loose_line_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const std::vector<InsertRef>& inserts,
                                               const U8Array& kinds = nullptr);

// 1 for each loose segment (no producing reference) that is a cable run by the rule as the
// components applied it: not on a noise layer and yet in no component. Without a component id
// array that fits the buffer, nothing is marked.
std::vector<std::uint8_t> loose_cable_run_mask(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const I32ArrayPtr& cid_per_seg);

}  // namespace velkora::takeoff
