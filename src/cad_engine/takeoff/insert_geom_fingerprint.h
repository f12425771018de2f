#pragma once
// The geometric fingerprint of one block reference, taken from the segments it produced: the
// last resort of the template matcher for references whose block has no shape fingerprint.
// Scale enters only through the total length, so scaled copies of one symbol score high, while
// a copy turned by 90 degrees has the inverse aspect and scores low unless it is about square.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/seg_index.h"

namespace velkora::takeoff {

// Segments this short or shorter count as points and are left out.
inline constexpr double kGeomMinSegmentLength = 1e-09;

struct InsertGeomFingerprint {
  std::int64_t count = 0;       // kept segments (longer than kGeomMinSegmentLength)
  double total_length = 0.0;    // their summed length, drawing units
  double width = 0.0;           // extent in x of their end points
  double height = 0.0;          // extent in y
  // Directions folded into [0, 180) degrees, counted in 20-degree bins, as fractions of `count`.
  std::array<double, 9> direction_histogram{};
  // The five largest lengths, descending, over the total length (zeros where there are fewer).
  std::array<double, 5> length_profile{};

  bool operator==(const InsertGeomFingerprint&) const = default;
};

// The fingerprint of the listed segments of `buffer`; none for fewer than 2 indices, an index
// outside the buffer, or fewer than 2 segments that are not points.
std::optional<InsertGeomFingerprint> insert_geom_fingerprint(const F64Array& buffer,
                                                             std::span<const SegIndex> seg_indices);

// Similarity in [0, 1]: 0 when either is missing or empty, when the counts differ by more than
// the ratio 0.55, the aspects by more than 0.5 or the direction histograms' cosine is below
// 0.55; else 0.3 x count ratio + 0.25 x aspect ratio + 0.25 x direction cosine + 0.15 x
// profile cosine + 0.05 x length ratio.
double _insert_geom_similarity(const InsertGeomFingerprint* a, const InsertGeomFingerprint* b);

}  // namespace velkora::takeoff
