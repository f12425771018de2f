#include "cad_engine/takeoff/fingerprint_bounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
  const std::size_t common = std::min(a.counts.size(), b.counts.size());
  double count_diff = 0.0;
  for (std::size_t i = 0; i < common; ++i) count_diff += static_cast<double>(std::llabs(a.counts[i] - b.counts[i]));
  const double count_len_diff = static_cast<double>(std::max(a.counts.size(), b.counts.size()) - common) * 0.5;
  const double bound = 1.15 * count_diff + 1.15 * count_len_diff + 5.5 * std::abs(a.aspect - b.aspect) +
                       6.0 * list_length_bound(a.radii, b.radii) + 3.0 * list_length_bound(a.lengths, b.lengths) +
                       2.4 * list_length_bound(a.text_heights, b.text_heights) +
                       4.4 * list_length_bound(a.angles, b.angles);
  // Equal fingerprints are at distance 0; the sum says so too unless their aspect is infinite.
  if (std::isnan(bound) && a == b) return 0.0;
  return bound;
}

double fingerprint_similarity_upper_bound(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
  const double d = fingerprint_distance_lower_bound(a, b);
  if (std::isnan(d)) return 1.0;  // no bound: the real similarity decides
  return std::clamp(1.0 / (1.0 + d / 4.5), 0.0, 1.0);
}

std::size_t FingerprintNeighbours::CountsHash::operator()(const std::vector<std::int64_t>& v) const {
  std::size_t h = 0x9e3779b97f4a7c15ull ^ v.size();
  for (std::int64_t c : v) h ^= std::hash<std::int64_t>{}(c) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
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
    by_counts_[fp.counts].emplace_back(fp.aspect, i);
  }
  std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.counts_size, a.count_sum, a.aspect, a.pos) < std::tie(b.counts_size, b.count_sum, b.aspect, b.pos);
  });
  for (auto& [counts, entries] : by_counts_) std::sort(entries.begin(), entries.end());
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
  const auto take = [&](std::size_t pos) {
    if (fingerprint_similarity_upper_bound(q, *fps_[pos]) >= threshold) out.push_back(pos);
  };
  // The count term alone is 1.15 per unit of count difference, so the counts may differ by at
  // most this much in all; the aspect term takes 5.5 per unit of the rest.
  const double max_count_diff = limit / 1.15 * (1.0 + 1e-9);
  const auto aspect_band = [&](double count_diff) { return (limit - 1.15 * count_diff) / 5.5 * (1.0 + 1e-9) + 1e-12; };

  if (max_count_diff < kMaxEnumeratedCountDiff + 1) {
    // Few count vectors lie that close: visit each that exists, and its band of aspects.
    std::vector<std::int64_t> counts = q.counts;
    const auto budget = static_cast<std::int64_t>(std::floor(max_count_diff));
    const std::function<void(std::size_t, std::int64_t)> visit = [&](std::size_t slot, std::int64_t spent) {
      if (slot == counts.size()) {
        const auto it = by_counts_.find(counts);
        if (it == by_counts_.end()) return;
        const double band = aspect_band(static_cast<double>(spent));
        const auto& entries = it->second;
        auto lo = std::lower_bound(entries.begin(), entries.end(), std::make_pair(q.aspect - band, std::size_t{0}));
        for (; lo != entries.end() && lo->first <= q.aspect + band; ++lo) take(lo->second);
        return;
      }
      visit(slot + 1, spent);
      const std::int64_t original = counts[slot];
      for (std::int64_t d = 1; spent + d <= budget; ++d) {
        for (const std::int64_t sign : {1, -1}) {
          if (__builtin_add_overflow(original, sign * d, &counts[slot])) continue;
          visit(slot + 1, spent + d);
        }
        counts[slot] = original;
      }
      counts[slot] = original;
    };
    visit(0, 0);
  } else {
    // A low threshold allows many count vectors: only a few sums of counts and, within each, a
    // band of aspects can come close enough.
    const std::int64_t s = count_sum(q);
    const auto w = static_cast<std::int64_t>(std::floor(max_count_diff)) + 1;
    const double band = aspect_band(0.0);
    const auto key_less = [](const Entry& e, const std::tuple<std::size_t, std::int64_t, double>& k) {
      return std::tie(e.counts_size, e.count_sum, e.aspect) < k;
    };
    const auto key_greater = [](const std::tuple<std::size_t, std::int64_t, double>& k, const Entry& e) {
      return k < std::tie(e.counts_size, e.count_sum, e.aspect);
    };
    for (std::int64_t cs = s - w; cs <= s + w; ++cs) {
      const auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_tuple(q.counts.size(), cs, q.aspect - band), key_less);
      const auto hi = std::upper_bound(lo, sorted_.end(), std::make_tuple(q.counts.size(), cs, q.aspect + band), key_greater);
      for (auto it = lo; it != hi; ++it) take(it->pos);
    }
  }
  // Count lists of another length (only from unusual cached forms): each costs 0.575 per missing
  // position; the few that can still come close are checked one by one.
  for (auto it = sorted_.begin(); it != sorted_.end();) {
    const std::size_t size = it->counts_size;
    const auto group_end = std::upper_bound(it, sorted_.end(), size,
                                            [](std::size_t v, const Entry& e) { return v < e.counts_size; });
    const std::size_t gap = size > q.counts.size() ? size - q.counts.size() : q.counts.size() - size;
    if (gap != 0 && 0.575 * static_cast<double>(gap) <= limit)
      for (auto e = it; e != group_end; ++e) take(e->pos);
    it = group_end;
  }
}

}  // namespace velkora::takeoff
