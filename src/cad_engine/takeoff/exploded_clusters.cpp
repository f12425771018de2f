#include "cad_engine/takeoff/exploded_clusters.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/json_numbers.h"
#include "platform/json_text.h"
#include "platform/parallel.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

using nlohmann::ordered_json;

namespace {

constexpr double kMinSide = 1e-09;
constexpr std::size_t kProfileSamples = 16;

// Union-find over segments with union by rank and path halving.
class RankDsu {
 public:
  explicit RankDsu(std::size_t n) : parent_(n), rank_(n, 0) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t find(std::uint32_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  // The lower-ranked root goes under the higher; on equal ranks `a`'s root stays and grows.
  void unite(std::uint32_t a, std::uint32_t b) {
    std::uint32_t ra = find(a), rb = find(b);
    if (ra == rb) return;
    if (rank_[ra] < rank_[rb]) std::swap(ra, rb);
    parent_[rb] = ra;
    if (rank_[ra] == rank_[rb]) ++rank_[ra];
  }

 private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint8_t> rank_;
};

// Nearest whole number, halves to even, as std::nearbyint in the default rounding mode but
// without a library call: adding and taking away 2^52 leaves no fraction bits. Values of 2^52
// and more are whole already.
double round_half_even(double y) {
  if (!(std::fabs(y) < 0x1p52)) return y;
  const double big = std::copysign(0x1p52, y);
  return (y + big) - big;
}

// A coordinate on the end-point grid: times 1000, halves to even, as a 64-bit integer.
std::int64_t quantize(double v) {
  const double q = round_half_even(v * (1.0 / _ENDPOINT_QUANT));
  if (!(q > -9.2e18)) return std::numeric_limits<std::int64_t>::min();  // also NaN
  if (q > 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(q);
}

std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

// Worker threads for the end-point matching of a large scene.
unsigned worker_count(std::size_t items) {
  if (items < (std::size_t{1} << 16)) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs fn(t) for t in 0..threads-1, each on a thread of its own when there is more than one.
template <typename Fn>
void run_parallel(unsigned threads, Fn fn) {
  platform::run_parallel(
      std::max(1u, threads), [&fn](std::size_t t) { fn(static_cast<unsigned>(t)); }, std::max(1u, threads));
}

using Pair = std::pair<std::uint32_t, std::uint32_t>;
using PairRuns = std::vector<std::vector<Pair>>;

// An array that is not zeroed when made: the threads that fill it touch its pages first.
template <typename T>
std::unique_ptr<T[]> uninitialized(std::size_t n) {
  return std::unique_ptr<T[]>(new T[n]);
}

// Pairs of candidates (positions in `cand`) that share a quantized end point, enough to connect
// every such set. A start point equal to the previous candidate's end point (consecutive pieces
// of one polyline or outline) is paired directly and left out of the matching. The other end
// points are spread by hash over shards; each shard is matched in a small table of its own, so
// the shards run side by side and each table stays in cache. The partition into connected sets
// does not depend on the order in which the pairs are united.
PairRuns shared_end_point_pairs(const double* buf, const std::vector<std::uint32_t>& cand) {
  const std::size_t m = cand.size();
  const std::size_t points = 2 * m;
  constexpr unsigned kShardBits = 8;
  constexpr std::size_t kShards = std::size_t{1} << kShardBits;
  constexpr unsigned kShardShift = 32 - kShardBits;
  const unsigned threads = worker_count(points);
  const auto point_of = [&](std::uint64_t ordinal) {
    // The first end point for an even ordinal, the second for an odd one.
    const double* s = buf + std::size_t{cand[ordinal >> 1]} * kSegmentStride;
    const std::size_t end = (ordinal & 1) * (kSegX2 - kSegX1);
    return std::pair<std::int64_t, std::int64_t>(quantize(s[kSegX1 + end]), quantize(s[kSegY1 + end]));
  };
  // 32-bit hash of a grid point, never 0 (0 marks an end point paired directly).
  const auto hash_of = [](const std::pair<std::int64_t, std::int64_t>& q) {
    const std::uint64_t h = mix64(static_cast<std::uint64_t>(q.first) * 0x9E3779B97F4A7C15ull ^
                                  mix64(static_cast<std::uint64_t>(q.second)));
    return static_cast<std::uint32_t>(h >> 32) | 1u;
  };

  auto hash = uninitialized<std::uint32_t>(points);
  std::vector<std::vector<std::size_t>> chunk_counts(threads, std::vector<std::size_t>(kShards, 0));
  PairRuns runs(threads + kShards);  // direct pairs per chunk, then matched pairs per shard
  const auto chunk_begin = [&](unsigned t) { return m * t / threads; };
  run_parallel(threads, [&](unsigned t) {
    std::pair<std::int64_t, std::int64_t> prev_end{};
    auto& counts = chunk_counts[t];
    for (std::size_t c = chunk_begin(t); c < chunk_begin(t + 1); ++c) {
      const auto p0 = point_of(2 * c), p1 = point_of(2 * c + 1);
      if (c > chunk_begin(t) && p0 == prev_end) {
        runs[t].emplace_back(static_cast<std::uint32_t>(c - 1), static_cast<std::uint32_t>(c));
        hash[2 * c] = 0;
      } else {
        hash[2 * c] = hash_of(p0);
        ++counts[hash[2 * c] >> kShardShift];
      }
      hash[2 * c + 1] = hash_of(p1);
      ++counts[hash[2 * c + 1] >> kShardShift];
      prev_end = p1;
    }
  });

  // End point ordinals grouped by shard, ascending within each shard.
  std::vector<std::size_t> shard_start(kShards + 1, 0);
  std::vector<std::vector<std::size_t>> chunk_pos(threads, std::vector<std::size_t>(kShards));
  std::size_t placed = 0;
  for (std::size_t sh = 0; sh < kShards; ++sh) {
    shard_start[sh] = placed;
    for (unsigned t = 0; t < threads; ++t) {
      chunk_pos[t][sh] = placed;
      placed += chunk_counts[t][sh];
    }
  }
  shard_start[kShards] = placed;
  auto by_shard = uninitialized<std::uint32_t>(std::max<std::size_t>(placed, 1));
  run_parallel(threads, [&](unsigned t) {
    auto& pos = chunk_pos[t];
    for (std::size_t o = 2 * chunk_begin(t); o < 2 * chunk_begin(t + 1); ++o)
      if (hash[o]) by_shard[pos[hash[o] >> kShardShift]++] = static_cast<std::uint32_t>(o);
  });

  std::atomic<std::size_t> next_shard{0};
  run_parallel(threads, [&](unsigned) {
    std::vector<std::uint32_t> table;
    for (std::size_t sh; (sh = next_shard.fetch_add(1)) < kShards;) {
      const std::size_t begin = shard_start[sh], count = shard_start[sh + 1] - begin;
      if (count == 0) continue;
      const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
      const std::size_t mask = slots - 1;
      table.assign(slots, 0xFFFFFFFFu);
      auto& out = runs[threads + sh];
      for (std::size_t k = begin; k < begin + count; ++k) {
        const std::uint32_t o = by_shard[k];
        std::size_t pos = hash[o] & mask;
        while (true) {
          const std::uint32_t other = table[pos];
          if (other == 0xFFFFFFFFu) {
            table[pos] = o;
            break;
          }
          // Equal hashes are confirmed on the grid coordinates themselves.
          if (hash[other] == hash[o] && point_of(other) == point_of(o)) {
            out.emplace_back(other >> 1, o >> 1);
            break;
          }
          pos = (pos + 1) & mask;
        }
      }
    }
  });
  return runs;
}

// x rounded to 10^-decimals as a whole number of those units (a double holding a whole value),
// correctly rounded from the exact binary value (ties to even on exact halves). The plain product
// decides unless it lies near a half, where the exact decimal rounding does. Products from 2^52
// on are whole already, and non-finite ones come back as they are: nothing here converts to an
// integer type, so no value can overflow one.
double round_units(double x, int decimals, double scale) {
  const double y = x * scale;
  if (!(std::fabs(y) < 0x1p52)) return y;
  const double fl = std::floor(y);
  const double frac = y - fl;
  if (std::fabs(frac - 0.5) > 1e-9 * std::max(1.0, std::fabs(y))) return frac > 0.5 ? fl + 1.0 : fl;
  return std::nearbyint(platform::round_to(x, decimals) * scale);
}

// A profile value in hundredths as stored: 0..255, with anything not a number as 0.
std::uint8_t profile_hundredths(double v) {
  const double u = round_units(v, 2, 100.0);
  if (!(u > 0.0)) return 0;
  if (u >= 255.0) return 255;
  return static_cast<std::uint8_t>(u);
}

// Signature of segments given by index, all known to lie inside the buffer.
template <typename Indices>
ComponentSignature signature_of(const double* buf, const Indices& idx, std::vector<double>& scratch) {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (const auto i : idx) {
    const double* s = buf + static_cast<std::size_t>(i) * kSegmentStride;
    min_x = std::min({min_x, s[kSegX1], s[kSegX2]});
    max_x = std::max({max_x, s[kSegX1], s[kSegX2]});
    min_y = std::min({min_y, s[kSegY1], s[kSegY2]});
    max_y = std::max({max_y, s[kSegY1], s[kSegY2]});
  }
  const double w = std::max(max_x - min_x, kMinSide);
  const double h = std::max(max_y - min_y, kMinSide);
  ComponentSignature sig;
  sig.count = static_cast<std::int64_t>(std::size(idx));
  sig.aspect = round_units(std::max(w, h) / std::min(w, h), 1, 10.0) / 10.0;
  const double diag = std::sqrt(w * w + h * h);
  scratch.clear();
  for (const auto i : idx) {
    const double* s = buf + static_cast<std::size_t>(i) * kSegmentStride;
    const double dx = s[kSegX2] - s[kSegX1], dy = s[kSegY2] - s[kSegY1];
    scratch.push_back(std::sqrt(dx * dx + dy * dy) / diag);
  }
  std::sort(scratch.begin(), scratch.end());
  const std::size_t L = scratch.size();
  const std::size_t kept = std::min(L, kProfileSamples);
  for (std::size_t k = 0; k < kept; ++k) {
    // Sixteen samples spread over the sorted values; the first and last always among them.
    const double v = L > kProfileSamples ? scratch[k * (L - 1) / (kProfileSamples - 1)] : scratch[k];
    sig.profile_hundredths[k] = profile_hundredths(v);
  }
  sig.profile_size = static_cast<std::uint8_t>(kept);
  return sig;
}

// A cached number as a whole number: integers as they are, fractions cut towards zero; texts are
// not numbers in the cache form.
std::optional<std::int64_t> whole(const ordered_json& v) { return whole_number_of(v, false); }

// A component member read from a cache text. One that is no segment index at all becomes the
// largest index, which lies past every scene (scenes stay below kMaxSceneSegments): the fit check
// then refuses the components, as it would the number itself.
SegIndex member_index(std::int64_t v) {
  if (v < 0 || static_cast<std::uint64_t>(v) > kMaxSceneSegments) return std::numeric_limits<SegIndex>::max();
  return static_cast<SegIndex>(v);
}

}  // namespace

std::optional<std::span<const SegIndex>> ComponentMap::find(std::int32_t id) const {
  // Built maps have ids 0..K-1 at their own positions; others are searched.
  std::size_t k = 0;
  if (id >= 0 && static_cast<std::size_t>(id) < ids.size() && ids[static_cast<std::size_t>(id)] == id) {
    k = static_cast<std::size_t>(id);
  } else {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    k = static_cast<std::size_t>(it - ids.begin());
  }
  return members_at(k);
}

std::vector<double> ComponentSignature::profile_values() const {
  std::vector<double> v(profile_size);
  for (std::size_t i = 0; i < profile_size; ++i) v[i] = profile(i);
  return v;
}

const ComponentSignature* ComponentSignatures::find(std::int32_t id) const {
  if (id >= 0 && static_cast<std::size_t>(id) < ids.size() && ids[static_cast<std::size_t>(id)] == id)
    return &signatures[static_cast<std::size_t>(id)];
  const auto it = std::lower_bound(ids.begin(), ids.end(), id);
  if (it == ids.end() || *it != id) return nullptr;
  return &signatures[static_cast<std::size_t>(it - ids.begin())];
}

namespace {

// Candidates: segments no block reference produced (when the handle column fits).
std::vector<char> loose_candidates(std::size_t n, const StringColumnPtr& seg_handles) {
  std::vector<char> candidate(n, 1);
  if (seg_handles && seg_handles->size() == n) {
    std::vector<char> empty_id(seg_handles->table.size());
    for (std::size_t t = 0; t < empty_id.size(); ++t) empty_id[t] = seg_handles->table[t].empty();
    seg_handles->ids.visit([&](auto ids) { for (std::size_t i = 0; i < n; ++i) candidate[i] = empty_id[ids[i]]; });
  }
  return candidate;
}

ExplodedComponents components_of_candidates(const double* buf, std::vector<char> candidate,
                                            const ComponentLimits* limits);

}  // namespace

ExplodedComponents build_exploded_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                             std::span<const std::int64_t> excluded) {
  if (!buffer || buffer->size() < kSegmentStride || buffer->size() % kSegmentStride != 0) return {};
  const std::size_t n = buffer->size() / kSegmentStride;
  std::vector<char> candidate = loose_candidates(n, seg_handles);
  for (std::int64_t i : excluded)
    if (i >= 0 && static_cast<std::size_t>(i) < n) candidate[static_cast<std::size_t>(i)] = 0;
  return components_of_candidates(buffer->data(), std::move(candidate), nullptr);
}

ExplodedComponents build_exploded_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                             const std::vector<std::uint8_t>& excluded_mask) {
  return build_exploded_components(buffer, seg_handles, excluded_mask, ComponentLimits{});
}

ExplodedComponents build_exploded_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                             const std::vector<std::uint8_t>& excluded_mask,
                                             const ComponentLimits& limits) {
  if (!buffer || buffer->size() < kSegmentStride || buffer->size() % kSegmentStride != 0) return {};
  const std::size_t n = buffer->size() / kSegmentStride;
  std::vector<char> candidate = loose_candidates(n, seg_handles);
  if (excluded_mask.size() == n)
    for (std::size_t i = 0; i < n; ++i) candidate[i] = candidate[i] && !excluded_mask[i];
  return components_of_candidates(buffer->data(), std::move(candidate), &limits);
}

