/*
 * Converts selection groups between JSON records and typed fields, and colours between text and
 * channels. from_record offers each value to read_typed; an unknown key, or a known one whose
 * value has another form, goes into extra_ unchanged, and key_order_ notes every key as it comes.
 * to_record replays that order, then adds typed fields and extras that were not part of it. When a
 * key has both a typed field and an entry in extra_, the typed field wins.
 */
#include "cad_engine/takeoff/selection_group.h"

#include <algorithm>
#include <limits>

namespace velkora::takeoff {

using nlohmann::ordered_json;

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly two lower-case digits, high half first, so 10 becomes "0a"; the fixed width is
// what lets from_text tell the forms apart by length.
void put_hex(std::string& out, std::uint8_t v) {
  out.push_back(kHexDigits[v >> 4]);
  out.push_back(kHexDigits[v & 15]);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The typed keys, in the order in which a record made by the tools carries them. One order
// serves all four group forms: each form's keys appear in it as that form writes them.
enum class Key {
  kind, name, color, handles, points, seg_idx, length_raw, length_m, visible, block_name,
  region_idx, cable_line_bundle, bundle_name, component_count,
};
// The order matters: to_record writes typed fields that the loaded record did not have in this
// sequence. A new key needs an entry here as well as a case in read_typed and in typed_value;
// without the entry typed_key does not know it and its value stays in extra_.
constexpr std::array<std::pair<Key, std::string_view>, 14> kTypedKeys = {{
    {Key::kind, "kind"},
    {Key::name, "name"},
    {Key::color, "color"},
    {Key::handles, "handles"},
    {Key::points, "points"},
    {Key::seg_idx, "seg_idx"},
    {Key::length_raw, "length_raw"},
    {Key::length_m, "length_m"},
    {Key::visible, "visible"},
    {Key::block_name, "block_name"},
    {Key::region_idx, "region_idx"},
    {Key::cable_line_bundle, "cable_line_bundle"},
    {Key::bundle_name, "bundle_name"},
    {Key::component_count, "component_count"},
}};

std::optional<Key> typed_key(std::string_view name) {
  for (const auto& [k, n] : kTypedKeys)
    if (n == name) return k;
  return std::nullopt;
}

// A JSON integer as a signed 64-bit value; none for anything else (also unsigned values past
// the signed range).
std::optional<std::int64_t> as_int64(const ordered_json& v) {
  // The library's is_number_integer is also true for unsigned values, so they are excluded here
  // and get the range check below; otherwise a large one would turn negative.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // 9223372036854775807 is still accepted, while 9223372036854775808 gives none.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

// All or nothing: one element of another form rejects the whole list, so the original stays in
// extra_ rather than a shortened list being saved in its place. An empty list is a valid result,
// distinct from none.
std::optional<std::vector<std::int64_t>> as_int_list(const ordered_json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto i = as_int64(e);
    if (!i) return std::nullopt;
    out.push_back(*i);
  }
  return out;
}

std::optional<std::vector<std::string>> as_text_list(const ordered_json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::optional<std::vector<GroupPoint>> as_point_list(const ordered_json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<GroupPoint> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    // The size is checked before e[0] and e[1] are touched, since indexing a const list past its
    // end is undefined. Whole coordinates are accepted and become reals.
    if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number()) return std::nullopt;
    out.push_back({e[0].get<double>(), e[1].get<double>()});
  }
  return out;
}

std::optional<std::string> as_text(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

std::optional<bool> as_bool(const ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return std::nullopt;
}

// Whole numbers count too, so a length read as 12 is held and saved as the real 12.0.
std::optional<double> as_real(const ordered_json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// False for null, false, zero, "" and empty lists and objects, as a loosely typed reader would
// judge a flag.
bool truthy(const ordered_json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
  return true;
}

// Reads `value` into the typed field of `key`; false when it has another form.
bool read_typed(SelectionGroup& g, Key key, const ordered_json& value) {
  // Assigns only after a successful parse; on failure the field stays as it was and the caller
  // learns that the value must be kept elsewhere.
  auto take = [](auto& field, auto parsed) {
    if (!parsed) return false;
    field = std::move(*parsed);
    return true;
  };
  switch (key) {
    case Key::kind: return take(g.kind, as_text(value));
    case Key::name: return take(g.name, as_text(value));
    case Key::color:
      // A text that names no colour still counts as a colour: opaque white.
      if (!value.is_string()) return false;
      // The unreadable text itself is not kept, so the next save writes the colour white in its
      // place.
      g.color = Rgba::from_text(value.get<std::string>()).value_or(kOpaqueWhite);
      return true;
    case Key::handles: return take(g.handles, as_text_list(value));
    case Key::points: return take(g.points, as_point_list(value));
    case Key::seg_idx: return take(g.seg_idx, as_int_list(value));
    case Key::length_raw: return take(g.length_raw, as_real(value));
    case Key::length_m: return take(g.length_m, as_real(value));
    case Key::visible: return take(g.visible, as_bool(value));
    case Key::block_name: return take(g.block_name, as_text(value));
    case Key::region_idx:
      // Two levels: the outer optional says whether the key is there, the inner one whether it
      // holds an index. A stored null is therefore not the same as an absent key and is written
      // back as null.
      if (value.is_null()) {
        g.region_idx = RegionIndex{};
        return true;
      }
      if (auto i = as_int64(value)) {
        g.region_idx = RegionIndex{*i};
        return true;
      }
      return false;
    case Key::cable_line_bundle: return take(g.cable_line_bundle, as_bool(value));
    case Key::bundle_name: return take(g.bundle_name, as_text(value));
    case Key::component_count: return take(g.component_count, as_int64(value));
  }
  return false;
}

// The saved form of a typed field; none when the field is absent.
std::optional<ordered_json> typed_value(const SelectionGroup& g, Key key) {
  // None for an unset field tells to_record to look in extra_ instead.
  auto plain = [](const auto& field) -> std::optional<ordered_json> {
    if (!field) return std::nullopt;
    return ordered_json(*field);
  };
  switch (key) {
    case Key::kind: return plain(g.kind);
    case Key::name: return plain(g.name);
    case Key::color:
      if (!g.color) return std::nullopt;
      // The saved colour has eight digits whatever the form read: "#f80" comes back as
      // "#ffff8800".
      return ordered_json(g.color->to_argb_text());
    case Key::handles: return plain(g.handles);
    case Key::points: {
      if (!g.points) return std::nullopt;
      ordered_json list = ordered_json::array();
      for (const auto& p : *g.points) list.push_back(ordered_json::array({p[0], p[1]}));
      return list;
    }
    case Key::seg_idx: return plain(g.seg_idx);
    case Key::length_raw: return plain(g.length_raw);
    case Key::length_m: return plain(g.length_m);
    case Key::visible: return plain(g.visible);
    case Key::block_name: return plain(g.block_name);
    case Key::region_idx:
      if (!g.region_idx) return std::nullopt;
      if (!*g.region_idx) return ordered_json(nullptr);
      return ordered_json(**g.region_idx);
    case Key::cable_line_bundle: return plain(g.cable_line_bundle);
    case Key::bundle_name: return plain(g.bundle_name);
    case Key::component_count: return plain(g.component_count);
  }
  return std::nullopt;
}

}  // namespace

// Alpha goes first, which is the order the eight-digit case of from_text expects, so the text
// reads back to the same colour.
std::string Rgba::to_argb_text() const {
  std::string out = "#";
  for (std::uint8_t v : {a, r, g, b}) put_hex(out, v);
  return out;
}

// Leaves alpha out; reading the result back gives an opaque colour.
std::string Rgba::to_rgb_text() const {
  std::string out = "#";
  for (std::uint8_t v : {r, g, b}) put_hex(out, v);
  return out;
}

// Accepts "#" with 3, 6 or 8 hex digits in either case, with blanks around it allowed; anything
// else gives none. In the eight-digit form "#80ff0000" is red with alpha 128.
std::optional<Rgba> Rgba::from_text(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.empty() || text[0] != '#') return std::nullopt;
  text.remove_prefix(1);
  std::vector<int> d;
  for (char c : text) {
    const int v = hex_value(c);
    if (v < 0) return std::nullopt;
    d.push_back(v);
  }
  // Does no bounds check of its own; the size cases below keep i + 1 within the digits.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(d[i] * 16 + d[i + 1]); };
  switch (d.size()) {
    case 3:  // each digit stands for both digits of its channel
      // Multiplying by 17 doubles a digit: 8 gives 136, which is hex 88, and 15 gives 255.
      return Rgba{static_cast<std::uint8_t>(d[0] * 17), static_cast<std::uint8_t>(d[1] * 17),
                  static_cast<std::uint8_t>(d[2] * 17), 255};
    case 6: return Rgba{byte(0), byte(2), byte(4), 255};
    case 8: return Rgba{byte(2), byte(4), byte(6), byte(0)};
    default: return std::nullopt;
  }
}

// The typed flag decides when set. Otherwise a "visible" value that was not a boolean is judged
// from extra_, so a stored 0 hides the group, and a group without the key is visible.
bool SelectionGroup::is_visible() const {
  if (visible) return *visible;
  const auto it = extra_.find("visible");
  return it == extra_.end() || truthy(*it);
}

// An empty name is still a name and is returned as such; only an unset one gives the fallback.
std::string SelectionGroup::name_or(std::string_view fallback) const {
  return name ? *name : std::string(fallback);
}

// Typed keys are refused and nothing changes, because an entry in extra_ would be hidden by the
// typed field. A new key is not added to key_order_, so to_record writes it after the typed
// fields.
bool SelectionGroup::set_extra(const std::string& key, ordered_json value) {
  if (typed_key(key)) return false;
  extra_[key] = std::move(value);
  return true;
}

ordered_json SelectionGroup::to_record() const {
  ordered_json out = ordered_json::object();
  auto emit = [&](const std::string& key) {
    // The three passes below overlap; the first to write a key fixes its place and value.
    if (out.contains(key)) return;
    // A typed key with an unset field falls through to extra_, which brings back a value that
    // could not be typed on loading. If the field has been set since, its value is written at the
    // key's old place.
    if (auto k = typed_key(key)) {
      if (auto v = typed_value(*this, *k)) {
        out[key] = std::move(*v);
        return;
      }
    }
    const auto it = extra_.find(key);
    if (it != extra_.end()) out[key] = *it;
  };
  // A key whose field was cleared after loading and that has no entry in extra_ writes nothing, so
  // it disappears from the record.
  for (const auto& key : key_order_) emit(key);
  for (const auto& [k, name] : kTypedKeys) emit(std::string(name));
  for (const auto& [key, value] : extra_.items()) emit(key);
  return out;
}

// A value that is not an object gives an empty group, not an error.
SelectionGroup SelectionGroup::from_record(const ordered_json& record) {
  SelectionGroup g;
  if (!record.is_object()) return g;
  for (const auto& [key, value] : record.items()) {
    // Noted before the value is read, so keys that end up in extra_ keep their place among the
    // typed ones.
    g.key_order_.push_back(key);
    const auto k = typed_key(key);
    if (!k || !read_typed(g, *k, value)) g.extra_[key] = value;
  }
  return g;
}

}  // namespace velkora::takeoff
