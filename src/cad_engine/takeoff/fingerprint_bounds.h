#pragma once
// Which pairs of block-shape fingerprints can possibly reach a similarity threshold, found
// without computing every distance.
//
// Every term of fingerprint_distance is non-negative, and three of them follow from a few
// numbers of each fingerprint alone: the count term (the counts themselves), the aspect term and
// the part of each list term that comes from list lengths (0.35 per position only one list has).
// Their sum, taken in the distance's own order of operations, never exceeds the distance computed
// in double precision, so a pair whose bound already fails the threshold fails it for real. The
// bound prunes; whatever it lets through is decided by the real similarity.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad_engine/drawing/shapes/symbol_fingerprint.h"

namespace velkora::takeoff {

// A lower bound of fingerprint_distance(a, b), exact in double precision (see above).
double fingerprint_distance_lower_bound(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b);

// An upper bound of _fingerprint_similarity(a, b) from that lower bound: 1 / (1 + bound / 4.5),
// evaluated as the similarity itself is.
double fingerprint_similarity_upper_bound(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b);

// Fingerprints filed by what bounds their distance (their counts, their aspect), so that the ones
// that may lie within a similarity threshold of a given fingerprint are found by a few lookups
// and binary searches. Holds pointers: the fingerprints must outlive it.
class FingerprintNeighbours {
 public:
  explicit FingerprintNeighbours(std::vector<const BlockShapeFingerprint*> fps);

  // Appends to `out` (unsorted) the position of every fingerprint whose similarity to `q` is not
  // ruled out for `threshold` by the bound: a superset of those that reach it. A fingerprint with
  // a non-finite aspect can only match an equal one: for such a `q` the candidates are the
  // fingerprints whose aspect is not finite either, and for any other `q` those are never given.
  // `threshold` must lie in (0, 1].
  void candidates(const BlockShapeFingerprint& q, double threshold, std::vector<std::size_t>& out) const;

  std::size_t size() const { return fps_.size(); }

 private:
  struct Entry {
    std::size_t counts_size;
    std::int64_t count_sum;
    double aspect;
    std::size_t pos;
  };
  struct CountsHash {
    std::size_t operator()(const std::vector<std::int64_t>& v) const;
  };
  // Count differences up to this are searched by visiting the nearby count vectors; beyond it
  // (thresholds below about 0.7) by sums of counts.
  static constexpr double kMaxEnumeratedCountDiff = 2;

  std::vector<const BlockShapeFingerprint*> fps_;
  std::unordered_map<std::vector<std::int64_t>, std::vector<std::pair<double, std::size_t>>, CountsHash>
      by_counts_;              // counts -> (aspect, position), by aspect
  std::vector<Entry> sorted_;  // by (counts_size, count_sum, aspect)
  std::vector<std::size_t> non_finite_;  // positions whose aspect is not finite
};

}  // namespace velkora::takeoff