namespace {

// Ids that a component too large by the limits loses: it is dissolved, and the ids of the others
// close up in their order. None without limits or when nothing is dissolved.
std::optional<std::vector<std::int32_t>> ids_after_limits(const double* buf, const std::vector<std::uint32_t>& cand,
                                                          const std::vector<std::int32_t>& id_of_cand,
                                                          std::int32_t count, const ComponentLimits* limits) {
  if (!limits || (limits->max_segments >= cand.size() && !(limits->max_diagonal < INFINITY))) return std::nullopt;
  struct Box {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  };
  std::vector<Box> boxes(static_cast<std::size_t>(count));
  std::vector<std::size_t> sizes(static_cast<std::size_t>(count), 0);
  // Candidates ascend, so the buffer is read front to back.
  for (std::size_t c = 0; c < cand.size(); ++c) {
    const auto k = static_cast<std::size_t>(id_of_cand[c]);
    const double* s = buf + std::size_t{cand[c]} * kSegmentStride;
    Box& b = boxes[k];
    b.min_x = std::min(b.min_x, std::min(s[kSegX1], s[kSegX2]));
    b.max_x = std::max(b.max_x, std::max(s[kSegX1], s[kSegX2]));
    b.min_y = std::min(b.min_y, std::min(s[kSegY1], s[kSegY2]));
    b.max_y = std::max(b.max_y, std::max(s[kSegY1], s[kSegY2]));
    ++sizes[k];
  }
  std::vector<std::int32_t> final_id(static_cast<std::size_t>(count), -1);
  std::int32_t next = 0;
  bool any = false;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const Box& b = boxes[k];
    const double diagonal = std::hypot(b.max_x - b.min_x, b.max_y - b.min_y);
    if (sizes[k] > limits->max_segments || diagonal > limits->max_diagonal) {
      any = true;
      continue;
    }
    final_id[k] = next++;
  }
  if (!any) return std::nullopt;
  return final_id;
}

