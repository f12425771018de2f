/*
 * Sorts the loose segments of a scene into buckets by layer key and reduced colour, and adds up
 * segment lengths. build_cable_index turns layer texts into small ids, joins each id with a 12-bit
 * colour into one number, groups segments by that number and only then writes out real keys.
 * segment_signature makes the same key for a single segment through the same two helpers,
 * cable_layer_key and cable_colour_level, which is what lets its result be looked up in the index.
 * A change to either helper must therefore reach both paths.
 */
#include "cad_engine/takeoff/cable_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "platform/ascii_text.h"
#include "platform/unicode.h"

namespace velkora::takeoff {

namespace {

// Colour keys pack into 12 bits: r * 256 + g * 16 + b.
constexpr std::uint32_t kColourSpan = 4096;
// Above this many (layer, colour) values the counting tables would be too large; a comparison
// sort takes over.
constexpr std::uint64_t kCountingSortLimit = std::uint64_t{1} << 22;

std::string fold_trimmed(std::string_view s) { return platform::casefold(platform::trim_ascii_space(s)); }

// Each level is at most 15, so the result stays below kColourSpan and the levels can be taken
// apart again. Levels 15, 0 and 8 give 3840 + 0 + 8 = 3848.
std::uint32_t packed_colour(const double* seg) {
  return std::uint32_t{cable_colour_level(seg[kSegR])} * 256 + std::uint32_t{cable_colour_level(seg[kSegG])} * 16 +
         cable_colour_level(seg[kSegB]);
}

}  // namespace

std::size_t CableKeyHash::operator()(const CableKey& k) const {
  const std::size_t h = std::hash<std::string>{}(k.layer);
  const std::size_t c = (std::size_t{k.rgb[0]} << 8) | (std::size_t{k.rgb[1]} << 4) | k.rgb[2];
  return h ^ (c * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

std::string cable_layer_key(std::string_view layer_name) {
  return fold_trimmed(layer_name.empty() ? std::string_view("0") : layer_name);
}

std::uint8_t cable_colour_level(double channel) {
  // Adding 0.5 before floor rounds halves up: 0.5 becomes 7.5 + 0.5 = 8, and 1.0 becomes
  // floor(15.5) = 15.
  const double level = std::floor(channel * 15.0 + 0.5);
  if (!(level > 0.0)) return 0;  // also NaN
  // The clamp comes before the cast because converting a double outside the target's range is
  // undefined behaviour; infinity ends here too.
  if (level >= 15.0) return 15;
  return static_cast<std::uint8_t>(level);
}

CableIndex build_cable_index(const F64Array& buffer, const StringColumnPtr& layers,
                             const StringColumnPtr& handles, const U8Array& kinds) {
  CableIndex index;
  if (!buffer || buffer->empty() || buffer->size() % kSegmentStride != 0) return index;
  const std::size_t n = buffer->size() / kSegmentStride;
  if (!layers || layers->size() != n) return index;
  const bool use_handles = handles && handles->size() == n;
  const bool use_kinds = kinds && kinds->size() == n;
  const std::uint8_t* kind = use_kinds ? kinds->data() : nullptr;

  // Handles are interned: a segment is loose when its text id names the empty text.
  std::vector<char> loose_handle_id;
  if (use_handles) {
    loose_handle_id.resize(handles->table.size());
    for (std::size_t t = 0; t < handles->table.size(); ++t) loose_handle_id[t] = handles->table[t].empty();
  }

  // Each distinct layer text is normalised once; equal keys share one small id.
  std::vector<std::string> key_of_id;
  std::vector<std::uint32_t> id_of_text(layers->table.size());
  {
    std::unordered_map<std::string, std::uint32_t> ids;
    for (std::size_t t = 0; t < layers->table.size(); ++t) {
      std::string key = cable_layer_key(layers->table[t]);
      // The key is copied into the map here, so it is still whole when moved into key_of_id. Texts
      // "A", " a " and "B" get ids 0, 0 and 1.
      auto [it, fresh] = ids.emplace(key, static_cast<std::uint32_t>(key_of_id.size()));
      if (fresh) key_of_id.push_back(std::move(key));
      id_of_text[t] = it->second;
    }
  }

  const double* buf = buffer->data();
  // Table size for counting. With 4096 colours per layer key, up to 1024 distinct keys stay within
  // kCountingSortLimit; the 1025th switches to the sort.
  const std::uint64_t span = std::uint64_t{key_of_id.size()} * kColourSpan;
  // Only loose line work is cable: text, point crosses and fill outlines on a cable layer are not.
  const auto is_loose = [&](std::size_t i) {
    return (!use_kinds || is_line_work(kind[i])) && (!use_handles || loose_handle_id[handles->ids[i]]);
  };
  // Layer id 2 with packed colour 3848 gives 2 * 4096 + 3848 = 12040, and store splits it by / and
  // % into the same parts.
  const auto value_of = [&](std::size_t i) {
    return std::uint64_t{id_of_text[layers->ids[i]]} * kColourSpan + packed_colour(buf + i * kSegmentStride);
  };
  // Must be called once per value with its complete list: emplace keeps the first entry and would
  // drop a second list for the same key.
  const auto store = [&](std::uint64_t v, SegIndexList members) {
    const auto packed = static_cast<std::uint32_t>(v % kColourSpan);
    CableKey key{key_of_id[v / kColourSpan],
                 {static_cast<std::uint8_t>(packed / 256), static_cast<std::uint8_t>(packed / 16 % 16),
                  static_cast<std::uint8_t>(packed % 16)}};
    index.emplace(std::move(key), std::move(members));
  };

  if (span <= kCountingSortLimit) {
    // Two passes in segment order: count each (layer, colour) value, then fill each bucket at its
    // final size. Indices come out ascending within a bucket without any sort.
    std::vector<std::uint32_t> count(span, 0);
    for (std::size_t i = 0; i < n; ++i)
      if (is_loose(i)) ++count[value_of(i)];
    std::vector<std::uint32_t> slot(span, 0);
    std::vector<SegIndexList> buckets;
    std::vector<std::uint64_t> bucket_value;
    for (std::uint64_t v = 0; v < span; ++v) {
      if (!count[v]) continue;
      // Slots of uncounted values stay 0, which is also a real bucket number; the fill pass never
      // reads them because it applies the same is_loose test as the count.
      slot[v] = static_cast<std::uint32_t>(buckets.size());
      buckets.emplace_back().reserve(count[v]);
      bucket_value.push_back(v);
    }
    if (buckets.empty()) return index;
    for (std::size_t i = 0; i < n; ++i)
      if (is_loose(i)) buckets[slot[value_of(i)]].push_back(static_cast<SegIndex>(i));
    for (std::size_t k = 0; k < buckets.size(); ++k) store(bucket_value[k], std::move(buckets[k]));
    return index;
  }

  // Very many layers: a stable sort of the loose segments by value.
  std::vector<std::uint64_t> value;
  SegIndexList loose;
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_loose(i)) continue;
    loose.push_back(static_cast<SegIndex>(i));
    value.push_back(value_of(i));
  }
  if (loose.empty()) return index;
  std::vector<std::size_t> order(loose.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Stability keeps equal values in their starting order, which is ascending by segment, so each
  // run yields ascending indices as the counting branch does.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return value[a] < value[b]; });
  std::size_t run = 0;
  // Each pass takes one run of equal values: sorted values 5, 5, 9 give the runs [0, 2) and [2,
  // 3).
  while (run < order.size()) {
    const std::uint64_t v = value[order[run]];
    std::size_t end = run + 1;
    while (end < order.size() && value[order[end]] == v) ++end;
    SegIndexList members(end - run);
    for (std::size_t k = run; k < end; ++k) members[k - run] = loose[order[k]];
    store(v, std::move(members));
    run = end;
  }
  return index;
}

std::optional<CableKey> segment_signature(const F64Array& buffer, const StringColumnPtr& layers,
                                          std::int64_t index) {
  if (!buffer || buffer->empty() || index < 0) return std::nullopt;
  const auto i = static_cast<std::size_t>(index);
  if (i >= buffer->size() / kSegmentStride) return std::nullopt;
  // The layer column only has to reach this segment, whereas build_cable_index demands an exact
  // length match.
  if (!layers || i >= layers->size()) return std::nullopt;
  const double* seg = buffer->data() + i * kSegmentStride;
  return CableKey{cable_layer_key(layers->at(i)),
                  {cable_colour_level(seg[kSegR]), cable_colour_level(seg[kSegG]), cable_colour_level(seg[kSegB])}};
}

namespace {

template <typename Index>
double total_length(const F64Array& buffer, std::span<const Index> indices) {
  if (!buffer || buffer->empty()) return 0.0;
  const std::size_t n = buffer->size() / kSegmentStride;
  const double* buf = buffer->data();
  double total = 0.0;
  for (const Index idx : indices) {
    if (!index_below(idx, n)) continue;
    const double* seg = buf + static_cast<std::size_t>(idx) * kSegmentStride;
    total += std::hypot(seg[kSegX2] - seg[kSegX1], seg[kSegY2] - seg[kSegY1]);
  }
  return total;
}

}  // namespace

double cable_total_length_raw(const F64Array& buffer, std::span<const std::int64_t> indices) {
  return total_length(buffer, indices);
}

double cable_total_length_raw(const F64Array& buffer, std::span<const SegIndex> indices) {
  return total_length(buffer, indices);
}

}  // namespace velkora::takeoff
