#include "cad_engine/takeoff/fingerprint_bounds.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace velkora::takeoff {

namespace {

// The least a list term can be: the distance adds 0.35 for every position only one list has.
double list_length_bound(const std::vector<double>& p, const std::vector<double>& q) {
  const std::size_t common = std::min(p.size(), q.size());
  return 0.35 * static_cast<double>(std::max(p.size(), q.size()) - common);
}

std::int64_t count_sum(const BlockShapeFingerprint& fp) {
  return std::accumulate(fp.counts.begin(), fp.counts.end(), std::int64_t{0});
}

// The largest distance whose similarity can still reach `threshold`, with room for the rounding
// of the similarity's own arithmetic.
double distance_limit(double threshold) { return 4.5 * (1.0 / threshold - 1.0) * (1.0 + 1e-9) + 1e-12; }

}  // namespace

double fingerprint_distance_lower_bound(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
  // The same terms, in the same order, as fingerprint_distance; the list terms keep only their
  // length part. Rounding is monotonic, so each partial sum stays at or below the distance's.
  if (a == b) return 0.0;
  const std::size_t common = std::min(a.counts.size(), b.counts.size());
  double count_diff = 0.0;
  for (std::size_t i = 0; i < common; ++i) count_diff += static_cast<double>(std::llabs(a.counts[i] - b.counts[i]));
  const double count_len_diff = static_cast<double>(std::max(a.counts.size(), b.counts.size()) - common) * 0.5;
  return 1.15 * count_diff + 1.15 * count_len_diff + 5.5 * std::abs(a.aspect - b.aspect) +
         6.0 * list_length_bound(a.radii, b.radii) + 3.0 * list_length_bound(a.lengths, b.lengths) +
         2.4 * list_length_bound(a.text_heights, b.text_heights) + 4.4 * list_length_bound(a.angles, b.angles);
}

double fingerprint_similarity_upper_bound(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
  const double d = fingerprint_distance_lower_bound(a, b);
  if (std::isnan(d)) return 1.0;  // no bound: the real similarity decides
  return std::clamp(1.0 / (1.0 + d / 4.5), 0.0, 1.0);
}

FingerprintNeighbours::FingerprintNeighbours(std::vector<const BlockShapeFingerprint*> fps) : fps_(std::move(fps)) {
  sorted_.reserve(fps_.size());
  for (std::size_t i = 0; i < fps_.size(); ++i) {
    const BlockShapeFingerprint& fp = *fps_[i];
    if (!std::isfinite(fp.aspect)) {
      non_finite_.push_back(i);
      continue;
    }
    sorted_.push_back({fp.counts.size(), count_sum(fp), fp.aspect, i});
  }
  std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.counts_size, a.count_sum, a.aspect, a.pos) < std::tie(b.counts_size, b.count_sum, b.aspect, b.pos);
  });
}

void FingerprintNeighbours::candidates(const BlockShapeFingerprint& q, double threshold,
                                       std::vector<std::size_t>& out) const {
  // A fingerprint whose aspect is not finite lies at an infinite or unknown distance from every
  // fingerprint with a finite aspect; only an equal one can match it.
  if (!std::isfinite(q.aspect)) {
    out.insert(out.end(), non_finite_.begin(), non_finite_.end());
    return;
  }
  const double limit = distance_limit(threshold);
  const auto take = [&](const Entry& e) {
    if (fingerprint_similarity_upper_bound(q, *fps_[e.pos]) >= threshold) out.push_back(e.pos);
  };
  const auto key_less = [](const Entry& e, const std::tuple<std::size_t, std::int64_t, double>& k) {
    return std::tie(e.counts_size, e.count_sum, e.aspect) < k;
  };
  const auto key_greater = [](const std::tuple<std::size_t, std::int64_t, double>& k, const Entry& e) {
    return k < std::tie(e.counts_size, e.count_sum, e.aspect);
  };

  // Same count-list length: the counts differ by at least the difference of their sums, so only
  // a few sums and, within each, a band of aspects can come close enough.
  const std::int64_t s = count_sum(q);
  const auto w = static_cast<std::int64_t>(std::floor(limit / 1.15)) + 1;
  const double a_band = limit / 5.5 * (1.0 + 1e-9) + 1e-12;
  for (std::int64_t cs = s - w; cs <= s + w; ++cs) {
    const auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_tuple(q.counts.size(), cs, q.aspect - a_band), key_less);
    const auto hi = std::upper_bound(lo, sorted_.end(), std::make_tuple(q.counts.size(), cs, q.aspect + a_band), key_greater);
    for (auto it = lo; it != hi; ++it) take(*it);
  }
  // Count lists of another length (only from unusual cached forms): each costs 0.575 per missing
  // position; the few that can still come close are checked one by one.
  for (auto it = sorted_.begin(); it != sorted_.end();) {
    const std::size_t size = it->counts_size;
    const auto group_end = std::upper_bound(it, sorted_.end(), size,
                                            [](std::size_t v, const Entry& e) { return v < e.counts_size; });
    const std::size_t gap = size > q.counts.size() ? size - q.counts.size() : q.counts.size() - size;
    if (gap != 0 && 0.575 * static_cast<double>(gap) <= limit)
      for (auto e = it; e != group_end; ++e) take(*e);
    it = group_end;
  }
}

}  // namespace velkora::takeoff