ExplodedComponents components_of_candidates(const double* buf, std::vector<char> candidate,
                                            const ComponentLimits* limits) {
  ExplodedComponents out;
  const std::size_t n = candidate.size();
  // Segments and end points are numbered in 32 bits.
  if (n >= (std::size_t{1} << 31) - 1) throw std::length_error("too many segments");
  const std::size_t m = static_cast<std::size_t>(std::count(candidate.begin(), candidate.end(), 1));
  if (m == 0) {
    out.cid_per_seg = std::make_shared<std::vector<std::int32_t>>(n, -1);
    return out;
  }
  std::vector<std::uint32_t> cand;
  cand.reserve(m);
  for (std::size_t i = 0; i < n; ++i)
    if (candidate[i]) cand.push_back(static_cast<std::uint32_t>(i));
  std::vector<char>().swap(candidate);

  // Ids in the order of each component's smallest segment; members ascending. The union-find
  // and its tables go as soon as every candidate has its id.
  std::vector<std::int32_t> id_of_cand(m);
  std::int32_t next = 0;
  {
    RankDsu dsu(m);
    for (const auto& run : shared_end_point_pairs(buf, cand))
      for (const auto& [a, b] : run) dsu.unite(a, b);
    std::vector<std::int32_t> id_of_root(m, -1);
    for (std::size_t c = 0; c < m; ++c) {
      const std::uint32_t r = dsu.find(static_cast<std::uint32_t>(c));
      if (id_of_root[r] < 0) id_of_root[r] = next++;
      id_of_cand[c] = id_of_root[r];
    }
  }
  if (const auto final_id = ids_after_limits(buf, cand, id_of_cand, next, limits)) {
    for (std::int32_t& id : id_of_cand) id = (*final_id)[static_cast<std::size_t>(id)];
    next = static_cast<std::int32_t>(std::count_if(final_id->begin(), final_id->end(), [](std::int32_t v) { return v >= 0; }));
  }
  ComponentMap& comps = out.components;
  comps.ids.resize(static_cast<std::size_t>(next));
  for (std::int32_t k = 0; k < next; ++k) comps.ids[static_cast<std::size_t>(k)] = k;
  comps.offsets.assign(static_cast<std::size_t>(next) + 1, 0);
  for (std::size_t c = 0; c < m; ++c)
    if (id_of_cand[c] >= 0) ++comps.offsets[static_cast<std::size_t>(id_of_cand[c]) + 1];
  for (std::size_t k = 0; k < static_cast<std::size_t>(next); ++k) comps.offsets[k + 1] += comps.offsets[k];
  comps.segments.resize(static_cast<std::size_t>(comps.offsets.back()));
  // Made only now, when the pairing's tables are gone: a number per segment of the whole buffer.
  auto cid = std::make_shared<std::vector<std::int32_t>>(n, -1);
  SegIndexList fill(comps.offsets.begin(), comps.offsets.end() - 1);
  for (std::size_t c = 0; c < m; ++c) {
    const std::int32_t id = id_of_cand[c];
    if (id < 0) continue;
    (*cid)[static_cast<std::size_t>(cand[c])] = id;
    comps.segments[fill[static_cast<std::size_t>(id)]++] = cand[c];
  }
  if (next == 0) comps.offsets.clear();
  out.cid_per_seg = std::move(cid);
  return out;
}

}  // namespace

