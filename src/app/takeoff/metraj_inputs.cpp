/*
 * Turns the window's selection groups into the typed records of the takeoff calculation. Texts,
 * handles, points and cable lengths come from the group's typed member if it is set, and otherwise
 * from the JSON the group keeps under the same key. Unusable points are dropped, but an unreadable
 * cable length throws and ends the whole conversion, so the caller gets either a record for every
 * group or none.
 */
#include "app/takeoff/metraj_inputs.h"

#include <stdexcept>
#include <string>

#include "platform/json_text.h"
#include "platform/text_forms.h"

namespace velkora::app {

using nlohmann::ordered_json;

namespace {

// The value a group holds under `key` in a form of its own, or null.
const ordered_json* kept_as_read(const SelectionGroup& g, const char* key) {
  // Null means that the key is absent; a key stored as JSON null gives a pointer to that null
  // value, which callers handle themselves. The pointer refers into the group's own JSON and must
  // not outlive it.
  const ordered_json& extra = g.extra();
  const auto it = extra.find(key);
  return it == extra.end() ? nullptr : &*it;
}

// A text as itself, anything else by its JSON text; none for null.
std::optional<std::string> text_of(const ordered_json& v) {
  if (v.is_null()) return std::nullopt;
  // Strings are taken out directly because dumping them would add quotes: "A1" stays A1, while the
  // number 12 becomes the text 12.
  if (v.is_string()) return v.get<std::string>();
  return platform::json_dump(v, -1);
}

std::optional<std::string> text_field(const std::optional<std::string>& typed, const SelectionGroup& g,
                                      const char* key) {
  if (typed) return typed;
  if (const ordered_json* v = kept_as_read(g, key)) return text_of(*v);
  return std::nullopt;
}

std::vector<std::string> handles_of(const SelectionGroup& g) {
  if (g.handles) return *g.handles;
  std::vector<std::string> out;
  if (const ordered_json* v = kept_as_read(g, "handles"); v && v->is_array()) {
    out.reserve(v->size());
    for (const ordered_json& h : *v) out.push_back(h.is_string() ? h.get<std::string>() : platform::json_dump(h, -1));
  }
  return out;
}

// Marker points; a point whose first two values are not numbers is skipped.
std::vector<takeoff::PointXY> points_of(const SelectionGroup& g) {
  std::vector<takeoff::PointXY> out;
  if (g.points) {
    out.reserve(g.points->size());
    for (const auto& p : *g.points) out.emplace_back(p[0], p[1]);
    return out;
  }
  if (const ordered_json* v = kept_as_read(g, "points"); v && v->is_array()) {
    for (const ordered_json& p : *v) {
      // Further values are ignored, so [3, 4, 9] gives (3, 4), while [3] and ["3", 4] are left
      // out.
      if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
      out.emplace_back(p[0].get<double>(), p[1].get<double>());
    }
  }
  return out;
}

std::optional<double> cable_length_of(const SelectionGroup& g, const std::string& name) {
  if (g.length_m) return g.length_m;
  const ordered_json* v = kept_as_read(g, "length_m");
  if (!v || v->is_null()) return std::nullopt;
  // The text "12.5" gives 12.5. A text that does not parse falls through the boolean test to the
  // throw, so it is reported and not counted as zero.
  if (v->is_string())
    if (const auto d = platform::parse_double(v->get<std::string>())) return d;
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  throw std::runtime_error("'" + name + "' kablo grubunun uzunluğu sayı olarak okunamadı: " +
                           platform::json_dump(*v, -1));
}

}  // namespace

std::vector<takeoff::MetrajGroup> metraj_groups_of(const SelectionGroupList& groups) {
  std::vector<takeoff::MetrajGroup> out;
  out.reserve(groups.size());
  for (const auto& entry : groups) {
    const SelectionGroup& g = entry.group;
    takeoff::MetrajGroup m;
    // A missing kind becomes an empty text, which does not match "cable" below.
    m.kind = text_field(g.kind, g, "kind").value_or("");
    m.name = text_field(g.name, g, "name");
    m.region_idx = g.region();
    m.handles = handles_of(g);
    m.points = points_of(g);
    m.seg_idx = g.seg_idx;
    m.component_count = g.component_count;
    // Kind and name must be filled in before this. The length is read for cables only, so an odd
    // length on another kind of group cannot stop the calculation; "?" takes the place of a
    // missing name in the error message.
    if (m.kind == "cable") m.length_m = cable_length_of(g, m.name.value_or("?"));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace velkora::app
