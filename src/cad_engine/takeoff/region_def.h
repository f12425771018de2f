#pragma once
// A region of the plan (a floor, a flat type, a wing): a named rectangle with optional floor and
// apartment multipliers, and the helpers every user of region rectangles shares so that a region
// drawn from any corner means the same area everywhere.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/takeoff/json_numbers.h"

namespace velkora::takeoff {

// x1, y1, x2, y2 in normalized drawing coordinates (drawing coordinates minus the load origin).
using RegionRect = std::array<double, 4>;
// A point (x, y) in the same coordinates.
using PointXY = std::pair<double, double>;

struct RegionDef {
  std::string name;                               // non-empty, trimmed
  RegionRect rect{0.0, 0.0, 0.0, 0.0};           // drawn: lower corner first; loaded: as stored
  std::optional<std::int64_t> floor_multiplier = std::nullopt;  // >= 1 when present
  std::optional<std::int64_t> apartment_multiplier = std::nullopt;

  bool operator==(const RegionDef&) const = default;
};

// The rectangle with its corners put in order: (xmin, ymin, xmax, ymax).
RegionRect normalized_rect(const RegionRect& r);
// The same, or none when a value is not a finite number (such a rectangle contains nothing).
std::optional<RegionRect> usable_rect(const RegionRect& r);
// xmin <= x <= xmax and ymin <= y <= ymax for a normalized rectangle: every edge belongs to it.
bool point_in_rect(double x, double y, const RegionRect& normalized);

// The active region's rectangle, normalized; none for the whole drawing (a negative index), an
// index past the list, or a rectangle that is not usable.
std::optional<RegionRect> active_region_rect(const std::vector<RegionDef>& regions, int active_idx);

// A multiplier that is always usable: the whole number of the value (whole_number_of), 1 when it
// has none, raised
// to at least 1 (0 and -3 give 1, 1500 stays 1500). There is no upper bound.
std::int64_t safe_multiplier(const nlohmann::ordered_json& v);
std::int64_t safe_multiplier(std::optional<std::int64_t> v);

// {"name", "rect" [4 reals], "floor_multiplier"?, "apartment_multiplier"?} in that order.
nlohmann::ordered_json region_to_json(const RegionDef& r);
// A stored region by the store's load rules: the name (a text, trimmed) must not be empty and
// "rect" must be a list of exactly four finite numbers; each multiplier that is present and not
// null is kept as a whole number raised to at least 1, or left out when it cannot be read.
// None for an element that breaks a rule.
std::optional<RegionDef> region_from_json(const nlohmann::ordered_json& v);
// Every element of a stored list that region_from_json accepts, in order; a value that is not a
// list gives none.
std::vector<RegionDef> regions_from_json(const nlohmann::ordered_json& list);

}  // namespace velkora::takeoff