namespace {

template <typename Index>
std::optional<ComponentSignature> checked_signature(const F64Array& buffer, std::span<const Index> seg_indices) {
  if (seg_indices.empty() || !buffer || buffer->size() % kSegmentStride != 0) return std::nullopt;
  const std::size_t n = buffer->size() / kSegmentStride;
  for (const Index i : seg_indices)
    if (!index_below(i, n)) return std::nullopt;
  std::vector<double> scratch;
  return signature_of(buffer->data(), seg_indices, scratch);
}

}  // namespace

std::optional<ComponentSignature> component_signature(const F64Array& buffer,
                                                      std::span<const std::int64_t> seg_indices) {
  return checked_signature(buffer, seg_indices);
}

std::optional<ComponentSignature> component_signature(const F64Array& buffer, std::span<const SegIndex> seg_indices) {
  return checked_signature(buffer, seg_indices);
}

double _signature_distance(const std::optional<ComponentSignature>& a, const std::optional<ComponentSignature>& b) {
  if (!a || !b) return 1.0;
  if (*a == *b) return 0.0;
  const double ca = static_cast<double>(a->count), cb = static_cast<double>(b->count);
  const double count_diff = std::fabs(ca - cb) / std::max({ca, cb, 1.0});
  const double aspect_diff = std::fabs(a->aspect - b->aspect) / std::max({a->aspect, b->aspect, 1.0});
  double profile_diff = 1.0;
  const std::size_t common = std::min(a->profile_size, b->profile_size);
  if (a->profile_size > 0 && b->profile_size > 0) {
    double sum = 0.0;
    for (std::size_t i = 0; i < common; ++i) sum += std::fabs(a->profile(i) - b->profile(i));
    profile_diff = sum / static_cast<double>(common);
  }
  return std::min(1.0, 0.4 * count_diff + 0.3 * aspect_diff + 0.3 * profile_diff);
}

