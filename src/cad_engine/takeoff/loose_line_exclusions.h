#pragma once
// Which loose segments can never be part of a symbol drawn as loose lines: those on layers that
// never name a symbol (texts, dimensions, layer "0") and long runs (cables, walls).
#include <cstdint>
#include <string_view>
#include <vector>

#include "cad_engine/drawing/load_result.h"

namespace velkora::takeoff {

// A segment at least this long, in metres, is taken for a cable or wall run: symbols of an
// installation plan are far smaller at any drawing scale.
inline constexpr double kCableRunMinMetres = 2.0;

// True when the trimmed, case-folded layer name is "0" or empty or contains one of the noise
// tokens (texts, labels, dimensions, "defpoints").
bool _layer_is_noise(std::string_view layer_name);

// Ascending indices of the segments at least kCableRunMinMetres long, the length taken with the
// drawing's metres per unit. A buffer that is null or not whole segments gives none.
std::vector<std::int64_t> cable_run_segments(const F64Array& buffer, double metres_per_unit);

// Ascending indices of every segment on a noise layer (each distinct name tested once) and of
// every cable run: the segments the loose-line components leave out. A layer column of another
// length than the segment count is ignored.
std::vector<std::int64_t> loose_line_exclusions(const F64Array& buffer, const StringColumnPtr& layers,
                                                double metres_per_unit);
// The same as a mask: 1 for each segment left out, 0 for the others, one entry per segment.
std::vector<std::uint8_t> loose_line_exclusion_mask(const F64Array& buffer, const StringColumnPtr& layers,
                                                    double metres_per_unit);

}  // namespace velkora::takeoff
