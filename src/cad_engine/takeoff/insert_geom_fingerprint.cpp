/*
 * Reduces a set of buffer segments to scale-tolerant numbers and scores two such reductions
 * against each other. One pass over the segments gathers lengths, extents and direction bins; the
 * totals, fractions and longest-length profile are derived only afterwards, because they need the
 * final count and sum. The comparison reads nothing but the finished fingerprints, rejecting pairs
 * on count, aspect and direction before it blends the weighted score.
 */
#include "cad_engine/takeoff/insert_geom_fingerprint.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora::takeoff {

namespace {

// A zero vector has no direction, so it yields 0 instead of dividing by zero.
template <std::size_t N>
double cosine(const std::array<double, N>& a, const std::array<double, N>& b) {
  double dot = 0.0, na = 0.0, nb = 0.0;
  for (std::size_t i = 0; i < N; ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  if (na == 0.0 || nb == 0.0) return 0.0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// The floor on the divisor keeps 0/0 from arising: two zeros give 0, not 1.
double ratio(double a, double b) { return std::min(a, b) / std::max(std::max(a, b), 1e-12); }

// Direction in degrees folded into [0, 180): the remainder takes the divisor's sign, so a tiny
// negative angle can come out as exactly 180, which the histogram puts in its last bin.
double folded_direction(double dx, double dy) {
  const double deg = std::atan2(dy, dx) * (180.0 / std::numbers::pi);
  double r = std::fmod(deg, 180.0);
  // Makes a line independent of its drawing order: -90 becomes 90, the same as its reverse.
  if (r < 0.0) r += 180.0;
  return r;
}

}  // namespace

std::optional<InsertGeomFingerprint> insert_geom_fingerprint(const F64Array& buffer,
                                                             std::span<const SegIndex> seg_indices) {
  if (!buffer || seg_indices.size() < 2) return std::nullopt;
  const std::size_t n = buffer->size() / kSegmentStride;
  // One bad index rejects the whole set, before any coordinate is read.
  for (const SegIndex i : seg_indices)
    if (std::size_t{i} >= n) return std::nullopt;
  const double* buf = buffer->data();

  InsertGeomFingerprint fp;
  std::vector<double> lengths;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  std::array<std::int64_t, 9> bins{};
  for (const SegIndex i : seg_indices) {
    const double* s = buf + std::size_t{i} * kSegmentStride;
    const double dx = s[kSegX2] - s[kSegX1], dy = s[kSegY2] - s[kSegY1];
    const double len = std::hypot(dx, dy);
    // Written as a negation so that a NaN length is dropped too.
    if (!(len > kGeomMinSegmentLength)) continue;
    lengths.push_back(len);
    min_x = std::min({min_x, s[kSegX1], s[kSegX2]});
    max_x = std::max({max_x, s[kSegX1], s[kSegX2]});
    min_y = std::min({min_y, s[kSegY1], s[kSegY2]});
    max_y = std::max({max_y, s[kSegY1], s[kSegY2]});
    // 45 degrees gives floor(2.25), bin 2; exactly 180 would give 9 and is clamped to 8.
    const auto bin = static_cast<std::size_t>(std::clamp(std::floor(folded_direction(dx, dy) / 20.0), 0.0, 8.0));
    ++bins[bin];
  }
  if (lengths.size() < 2) return std::nullopt;
  fp.count = static_cast<std::int64_t>(lengths.size());
  for (double l : lengths) fp.total_length += l;
  fp.width = max_x - min_x;
  fp.height = max_y - min_y;
  for (std::size_t b = 0; b < bins.size(); ++b)
    fp.direction_histogram[b] = static_cast<double>(bins[b]) / static_cast<double>(fp.count);
  const std::size_t top = std::min<std::size_t>(5, lengths.size());
  // Only the leading `top` entries need ordering.
  std::partial_sort(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(top), lengths.end(), std::greater<>());
  const double divisor = fp.total_length < 1e-12 ? 1e-12 : fp.total_length;
  for (std::size_t k = 0; k < top; ++k) fp.length_profile[k] = lengths[k] / divisor;
  return fp;
}

double _insert_geom_similarity(const InsertGeomFingerprint* a, const InsertGeomFingerprint* b) {
  if (!a || !b || a->count < 1 || b->count < 1) return 0.0;
  const double count_ratio = ratio(static_cast<double>(a->count), static_cast<double>(b->count));
  if (count_ratio < 0.55) return 0.0;
  // A flat reference has height 0; the floor keeps its aspect finite, so widths 10 and 8 still
  // compare as 0.8.
  const double aspect_a = a->width / std::max(a->height, 1e-12);
  const double aspect_b = b->width / std::max(b->height, 1e-12);
  const double aspect_ratio = ratio(aspect_a, aspect_b);
  if (aspect_ratio < 0.5) return 0.0;
  const double direction = cosine(a->direction_histogram, b->direction_histogram);
  if (direction < 0.55) return 0.0;
  const double profile = cosine(a->length_profile, b->length_profile);
  const double length_ratio = ratio(a->total_length, b->total_length);
  // The weights sum to 1. A copy at double scale loses only half the length term: 0.95 + 0.05 x
  // 0.5 = 0.975.
  const double score =
      0.3 * count_ratio + 0.25 * aspect_ratio + 0.25 * direction + 0.15 * profile + 0.05 * length_ratio;
  return std::clamp(score, 0.0, 1.0);
}

}  // namespace velkora::takeoff