ComponentSignatures precompute_component_signatures(const ComponentMap& components, const F64Array& buffer) {
  ComponentSignatures out;
  if (components.empty() || !buffer || buffer->size() % kSegmentStride != 0) return out;
  const std::size_t n = buffer->size() / kSegmentStride;
  const double* buf = buffer->data();
  std::vector<double> scratch;
  out.ids.reserve(components.size());
  out.signatures.reserve(components.size());
  for (std::size_t k = 0; k < components.size(); ++k) {
    const auto members = components.members_at(k);
    if (members.empty()) continue;
    const bool inside = std::all_of(members.begin(), members.end(),
                                    [n](SegIndex i) { return std::size_t{i} < n; });
    if (!inside) continue;
    out.ids.push_back(components.ids[k]);
    out.signatures.push_back(signature_of(buf, members, scratch));
  }
  return out;
}

std::vector<std::int32_t> find_similar_components(const std::optional<ComponentSignature>& target,
                                                  const ComponentMap& components, const F64Array& buffer,
                                                  double sim_threshold, std::optional<std::int32_t> skip_cid,
                                                  const ComponentSignatures* signatures) {
  std::vector<std::int32_t> found;
  if (!target) return found;
  const double limit = 1.0 - sim_threshold;
  if (signatures) {
    for (std::size_t k = 0; k < signatures->size(); ++k) {
      const std::int32_t id = signatures->ids[k];
      if (skip_cid && id == *skip_cid) continue;
      if (_signature_distance(target, signatures->signatures[k]) <= limit) found.push_back(id);
    }
    return found;
  }
  for (std::size_t k = 0; k < components.size(); ++k) {
    const std::int32_t id = components.ids[k];
    if (skip_cid && id == *skip_cid) continue;
    const auto sig = component_signature(buffer, components.members_at(k));
    if (!sig) continue;
    if (_signature_distance(target, sig) <= limit) found.push_back(id);
  }
  return found;
}

