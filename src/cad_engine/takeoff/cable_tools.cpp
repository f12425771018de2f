/*
 * Carries a click on a segment through to a named, measured cable group, and keeps the index lists
 * of single-line bundles. pick_cable_bucket finds the bucket and the indices to commit; those can
 * go to describe_cable_bucket, whose result cable_bucket_status puts into words. Lengths are
 * summed in drawing units and multiplied by a metre factor such as metre_factor_for_choice gives,
 * and length_m_for_unit repeats that last step when the unit changes. The functions hold no state.
 */
#include "cad_engine/takeoff/cable_tools.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "platform/ascii_text.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

double metre_factor_for_choice(std::string_view choice, std::string_view unit_label) {
  if (choice == "mm" || choice == "cm" || choice == "m") return insunits_label_to_meter(choice);
  const std::string_view label = platform::trim_ascii_space(unit_label);
  if (label.empty() || label == "birimsiz" || label == "\xE2\x80\x94") return kDefaultMetersPerUnit;
  return insunits_label_to_meter(label);
}

bool _segment_in_region(const F64Array& buffer, std::int64_t index, const std::optional<RegionRect>& rect) {
  // Without a rectangle the index is not checked at all, so even one outside the buffer passes.
  if (!rect) return true;
  if (!buffer || index < 0 || static_cast<std::size_t>(index) >= buffer->size() / kSegmentStride) return false;
  const RegionRect r = normalized_rect(*rect);
  const double* s = buffer->data() + static_cast<std::size_t>(index) * kSegmentStride;
  // A rectangle is convex, so two end points inside mean the whole segment is inside; a line that
  // merely crosses it fails.
  return point_in_rect(s[kSegX1], s[kSegY1], r) && point_in_rect(s[kSegX2], s[kSegY2], r);
}

BucketPick pick_cable_bucket(const F64Array& buffer, const StringColumnPtr& layers, const CableIndex* index,
                             std::int64_t clicked, const std::optional<RegionRect>& region) {
  using Outcome = BucketPick::Outcome;
  BucketPick pick;
  if (!index) return pick;
  if (!layers) {
    pick.outcome = Outcome::no_layers;
    return pick;
  }
  const auto key = segment_signature(buffer, layers, clicked);
  if (!key) {
    pick.outcome = Outcome::no_signature;
    return pick;
  }
  // Set before the lookup, so no_bucket and outside_region results also carry the key.
  pick.key = *key;
  const auto bucket = index->find(*key);
  if (bucket == index->end() || bucket->second.empty()) {
    pick.outcome = Outcome::no_bucket;
    return pick;
  }
  if (!region) {
    pick.indices.assign(bucket->second.begin(), bucket->second.end());
  } else {
    for (const SegIndex i : bucket->second)
      if (_segment_in_region(buffer, i, region)) pick.indices.push_back(i);
    if (pick.indices.empty()) {
      pick.outcome = Outcome::outside_region;
      return pick;
    }
  }
  pick.outcome = Outcome::commit;
  return pick;
}

CableBucketGroup describe_cable_bucket(const CableKey& key, std::span<const std::int64_t> indices,
                                       const F64Array& buffer, const StringColumnPtr& layers, double metre_factor) {
  CableBucketGroup g;
  for (std::size_t c = 0; c < 3; ++c) g.rgb[c] = 17 * key.rgb[c];
  if (!indices.empty() && layers && indices.front() >= 0 && static_cast<std::size_t>(indices.front()) < layers->size())
    g.shown_layer = std::string(platform::trim_ascii_space(layers->at(static_cast<std::size_t>(indices.front()))));
  // With a key from segment_signature, an empty layer name is shown as "0", the key's layer; a
  // name of spaces only stays empty, since its key is empty too.
  if (g.shown_layer.empty()) g.shown_layer = key.layer;
  g.name = "Kablo · " + g.shown_layer + " · (" + std::to_string(g.rgb[0]) + "," + std::to_string(g.rgb[1]) + "," +
           std::to_string(g.rgb[2]) + ")";
  g.length_raw = cable_total_length_raw(buffer, indices);
  g.length_m = g.length_raw * metre_factor;
  return g;
}

std::string cable_bucket_status(const CableBucketGroup& g, std::size_t segments) {
  return "Kablo eklendi: " + g.shown_layer + " · " + platform::format_int(static_cast<std::int64_t>(segments)) +
         " segment · " + platform::format_fixed(g.length_m, 2) + " m";
}

std::string active_bundle_name(std::string_view edit_text) {
  const std::string_view t = platform::trim_ascii_space(edit_text);
  return t.empty() ? std::string(kDefaultBundleName) : std::string(t);
}

std::string bundle_group_name(std::string_view bundle_name, std::size_t lines) {
  return std::string(bundle_name) + " · " + platform::format_int(static_cast<std::int64_t>(lines)) + " çizgi";
}

std::vector<std::int64_t> with_segment(std::vector<std::int64_t> seg_idx, std::int64_t index) {
  seg_idx.push_back(index);
  std::sort(seg_idx.begin(), seg_idx.end());
  // unique removes only neighbouring repeats, hence the sort first: {7, 3, 7} with 5 added becomes
  // {3, 5, 7}.
  seg_idx.erase(std::unique(seg_idx.begin(), seg_idx.end()), seg_idx.end());
  return seg_idx;
}

std::vector<std::int64_t> without_segment(std::vector<std::int64_t> seg_idx, std::int64_t index) {
  // Drops every occurrence; an index that is not listed leaves the list merely sorted and without
  // repeats.
  std::erase(seg_idx, index);
  std::sort(seg_idx.begin(), seg_idx.end());
  seg_idx.erase(std::unique(seg_idx.begin(), seg_idx.end()), seg_idx.end());
  return seg_idx;
}

std::optional<double> length_m_for_unit(const CableLengths& g, double metre_factor) {
  if (!g.has_seg_idx || !g.length_raw || !std::isfinite(*g.length_raw)) return std::nullopt;
  // Computed from drawing units rather than from the previous metres, so repeated unit changes do
  // not build up rounding: 250 units at 0.01 give 2.5 m.
  return *g.length_raw * metre_factor;
}

}  // namespace velkora::takeoff
