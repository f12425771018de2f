#pragma once
// The parts of the cable tools that need no window: metres per drawing unit for the unit choice,
// the region test of a segment, which bucket a click collects, what a bucket group or a
// single-line bundle is named and measures, and how cable lengths follow a change of unit.
// Lengths always travel with their unit: drawing units (`length_raw`) and metres (`length_m`).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/region_def.h"

namespace velkora::takeoff {

inline constexpr std::string_view kDefaultBundleName = "Kablo";

// Metres per drawing unit for the unit combo's item data: "mm", "cm" and "m" their own factors;
// "auto" (and anything unreadable) the factor of the drawing's unit label, trimmed, unless it is
// empty, "birimsiz" or "—", which give centimetres (0.01) as labels without a row do.
double metre_factor_for_choice(std::string_view choice, std::string_view unit_label);

// True without a rectangle; false for an index outside the buffer; else whether both end points
// lie in the rectangle (corners in either order, edges included).
bool _segment_in_region(const F64Array& buffer, std::int64_t index, const std::optional<RegionRect>& rect);

// What a click in bucket mode collects.
struct BucketPick {
  enum class Outcome {
    no_index,        // "Kablo verisi hazır değil — DXF'i yeniden yükleyin."
    no_layers,       // "Katman bilgisi eksik — kablo gruplanamadı."
    no_signature,    // "Kablo imzası okunamadı."
    no_bucket,       // "Bu kablo için eşleşen başka segment bulunamadı."
    outside_region,  // "Bu kablo aktif kat dışında — 'Tüm çizim' moduna geçip tekrar deneyin."
    commit,          // commit `indices` under `key`
  };
  Outcome outcome = Outcome::no_index;
  CableKey key;
  std::vector<std::int64_t> indices;  // the bucket, or its segments wholly inside the region
};
// `clicked` is a segment of the buffer (the window has handled a miss and the single-line
// mode). The clicked segment need not be in the bucket: a line a block reference produced has a
// key of its own, and the click collects the loose segments of that key.
BucketPick pick_cable_bucket(const F64Array& buffer, const StringColumnPtr& layers, const CableIndex* index,
                             std::int64_t clicked, const std::optional<RegionRect>& region);

// A bucket group as it is shown and stored.
struct CableBucketGroup {
  std::string shown_layer;          // first segment's trimmed layer name, else the key's layer
  std::array<int, 3> rgb{0, 0, 0};  // the key's levels back on 0..255 (17 x level)
  std::string name;                 // "Kablo · {orig_layer} · ({rr},{gg},{bb})"
  double length_raw = 0.0;          // drawing units
  double length_m = 0.0;            // metres by the factor given
};
CableBucketGroup describe_cable_bucket(const CableKey& key, std::span<const std::int64_t> indices,
                                       const F64Array& buffer, const StringColumnPtr& layers, double metre_factor);
// "Kablo eklendi: {orig_layer} · {n} segment · {length_m:.2f} m"
std::string cable_bucket_status(const CableBucketGroup& g, std::size_t segments);

// The active bundle name: the edit's text trimmed, or "Kablo" when that is empty.
std::string active_bundle_name(std::string_view edit_text);
// "{bn} · {n} çizgi"
std::string bundle_group_name(std::string_view bundle_name, std::size_t lines);
// The bundle's indices with one more, or one fewer, kept ascending and each once.
std::vector<std::int64_t> with_segment(std::vector<std::int64_t> seg_idx, std::int64_t index);
std::vector<std::int64_t> without_segment(std::vector<std::int64_t> seg_idx, std::int64_t index);

// A cable group's lengths as a unit change finds them.
struct CableLengths {
  bool has_seg_idx = false;
  std::optional<double> length_raw;  // none when the record holds no number there
};
// The new `length_m` for the factor, or none when the group is left as it is: no indices, or no
// numeric length in drawing units (a restored record may lack it; it is skipped, not an error).
std::optional<double> length_m_for_unit(const CableLengths& g, double metre_factor);

}  // namespace velkora::takeoff