bool components_fit_scene(const ExplodedComponents& e, std::size_t segment_count) {
  const ComponentMap& map = e.components;
  if (!e.cid_per_seg || e.cid_per_seg->size() != segment_count) return false;
  const std::vector<std::int32_t>& cid = *e.cid_per_seg;
  if (map.empty()) return map.segments.empty() && std::all_of(cid.begin(), cid.end(), [](std::int32_t c) { return c == -1; });
  if (map.offsets.size() != map.ids.size() + 1 || map.offsets.front() != 0 ||
      map.offsets.back() != map.segments.size())
    return false;
  std::size_t listed = 0;
  for (std::size_t k = 0; k < map.size(); ++k) {
    if (map.offsets[k + 1] < map.offsets[k]) return false;
    if (map.ids[k] < 0 || (k > 0 && map.ids[k] <= map.ids[k - 1])) return false;
    const auto members = map.members_at(k);
    for (std::size_t j = 0; j < members.size(); ++j) {
      const SegIndex i = members[j];
      // Ascending lists hold each segment once; the id array must name this component for it.
      if ((j > 0 && i <= members[j - 1]) || std::size_t{i} >= segment_count) return false;
      if (cid[i] != map.ids[k]) return false;
      ++listed;
    }
  }
  // Every segment with an id is listed (those listed were checked above), and no id is stray.
  const auto with_id = static_cast<std::size_t>(std::count_if(cid.begin(), cid.end(), [](std::int32_t c) { return c >= 0; }));
  if (with_id != listed) return false;
  return std::all_of(cid.begin(), cid.end(), [](std::int32_t c) { return c >= -1; });
}

ordered_json exploded_to_jsonable(const ExplodedComponents& e) {
  ordered_json out = ordered_json::object();
  if (!e.cid_per_seg) {
    out["cid_per_seg"] = nullptr;
    out["components"] = ordered_json::object();
    return out;
  }
  out["cid_per_seg"] = *e.cid_per_seg;
  ordered_json comps = ordered_json::object();
  auto& items = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
      comps.get_ref<ordered_json::object_t&>());
  for (std::size_t k = 0; k < e.components.size(); ++k) {
    const auto members = e.components.members_at(k);
    items.emplace_back(std::to_string(e.components.ids[k]),
                       ordered_json(std::vector<std::int64_t>(members.begin(), members.end())));
  }
  out["components"] = std::move(comps);
  return out;
}

namespace {

// Appends to a string through a local buffer, so that each number costs a to_chars and a few
// stores rather than a string append of its own.
class TextSink {
 public:
  explicit TextSink(std::string& out) : out_(out) {}
  ~TextSink() { flush(); }
  void put(std::string_view s) {
    if (static_cast<std::size_t>(end_ - p_) < s.size()) flush();
    if (s.size() > sizeof buf_) {
      out_.append(s);
      return;
    }
    p_ = std::copy(s.begin(), s.end(), p_);
  }
  void put_int(std::int64_t v) {
    if (end_ - p_ < 24) flush();
    p_ = std::to_chars(p_, end_, v).ptr;
  }
  void flush() {
    out_.append(buf_, static_cast<std::size_t>(p_ - buf_));
    p_ = buf_;
  }

 private:
  std::string& out_;
  char buf_[1 << 16];
  char* p_ = buf_;
  char* const end_ = buf_ + sizeof buf_;
};

}  // namespace

