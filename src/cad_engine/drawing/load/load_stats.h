#pragma once
// Counters and warnings of one drawing load, filled in one pass by the extraction and the load
// worker, and their dictionary form (the start of the load report).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora {

// A text-to-count tally that keeps its keys in order of first appearance, with constant-time
// increments (the extraction raises some tallies once per entity).
class Tally {
 public:
  void add(std::string_view key, std::int64_t by = 1);
  // The count of a key, 0 when absent.
  std::int64_t get(std::string_view key) const;
  const std::vector<std::pair<std::string, std::int64_t>>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  bool operator==(const Tally& other) const { return items_ == other.items_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::pair<std::string, std::int64_t>> items_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

inline constexpr std::size_t GEOMETRY_STATS_MAX_WARNINGS = 48;
inline constexpr std::size_t GEOMETRY_STATS_MAX_WARNING_CHARS = 200;

struct GeometryLoadStats {
  std::int64_t modelspace_top_count = 0;
  std::int64_t entities_visited = 0;
  Tally by_dxftype;
  std::int64_t insert_count = 0;
  Tally insert_by_block_name;
  std::int64_t insert_virtual_expand_fail = 0;
  std::int64_t insert_depth_truncated = 0;
  std::int64_t make_path_fail = 0;
  std::int64_t make_path_short_pts = 0;
  Tally make_path_fail_by_type;
  std::int64_t line_fast = 0;
  std::int64_t lwpolyline_fast = 0;
  std::int64_t flatten_entities = 0;
  std::int64_t solid_trace_outline_edges = 0;
  std::vector<std::string> warnings;

  // Appends the first 200 characters (code points) of the text; does nothing once 48 warnings
  // are held.
  void add_warning(std::string_view text);

  // The fifteen fields in declaration order, tallies as objects, warnings as a list.
  nlohmann::ordered_json to_dict() const;

  // Rebuilds a record from a dictionary (typically a stored load report): each of the fifteen
  // keys when present, else zero or empty; other keys are ignored; the warning limits are not
  // applied.
  static GeometryLoadStats from_dict(const nlohmann::ordered_json& d);

  // The QA hint: the non-zero counts of failed expansions, depth cut-offs, failed and short
  // flattenings joined by "; ", or "geometri yolu temiz".
  std::string status_hint() const;
};

}  // namespace velkora
