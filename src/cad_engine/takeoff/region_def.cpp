/*
 * Puts region rectangles into one corner order, tests points against them and converts regions to
 * and from JSON. A RegionDef keeps its rectangle as given; the order is made on use, where
 * usable_rect checks the values and then calls normalized_rect. Reading rejects a record as a
 * whole for a bad name or rectangle, but drops an unreadable multiplier on its own.
 */
#include "cad_engine/takeoff/region_def.h"

#include <algorithm>
#include <cmath>

#include "platform/ascii_text.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

using nlohmann::ordered_json;

// Each axis is ordered separately, so any two opposite corners will do: {5, 1, 2, 4} becomes {2,
// 1, 5, 4}.
RegionRect normalized_rect(const RegionRect& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

std::optional<RegionRect> usable_rect(const RegionRect& r) {
  // Must come before the ordering: comparisons with NaN are false, so min and max could silently
  // drop it or keep it depending on its position.
  if (!std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  return normalized_rect(r);
}

// Needs an ordered rectangle: with the x values swapped, as in 5 <= x and x <= 2, no point would
// match.
bool point_in_rect(double x, double y, const RegionRect& n) { return n[0] <= x && x <= n[2] && n[1] <= y && y <= n[3]; }

std::optional<RegionRect> active_region_rect(const std::vector<RegionDef>& regions, int active_idx) {
  if (active_idx < 0 || static_cast<std::size_t>(active_idx) >= regions.size()) return std::nullopt;
  return usable_rect(regions[static_cast<std::size_t>(active_idx)].rect);
}

std::int64_t safe_multiplier(std::optional<std::int64_t> v) { return std::max<std::int64_t>(1, v.value_or(1)); }

std::int64_t safe_multiplier(const ordered_json& v) { return safe_multiplier(whole_number_of(v)); }

ordered_json region_to_json(const RegionDef& r) {
  ordered_json out = ordered_json::object();
  out["name"] = r.name;
  out["rect"] = ordered_json::array({r.rect[0], r.rect[1], r.rect[2], r.rect[3]});
  // An unset multiplier leaves its key out, so it is still unset after loading and does not turn
  // into an explicit 1.
  if (r.floor_multiplier) out["floor_multiplier"] = *r.floor_multiplier;
  if (r.apartment_multiplier) out["apartment_multiplier"] = *r.apartment_multiplier;
  return out;
}

namespace {

// The name as text: a text as it is, a number in its JSON spelling; nothing else names a region.
std::string name_text(const ordered_json& v) {
  // A name made only of blanks becomes empty here, and region_from_json then rejects the record.
  if (v.is_string()) return std::string(platform::trim_ascii_space(v.get_ref<const std::string&>()));
  if (v.is_number()) return platform::json_dump(v, -1);
  return {};
}

// A stored multiplier: left out when absent, null or unreadable, else at least 1.
std::optional<std::int64_t> stored_multiplier(const ordered_json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return std::nullopt;
  const auto w = whole_number_of(*it);
  if (!w) return std::nullopt;
  // Differs from safe_multiplier in the unreadable case, which stays absent here and gives 1
  // there; a stored 0 gives 1 in both.
  return std::max<std::int64_t>(1, *w);
}

}  // namespace

std::optional<RegionDef> region_from_json(const ordered_json& v) {
  if (!v.is_object()) return std::nullopt;
  RegionDef r;
  const auto name = v.find("name");
  if (name == v.end()) return std::nullopt;
  r.name = name_text(*name);
  if (r.name.empty()) return std::nullopt;
  const auto rect = v.find("rect");
  if (rect == v.end() || !rect->is_array() || rect->size() != 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    const ordered_json& x = (*rect)[i];
    // The type test comes first because get<double> throws on a text or a list.
    if (!x.is_number() || !std::isfinite(x.get<double>())) return std::nullopt;
    r.rect[i] = x.get<double>();
  }
  r.floor_multiplier = stored_multiplier(v, "floor_multiplier");
  r.apartment_multiplier = stored_multiplier(v, "apartment_multiplier");
  return r;
}

std::vector<RegionDef> regions_from_json(const ordered_json& list) {
  std::vector<RegionDef> out;
  if (!list.is_array()) return out;
  // Skipped elements leave no gap: if the second of three is rejected, the third gets index 1, so
  // positions can differ from those in the stored list.
  for (const ordered_json& item : list)
    if (auto r = region_from_json(item)) out.push_back(std::move(*r));
  return out;
}

}  // namespace velkora::takeoff
