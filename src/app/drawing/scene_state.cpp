#include "app/drawing/scene_state.h"

#include "app/drawing/scene_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad_engine/drawing/cache/segment_text_json.h"
#include "cad_engine/drawing/load/load_stats.h"
#include "cad_engine/takeoff/region_def.h"
#include "platform/json_text.h"

namespace velkora::app {

using nlohmann::ordered_json;

void clear_scene_fields(SceneState& s) {
  SceneState fresh;
  // The general multipliers outlive a drawing; everything else starts over.
  fresh._general_floor_mult = s._general_floor_mult;
  fresh._general_apartment_mult = s._general_apartment_mult;
  s = std::move(fresh);
}

Rect _norm_rect(double x1, double y1, double x2, double y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool _is_degenerate_fingerprint(const Fingerprint& fp) {
  // Blocks that are missing or hold no geometry all share one empty fingerprint; letting them
  // in would make unrelated empty blocks match each other.
  if (!fp.is_array() || fp.empty()) return true;
  const auto& counts = fp[0];
  if (!counts.is_array()) return true;
  bool all_zero = true;
  for (const auto& c : counts) {
    if (!c.is_number()) return true;
    if (c.get<double>() != 0.0) all_zero = false;
  }
  if (!all_zero) return false;
  if (fp.size() < 6) return true;
  for (std::size_t part = 2; part <= 5; ++part) {
    const auto& p = fp[part];
    if (!p.is_array()) return true;
    if (!p.empty()) return false;
  }
  return true;
}

FingerprintsByHandle _parse_fingerprints_map(const ordered_json& raw) {
  FingerprintsByHandle out;
  if (!raw.is_object()) return out;
  // Keyed by the written text, not by value: 1 and 1.0 compare equal but are written apart.
  std::unordered_map<std::string, JsonPtr> by_text;
  for (const auto& [key, value] : raw.items()) {
    if (!value.is_array() || value.size() < 2) continue;
    if (_is_degenerate_fingerprint(value)) continue;
    JsonPtr& shared = by_text[platform::json_dump(value, -1)];
    if (!shared) shared = std::make_shared<const Fingerprint>(value);
    out.emplace(key, shared);
  }
  return out;
}

FingerprintsByHandle _parse_fingerprints_map(const InsertFingerprintMap& map) {
  FingerprintsByHandle out;
  out.reserve(map.entries.size());
  std::unordered_map<const ordered_json*, bool> usable;
  for (const auto& [key, value] : map.entries) {
    if (!value) continue;
    auto it = usable.find(value.get());
    if (it == usable.end())
      it = usable.emplace(value.get(), value->is_array() && value->size() >= 2 && !_is_degenerate_fingerprint(*value))
               .first;
    if (it->second) out.emplace(key, value);
  }
  return out;
}

std::string _qa_status_suffix(const JsonPtr& stats) {
  if (!stats || !stats->is_object() || stats->empty()) return std::string();
  std::string hint = GeometryLoadStats::from_dict(*stats).status_hint();
  if (hint == "geometri yolu temiz") return std::string();
  return " | QA: " + hint;
}

void _rebuild_handle_indexes(SceneState& s) {
  build_handle_indexes(s._norm_buf_full, *s._seg_handles_full, s._handle_to_seg_indices, s._handle_to_bbox_center);
}

std::optional<Rect> _active_region_rect(const SceneState& s) {
  // Normalised once here, so that the view filter, the region caches and every pick test agree
  // on a region drawn from any corner.
  return takeoff::active_region_rect(s._region_defs, s._region_active_idx);
}

takeoff::RegionIndex _active_region_index(const SceneState& s) {
  if (!_active_region_rect(s)) return std::nullopt;
  return s._region_active_idx;
}

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return std::string();
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

}  // namespace

void _ensure_region_caches(SceneState& s) {
  std::optional<Rect> rect = _active_region_rect(s);
  RegionCacheKey key{s._region_active_idx, rect, s._seg_handles_full.get(), s._insert_refs.get()};
  if (s._region_filter_key && *s._region_filter_key == key) return;
  s._region_filter_key = key;
  if (!rect) {
    s._region_insert_handle_set = nullptr;
    return;
  }
  const Rect r = _norm_rect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]);
  auto handles = std::make_shared<std::unordered_set<std::string>>();
  const StringColumn& seg_handles = *s._seg_handles_full;
  const std::size_t n = std::min(seg_handles.size(), s.segment_count());
  for (std::size_t i = 0; i < n; ++i) {
    // Each segment's bounding box, from its end points.
    const double* v = s._norm_buf_full->data() + i * kSegmentStride;
    const Rect b = _norm_rect(v[kSegX1], v[kSegY1], v[kSegX2], v[kSegY2]);
    // Closed test: a box that only touches the rectangle's edge meets it.
    if (b[2] < r[0] || b[0] > r[2] || b[3] < r[1] || b[1] > r[3]) continue;
    const std::string& h = seg_handles.at(i);
    if (!h.empty()) handles->insert(h);
  }
  for (const InsertRef& ref : *s._insert_refs) {
    if (ref.x < r[0] || ref.x > r[2] || ref.y < r[1] || ref.y > r[3]) continue;
    std::string h = trimmed(ref.handle);
    if (!h.empty()) handles->insert(std::move(h));
  }
  s._region_insert_handle_set = std::move(handles);
}

}  // namespace velkora::app