namespace {

constexpr std::string_view kNoComponentsText = R"({"cid_per_seg": null, "components": {}})";

// The compact components text in batches of about kBatchItems numbers, in order.
class ExplodedTextWriter {
 public:
  static constexpr std::size_t kBatchItems = 1u << 16;

  explicit ExplodedTextWriter(const ExplodedComponents& e) : e_(e) {}

  // Appends the next batch; false once the text is complete.
  bool next(std::string& out) {
    if (part_ == kDone) return false;
    TextSink sink(out);
    std::size_t items = 0;
    while (part_ != kDone && items < kBatchItems) {
      switch (part_) {
        case kHead:
          sink.put("{\"cid_per_seg\": [");
          part_ = kIds;
          break;
        case kIds: {
          const std::vector<std::int32_t>& ids = *e_.cid_per_seg;
          for (; i_ < ids.size() && items < kBatchItems; ++i_, ++items) {
            if (i_) sink.put(", ");
            sink.put_int(ids[i_]);
          }
          if (i_ == ids.size()) {
            sink.put("], \"components\": {");
            part_ = kComponents;
            i_ = 0;
          }
          break;
        }
        case kComponents: {
          const ComponentMap& c = e_.components;
          for (; k_ < c.size() && items < kBatchItems; ++k_, i_ = 0) {
            const auto members = c.members_at(k_);
            if (i_ == 0) {
              if (k_) sink.put(", ");
              sink.put("\"");
              sink.put_int(c.ids[k_]);
              sink.put("\": [");
            }
            for (; i_ < members.size() && items < kBatchItems; ++i_, ++items) {
              if (i_) sink.put(", ");
              sink.put_int(members[i_]);
            }
            if (i_ < members.size()) return true;  // this component goes on in the next batch
            sink.put("]");
          }
          if (k_ == c.size()) {
            sink.put("}}");
            part_ = kDone;
          }
          break;
        }
        default:
          break;
      }
    }
    return true;
  }

 private:
  enum Part { kHead, kIds, kComponents, kDone };
  const ExplodedComponents& e_;
  Part part_ = kHead;
  std::size_t i_ = 0;  // next id, or next member of component k_
  std::size_t k_ = 0;  // next component
};

std::size_t int_text_size(std::int64_t v) {
  std::size_t n = v < 0 ? 2 : 1;
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  for (; u >= 10; u /= 10) ++n;
  return n;
}

// The size of the text exploded_to_json_text writes, counted without writing it.
std::size_t exploded_text_size(const ExplodedComponents& e) {
  const std::vector<std::int32_t>& ids = *e.cid_per_seg;
  const ComponentMap& c = e.components;
  std::size_t n = std::string_view("{\"cid_per_seg\": [").size() + std::string_view("], \"components\": {").size() +
                  std::string_view("}}").size();
  for (const std::int32_t v : ids) n += int_text_size(v);
  if (!ids.empty()) n += 2 * (ids.size() - 1);
  for (std::size_t k = 0; k < c.size(); ++k) {
    const auto members = c.members_at(k);
    n += (k ? 2 : 0) + 1 + int_text_size(c.ids[k]) + 4 + 1;  // [, ]"<id>": [ ... ]
    for (const SegIndex m : members) n += int_text_size(m);
    if (!members.empty()) n += 2 * (members.size() - 1);
  }
  return n;
}

}  // namespace

std::string exploded_to_json_text(const ExplodedComponents& e) {
  if (!e.cid_per_seg) return std::string(kNoComponentsText);
  std::string out;
  out.reserve(exploded_text_size(e));
  ExplodedTextWriter writer(e);
  while (writer.next(out)) {
  }
  return out;
}

TextPieces exploded_json_pieces(std::shared_ptr<const ExplodedComponents> e) {
  if (!e || !e->cid_per_seg) {
    return text_pieces_from_batches(kNoComponentsText.size(), [done = false](std::string& batch) mutable {
      if (done) return false;
      batch.append(kNoComponentsText);
      return done = true;
    });
  }
  auto writer = std::make_shared<ExplodedTextWriter>(*e);
  return text_pieces_from_batches(exploded_text_size(*e),
                                  [e, writer](std::string& batch) { return writer->next(batch); });
}

