/*
 * Keeps the counts and warnings of a drawing load, turns them into an ordered JSON object and
 * back, and sums up the failures in a short status line. Each tally holds its entries in a list,
 * with a hash index from key to list position, so order of first appearance survives both counting
 * and a round trip through JSON. Reading is tolerant: missing keys keep their defaults and
 * unusable values become 0. The writing and reading functions share their key names only by
 * spelling, so a field must be added or renamed in both.
 */
#include "cad_engine/drawing/load/load_stats.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/unicode.h"

namespace velkora {

// Adding 0 to a new key still creates an entry.
void Tally::add(std::string_view key, std::int64_t by) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    items_[it->second].second += by;
    return;
  }
  // The index stores the position the new entry is about to take, so it must read size() before
  // the list grows. Entries are never removed or reordered here, which keeps stored positions
  // valid.
  index_.emplace(std::string(key), items_.size());
  items_.emplace_back(std::string(key), by);
}

// Looking up an absent key does not create it, so reading leaves the order and size of the tally
// alone.
std::int64_t Tally::get(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? 0 : items_[it->second].second;
}

void GeometryLoadStats::add_warning(std::string_view text) {
  if (warnings.size() >= GEOMETRY_STATS_MAX_WARNINGS) return;
  warnings.push_back(platform::cut_code_points(text, GEOMETRY_STATS_MAX_WARNING_CHARS));
}

namespace {

// ordered_json keeps insertion order, where the library's default object type would sort the keys.
nlohmann::ordered_json tally_json(const Tally& t) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const auto& [k, v] : t.items()) o[k] = v;
  return o;
}

// Stored reports come from our own caches, but an older or hand-edited one may hold a float or
// a text of digits where a count belongs; anything unreadable counts as 0 rather than failing
// the restore of a whole scene.
std::int64_t as_count(const nlohmann::ordered_json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Casting a non-finite or out-of-range double to an integer is undefined, so those become 0
    // first; 9.2e18 lies just under the int64 limit of about 9.223e18. Accepted values lose their
    // fraction towards zero: 2.7 gives 2 and -3.9 gives -3.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    std::int64_t out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be a number that fits: "12" gives 12, while "12a", " 12", "+12" and an
    // overflowing value fall through to 0.
    if (ec == std::errc() && p == s.data() + s.size()) return out;
  }
  return 0;
}

// An absent key leaves `out` as it was, but a key with an unusable value sets it to 0.
void read_count(const nlohmann::ordered_json& d, const char* key, std::int64_t& out) {
  auto it = d.find(key);
  if (it != d.end()) out = as_count(*it);
}

void read_tally(const nlohmann::ordered_json& d, const char* key, Tally& out) {
  auto it = d.find(key);
  if (it == d.end() || !it->is_object()) return;
  for (auto kv = it->begin(); kv != it->end(); ++kv) out.add(kv.key(), as_count(kv.value()));
}

// The label brings its own trailing space. The separator is written only when something already
// stands in `out`, so skipped zero counts leave no stray "; ".
void append_count(std::string& out, const char* label, std::int64_t n) {
  if (n == 0) return;
  if (!out.empty()) out += "; ";
  out += label;
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  // to_chars writes no terminating null, so the end comes from r.ptr. The longest int64 takes 20
  // characters with its sign and fits the buffer.
  out.append(buf, r.ptr);
}

}  // namespace

nlohmann::ordered_json GeometryLoadStats::to_dict() const {
  nlohmann::ordered_json d = nlohmann::ordered_json::object();
  d["modelspace_top_count"] = modelspace_top_count;
  d["entities_visited"] = entities_visited;
  d["by_dxftype"] = tally_json(by_dxftype);
  d["insert_count"] = insert_count;
  d["insert_by_block_name"] = tally_json(insert_by_block_name);
  d["insert_virtual_expand_fail"] = insert_virtual_expand_fail;
  d["insert_depth_truncated"] = insert_depth_truncated;
  d["make_path_fail"] = make_path_fail;
  d["make_path_short_pts"] = make_path_short_pts;
  d["make_path_fail_by_type"] = tally_json(make_path_fail_by_type);
  d["line_fast"] = line_fast;
  d["lwpolyline_fast"] = lwpolyline_fast;
  d["flatten_entities"] = flatten_entities;
  d["solid_trace_outline_edges"] = solid_trace_outline_edges;
  d["warnings"] = warnings;
  return d;
}

GeometryLoadStats GeometryLoadStats::from_dict(const nlohmann::ordered_json& d) {
  GeometryLoadStats s;
  // Anything but an object, such as null or a list, gives a record of zeros.
  if (!d.is_object()) return s;
  read_count(d, "modelspace_top_count", s.modelspace_top_count);
  read_count(d, "entities_visited", s.entities_visited);
  read_tally(d, "by_dxftype", s.by_dxftype);
  read_count(d, "insert_count", s.insert_count);
  read_tally(d, "insert_by_block_name", s.insert_by_block_name);
  read_count(d, "insert_virtual_expand_fail", s.insert_virtual_expand_fail);
  read_count(d, "insert_depth_truncated", s.insert_depth_truncated);
  read_count(d, "make_path_fail", s.make_path_fail);
  read_count(d, "make_path_short_pts", s.make_path_short_pts);
  read_tally(d, "make_path_fail_by_type", s.make_path_fail_by_type);
  read_count(d, "line_fast", s.line_fast);
  read_count(d, "lwpolyline_fast", s.lwpolyline_fast);
  read_count(d, "flatten_entities", s.flatten_entities);
  read_count(d, "solid_trace_outline_edges", s.solid_trace_outline_edges);
  auto w = d.find("warnings");
  if (w != d.end() && w->is_array()) {
    for (const auto& item : *w) {
      // Items that are not text are skipped; the others keep their order.
      if (item.is_string()) s.warnings.push_back(item.get<std::string>());
    }
  }
  return s;
}

// Only these four counters decide the result; warnings do not affect it. With 2 failed expansions
// and 5 short paths it reads "INSERT acilamadi 2; kisa yol 5".
std::string GeometryLoadStats::status_hint() const {
  std::string out;
  append_count(out, "INSERT acilamadi ", insert_virtual_expand_fail);
  append_count(out, "INSERT derinlik kesildi ", insert_depth_truncated);
  append_count(out, "make_path hata ", make_path_fail);
  append_count(out, "kisa yol ", make_path_short_pts);
  return out.empty() ? std::string("geometri yolu temiz") : out;
}

}  // namespace velkora
