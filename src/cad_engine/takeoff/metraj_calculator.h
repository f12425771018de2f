#pragma once
// The takeoff calculation: the selection groups and regions of a drawing turned into quantities
// per region (multiplied by the region's floor and apartment multipliers) and grand totals per
// item over all regions. Plain computation over typed records; the JSON form of the result is
// made only at the boundary (to_json). No state.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/region_def.h"

namespace velkora::takeoff {

inline constexpr std::int64_t GENERAL_REGION_IDX = -1;
inline constexpr std::string_view GENERAL_REGION_NAME = "Genel";

// Block-reference handle (trimmed) -> its insertion point, normalized coordinates.
using InsertXyMap = std::unordered_map<std::string, PointXY>;

// A quantity keeps its kind of number: whole for counts, real for lengths. A sum of a whole and
// a real is real.
using Quantity = std::variant<std::int64_t, double>;
double quantity_value(const Quantity& q);

// What the calculation reads of one selection group; the window fills it from its record.
struct MetrajGroup {
  std::string kind;                             // "" (no kind) or "symbol", "cable", "exploded", other
  std::optional<std::string> name;              // none: the item is named "?"
  std::optional<std::int64_t> region_idx;       // the record's region index when it is an integer
  std::vector<std::string> handles;             // symbol and other kinds
  std::vector<PointXY> points;                  // symbol groups: marker points
  std::optional<std::vector<std::int64_t>> seg_idx;  // cable and loose-line groups
  std::optional<double> length_m;               // cable groups, as the group holds it
  std::optional<std::int64_t> component_count;  // loose-line groups

  bool is_symbol() const { return kind.empty() || kind == "symbol"; }
};

struct MetrajItem {
  std::string name;
  std::string kind;  // "symbol", "cable", "exploded" or the group's own kind text
  Quantity raw = std::int64_t{0};
  std::string unit;  // "adet", "m", "kopya" or "segment"
  std::int64_t floor = 1;
  std::int64_t apt = 1;
  Quantity final = std::int64_t{0};
};

struct MetrajRegion {
  std::int64_t region_idx = GENERAL_REGION_IDX;
  std::string name;
  std::optional<RegionRect> rect;  // normalized; none for "Genel" and for an unusable rectangle
  std::int64_t floor_multiplier = 1;
  std::int64_t apartment_multiplier = 1;
  std::vector<MetrajItem> items;  // in the order the names first appear among the groups
};

struct MetrajTotal {
  std::string name;
  std::string kind;
  std::string unit;
  Quantity total = std::int64_t{0};
};

// Region records in ascending region index with "Genel" last; totals in the order the item
// names first appear when the regions are walked in order.
struct CalculatedResults {
  std::vector<MetrajRegion> regions;
  std::vector<MetrajTotal> totals;
};

// A multiplication or sum that leaves the 64-bit range (multipliers read from files can be that
// large). The message is Turkish, for the caller's error box.
class MetrajOverflowError : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// The centre of a group: the mean of a symbol group's points (else of the insertion points of
// its handles in `inserts_xy`), or of both end points of every listed segment of any other
// group that lies in the buffer (an index listed twice counts twice). None when nothing fits.
std::optional<PointXY> group_centre(const MetrajGroup& g, const F64Array& norm_buf, const InsertXyMap* inserts_xy);

// Region index (-1 for "Genel") -> the positions of the groups that fall in it, in group order;
// only indices that received a group are present. A group goes to its own region index when that
// is a region of the list, else to the first region (list order) whose usable rectangle contains
// its centre, edges included, else to "Genel".
std::map<std::int64_t, std::vector<std::size_t>> assign_groups_to_regions(const std::vector<MetrajGroup>& groups,
                                                                          const std::vector<RegionDef>& regions,
                                                                          const F64Array& norm_buf,
                                                                          const InsertXyMap* inserts_xy);

// Raw quantities per item name for the given group positions (positions outside the list are
// skipped); the first group of a name sets the item's kind and unit. Finals are left at 0.
std::vector<MetrajItem> compute_raw_counts(const std::vector<MetrajGroup>& groups,
                                           const std::vector<std::size_t>& positions);

// The items with floor, apt and final set: final = raw x floor x apt, a real for cable items,
// else rounded to the nearest whole number with ties to even. Throws MetrajOverflowError when a
// whole final leaves the 64-bit range.
std::vector<MetrajItem> compute_final_counts(std::vector<MetrajItem> items, std::int64_t floor_multiplier,
                                             std::int64_t apartment_multiplier);

// The whole calculation. `general` holds the floor and apartment multipliers of "Genel". Throws
// MetrajOverflowError (nothing else for well-formed input) when a product or total overflows.
CalculatedResults build_calculated_results(const std::vector<MetrajGroup>& groups,
                                           const std::vector<RegionDef>& regions, const F64Array& norm_buf,
                                           const InsertXyMap* inserts_xy,
                                           std::pair<std::int64_t, std::int64_t> general = {1, 1});

// The handle map of the calculation: each block reference's trimmed handle to its insertion
// point; empty handles skipped, a later reference of a handle replacing an earlier one.
InsertXyMap inserts_xy_by_handle(const std::vector<InsertRef>& refs);

// {"regions": [...], "totals": {...}} with the keys in the order the results are stored and
// passed on: region records "region_idx", "name", "rect", "floor_multiplier",
// "apartment_multiplier", "items"; items "kind", "raw", "unit", "floor", "apt", "final"; totals
// "kind", "unit", "total". Whole quantities are JSON integers, real ones JSON reals.
nlohmann::ordered_json to_json(const CalculatedResults& r);

}  // namespace velkora::takeoff