ExplodedComponents exploded_from_jsonable(const ordered_json& obj) {
  ExplodedComponents none;
  if (!obj.is_object()) return none;
  ExplodedComponents out;
  const auto ids = obj.find("cid_per_seg");
  if (ids != obj.end() && !ids->is_null()) {
    if (!ids->is_array()) return none;
    auto arr = std::make_shared<std::vector<std::int32_t>>();
    arr->reserve(ids->size());
    for (const auto& v : *ids) {
      const auto w = whole(v);
      if (!w || *w < std::numeric_limits<std::int32_t>::min() || *w > std::numeric_limits<std::int32_t>::max())
        return none;
      arr->push_back(static_cast<std::int32_t>(*w));
    }
    out.cid_per_seg = std::move(arr);
  }
  const auto comps = obj.find("components");
  if (comps == obj.end() || comps->is_null()) return out;
  if (!comps->is_object()) return none;
  // Ids ascending, as the build makes them; a repeated id keeps its last list.
  std::map<std::int32_t, SegIndexList> by_id;
  for (const auto& [key, list] : comps->items()) {
    const auto id = platform::parse_int(key);
    if (!id || *id < std::numeric_limits<std::int32_t>::min() || *id > std::numeric_limits<std::int32_t>::max())
      continue;
    if (!list.is_array()) continue;
    SegIndexList members;
    members.reserve(list.size());
    bool readable = true;
    for (const auto& v : list) {
      const auto w = whole(v);
      if (!w) {
        readable = false;
        break;
      }
      members.push_back(member_index(*w));
    }
    if (readable) by_id[static_cast<std::int32_t>(*id)] = std::move(members);
  }
  ComponentMap& map = out.components;
  map.offsets.push_back(0);
  for (auto& [id, members] : by_id) {
    map.ids.push_back(id);
    map.segments.insert(map.segments.end(), members.begin(), members.end());
    map.offsets.push_back(static_cast<SegIndex>(map.segments.size()));
  }
  if (map.ids.empty()) map.offsets.clear();
  return out;
}

namespace {

// Reads exactly the text exploded_to_json_text writes (ids ascending); nullopt on any other
// spelling, which the general reader then takes.
class CompactExplodedReader {
 public:
  explicit CompactExplodedReader(std::string_view t) : p_(t.data()), end_(t.data() + t.size()) {}

  std::optional<ExplodedComponents> read() {
    ExplodedComponents out;
    if (!lit("{\"cid_per_seg\": ")) return std::nullopt;
    if (lit("null")) {
      if (!lit(", \"components\": {}}") || p_ != end_) return std::nullopt;
      return out;
    }
    auto ids = std::make_shared<std::vector<std::int32_t>>();
    if (!list([&](std::int64_t v) {
          if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return false;
          ids->push_back(static_cast<std::int32_t>(v));
          return true;
        }))
      return std::nullopt;
    out.cid_per_seg = std::move(ids);
    if (!lit(", \"components\": {")) return std::nullopt;
    ComponentMap& map = out.components;
    map.offsets.push_back(0);
    if (!lit("}")) {
      do {
        std::int64_t id = 0;
        if (!lit("\"") || !number(id) || !lit("\": ")) return std::nullopt;
        if (id < 0 || id > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        if (!map.ids.empty() && id <= map.ids.back()) return std::nullopt;
        map.ids.push_back(static_cast<std::int32_t>(id));
        if (!list([&](std::int64_t v) {
              map.segments.push_back(member_index(v));
              return true;
            }))
          return std::nullopt;
        map.offsets.push_back(static_cast<SegIndex>(map.segments.size()));
      } while (lit(", "));
      if (!lit("}")) return std::nullopt;
    }
    if (!lit("}") || p_ != end_) return std::nullopt;
    if (map.ids.empty()) map.offsets.clear();
    return out;
  }

 private:
  bool lit(std::string_view s) {
    if (static_cast<std::size_t>(end_ - p_) < s.size() || std::string_view(p_, s.size()) != s) return false;
    p_ += s.size();
    return true;
  }
  bool number(std::int64_t& v) {
    const auto r = std::from_chars(p_, end_, v);
    if (r.ec != std::errc() || r.ptr == p_) return false;
    p_ = r.ptr;
    return true;
  }
  template <typename Take>
  bool list(Take take) {
    if (!lit("[")) return false;
    if (lit("]")) return true;
    do {
      std::int64_t v = 0;
      if (!number(v) || !take(v)) return false;
    } while (lit(", "));
    return lit("]");
  }

  const char* p_;
  const char* end_;
};

}  // namespace

ExplodedComponents exploded_from_json_text(std::string_view text) {
  if (auto fast = CompactExplodedReader(text).read()) return std::move(*fast);
  return exploded_from_jsonable(platform::json_parse_parallel(text));
}

}  // namespace velkora::takeoff
