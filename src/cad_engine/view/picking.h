#pragma once
// Click picking on the canvas, as pure functions over the pick context (the visible subset of the
// line buffer with its tags) and the insertion points of the top-level block references.
//
// Scales are drawing units per widget pixel; tolerances grow in steps ("ladders") until something
// is within reach, so that a click near dense geometry picks precisely and a click in open space
// still finds the nearest thing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "cad_engine/drawing/load_result.h"

namespace velkora::view {

// Global segment index per context segment.
using IndexArray = std::shared_ptr<const std::vector<int>>;

// Pick rank per segment: 2 with a non-empty handle, 1 with only a block name, 0 otherwise.
// A column (or absent column) whose length is not n counts as all empty.
std::vector<std::uint8_t> compute_pick_ranks(std::size_t n, const StringColumn* handles,
                                             const StringColumn* blocks);

// A compact 32-bit copy of the context's end points (x1 y1 x2 y2 per segment) that lets a click
// scan millions of segments in a fraction of the memory traffic of the full buffer. It only
// preselects: every candidate is measured again in 64-bit, so results are those of the full
// buffer. Built once per context, like the ranks.
struct SegmentPickIndex {
  std::vector<float> xy;  // 4 per segment
  double max_abs = 0.0;   // largest coordinate magnitude, for the preselection's error margin
};
SegmentPickIndex build_segment_pick_index(std::span<const double> flat7);

// Nearest context segment to (wx, wy) by the ladder 1.0, 1.45, 1.9, 2.5, 3.0 times a base of
// 22 pixels (never less than 0.25 drawing units; 2.2 times that in cable mode). Within the first
// step that reaches anything: highest rank, then smallest distance (ties within 1e-12), then
// longest, then first. In cable mode the nearest segment wins whatever its rank: on equal
// distances the lowest rank (a loose line before a symbol's), then the longest, then the first.
// Returns the context-local index. Segments beyond `ranks` rank 0.
// `index`, when given, must have been built from `flat7`; without it one is built for this call.
std::optional<std::size_t> pick_segment_local(std::span<const double> flat7,
                                              std::span<const std::uint8_t> ranks, double wx,
                                              double wy, double sx, double sy, bool cable_mode,
                                              const SegmentPickIndex* index = nullptr);

// Nearest insertion point (xy holds x, y pairs) within 18 pixels for a tight pick, or by the
// ladder 24, 36, 52.8, 72 pixels otherwise; the first in list order on equal distances.
std::optional<std::size_t> pick_insert_index(std::span<const double> xy, double wx, double wy,
                                             double sx, double sy, bool tight);

// Text without leading and trailing white space.
std::string trim_handle(const std::string& s);

// What a symbol pick reads of the block references: their insertion points (x, y pairs, in list
// order) and their distinct trimmed, non-empty handles. Made from the list alone, on any thread.
struct InsertPickData {
  std::vector<double> xy;
  std::unordered_set<std::string> handles;
};
InsertPickData insert_pick_data(const std::vector<InsertRef>& refs);

// Everything a magic (symbol) pick looks at.
struct MagicPickInput {
  std::span<const double> flat7;
  std::span<const std::uint8_t> ranks;
  const StringColumn* handles = nullptr;            // absent: all empty
  std::span<const int> global_idx;                  // one per context segment
  std::span<const double> insert_xy;                // x, y per insert reference
  const std::unordered_set<std::string>* insert_handles = nullptr;  // trimmed, non-empty
  const SegmentPickIndex* index = nullptr;          // optional, built from flat7
};

// The pick token of a magic click: "h|<handle>", "i|<insert index>", "s|<global index>" or "".
std::string magic_pick_token(const MagicPickInput& in, double wx, double wy, double sx, double sy);

// The global index a cable click names, -1 for none.
int cable_pick_index(std::span<const double> flat7, std::span<const std::uint8_t> ranks,
                     std::span<const int> global_idx, double wx, double wy, double sx, double sy,
                     const SegmentPickIndex* index = nullptr);

}  // namespace velkora::view
