/*
 * Builds, completes and reads back the state record that travels as JSON. When saving, build_state
 * checks and normalises the caller's values into a ProjectState, and to_dict lays that out as one
 * ordered object. When loading, state_from_dict first runs apply_defaults, which overlays the
 * payload on a default record's to_dict form, and then converts field by field. The loading half
 * can therefore rely on all known keys being present. Wrong argument types on the saving side
 * raise std::invalid_argument, unreadable payloads ProjectStateError, and in both cases no record
 * is returned.
 */
#include "cad_engine/reports/project_state.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "cad_engine/reports/json_value_forms.h"
#include "platform/unicode.h"

namespace velkora::reports {

using nlohmann::ordered_json;

namespace {

// The five list fields, in record order.
constexpr const char* kListKeys[] = {"selection_groups", "region_defs", "magnetic_picks",
                                     "box_picks", "cable_picks"};

// Must stay in step with the initialiser of ProjectState::dxf and the key list in apply_defaults,
// which falls back to this record when "dxf" is not an object.
ordered_json default_dxf_record() { return {{"path", ""}, {"sha256", ""}, {"units", ""}}; }

// A field of the "dxf" record as text, "" when the record is missing or the value unset.
std::string dxf_field(const ordered_json& dxf, const char* key) {
  if (!dxf.is_object()) return "";
  const auto it = dxf.find(key);
  if (it == dxf.end() || !is_truthy(*it)) return "";
  return text_form(*it);
}

// Since C++20 system_clock counts from the Unix epoch; the cast drops the fraction of a second.
std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A JSON null counts the same as an empty optional, so build_state keeps the field's default for
// both.
bool absent(const std::optional<ordered_json>& v) { return !v.has_value() || v->is_null(); }

// A record argument as a normalised object; `name` is only for the error text.
ordered_json record_argument(const ordered_json& v, const char* name) {
  if (!v.is_object()) throw std::invalid_argument(std::string(name) + " bir Mapping olmalı.");
  return normalize_value(v);
}

// Elements keep their order and duplicates. One element that is not an object rejects the whole
// list, so a bad entry is never dropped silently.
ordered_json list_argument(const std::optional<ordered_json>& v, const char* name) {
  ordered_json out = ordered_json::array();
  if (absent(v)) return out;
  if (!v->is_array()) throw std::invalid_argument(std::string(name) + " bir liste olmalı.");
  for (const auto& e : *v) {
    if (!e.is_object()) {
      throw std::invalid_argument(std::string(name) + " öğeleri Mapping olmalı.");
    }
    out.push_back(normalize_value(e));
  }
  return out;
}

// Being noreturn lets the failing branches of whole_number end here without a return value of
// their own.
[[noreturn]] void type_error(const std::string& detail) {
  throw ProjectStateError("state payload tip hatası: " + detail);
}

// A whole number read the way a lenient reader of older files reads one: a float is truncated
// toward zero, a text must hold an integer (white space around it allowed), a boolean counts as
// 0 or 1, and anything unset is 0.
std::int64_t whole_number(const ordered_json& v, const char* key) {
  if (!is_truthy(v)) return 0;
  switch (v.type()) {
    case ordered_json::value_t::boolean:
      return 1;  // false is not truthy
    case ordered_json::value_t::number_integer:
      return v.get<std::int64_t>();
    // The JSON parser stores non-negative integers as unsigned, so a timestamp read from a file
    // normally arrives here. The range test must precede the cast, which would otherwise turn
    // large values negative.
    case ordered_json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        type_error(std::string(key) + " aralık dışında: " + text_form(v));
      }
      return static_cast<std::int64_t>(u);
    }
    case ordered_json::value_t::number_float: {
      // 1700000000.9 gives 1700000000 and -1.5 gives -1. Casting a double outside the target range
      // is undefined behaviour, so the bounds are tested first; -2^63 itself still fits, hence the
      // strict comparison below.
      const double d = v.get<double>();
      // 2^63 is the first value that no longer fits; the bound is exact in binary.
      if (!std::isfinite(d) || std::trunc(d) >= 9223372036854775808.0 ||
          std::trunc(d) < -9223372036854775808.0) {
        type_error(std::string(key) + " tamsayıya çevrilemez: " + text_form(v));
      }
      return static_cast<std::int64_t>(std::trunc(d));
    }
    case ordered_json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      if (const auto n = platform::parse_int(s)) return *n;
      type_error(std::string(key) + " tamsayı değil: " + quoted_literal(s));
    }
    default:
      type_error(std::string(key) + " sayı ya da tamsayı metni olmalı, " + literal_form(v) +
                 " verildi");
  }
}

// An empty object passes through as {}, whereas build_state stores null for it.
ordered_json record_or_null(const ordered_json& v) {
  if (v.is_object()) return v;
  return nullptr;
}

// A text field: unset values give `fallback`, others their text form.
std::string text_field(const ordered_json& rec, const char* key, std::string_view fallback) {
  const auto it = rec.find(key);
  if (it == rec.end() || !is_truthy(*it)) return std::string(fallback);
  return text_form(*it);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string ProjectState::dxf_path() const { return dxf_field(dxf, "path"); }
std::string ProjectState::dxf_hash() const { return dxf_field(dxf, "sha256"); }

// The default null fails the object test, so a record without a calculation answers false.
bool ProjectState::has_calculated_results() const {
  if (!calculated_results.is_object()) return false;
  const auto it = calculated_results.find("regions");
  return it != calculated_results.end() && is_truthy(*it);
}

// Only the path decides; a hash without a path still counts as lite.
bool ProjectState::is_lite() const {
  if (!dxf.is_object()) return true;
  const auto it = dxf.find("path");
  return it == dxf.end() || !is_truthy(*it);
}

// ordered_json keeps insertion order, so the order of these assignments is the key order of the
// output. A new field needs a line here as well as in state_from_dict, which expects
// apply_defaults to have taken the key from this object.
ordered_json ProjectState::to_dict() const {
  ordered_json out = ordered_json::object();
  out["schema_version"] = schema_version;
  out["created_at"] = created_at;
  out["app_version"] = app_version;
  out["dxf"] = dxf;
  out["view"] = view;
  out["selection_groups"] = selection_groups;
  out["region_defs"] = region_defs;
  out["magnetic_picks"] = magnetic_picks;
  out["box_picks"] = box_picks;
  out["cable_picks"] = cable_picks;
  out["calculated_results"] = calculated_results;
  out["stock_summary"] = stock_summary;
  out["ui"] = ui;
  out["notes"] = notes;
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace detail {

ordered_json bytes_value(const std::byte* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The library's dump() throws on invalid UTF-8 by default, so such bytes become null here
  // instead of failing later when the state is written.
  if (!platform::is_valid_utf8(text)) return nullptr;
  return std::string(text);
}

}  // namespace detail

ordered_json normalize_value(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::binary: {
      const auto& b = value.get_binary();
      return detail::bytes_value(reinterpret_cast<const std::byte*>(b.data()), b.size());
    }
    // The library's marker for a failed parse, which has no JSON form.
    case ordered_json::value_t::discarded:
      return nullptr;
    case ordered_json::value_t::array: {
      ordered_json out = ordered_json::array();
      for (const auto& e : value) out.push_back(normalize_value(e));
      return out;
    }
    case ordered_json::value_t::object: {
      ordered_json out = ordered_json::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = normalize_value(*it);
      return out;
    }
    default:
      return value;
  }
}

ProjectState build_state(const StateInputs& in) {
  ProjectState st;
  st.created_at = now_unix_seconds();
  st.app_version = in.app_version;
  // No path and an empty path both store "", which is_lite reads as no drawing.
  st.dxf["path"] = in.dxf_path && !in.dxf_path->empty() ? in.dxf_path->string() : std::string();
  st.dxf["sha256"] = in.dxf_hash;
  st.dxf["units"] = in.dxf_units;
  if (!absent(in.view)) st.view = record_argument(*in.view, "view");
  if (!absent(in.ui)) st.ui = record_argument(*in.ui, "ui");
  st.selection_groups = list_argument(in.selection_groups, "selection_groups");
  st.region_defs = list_argument(in.region_defs, "region_defs");
  st.magnetic_picks = list_argument(in.magnetic_picks, "magnetic_picks");
  st.box_picks = list_argument(in.box_picks, "box_picks");
  st.cable_picks = list_argument(in.cable_picks, "cable_picks");
  // An empty record means "no calculation", the same as none at all.
  if (!absent(in.calculated_results) &&
      !(in.calculated_results->is_object() && in.calculated_results->empty())) {
    st.calculated_results = record_argument(*in.calculated_results, "calculated_results");
  }
  // Only an empty object is skipped. An empty array is not a record, so it reaches record_argument
  // and throws.
  if (!absent(in.stock_summary) && !(in.stock_summary->is_object() && in.stock_summary->empty())) {
    st.stock_summary = record_argument(*in.stock_summary, "stock_summary");
  }
  st.notes = in.notes;
  return st;
}

// The overlay is shallow: a payload key replaces the whole default value. {"dxf": {"path":
// "a.dxf"}, "extra": 1} first replaces the default "dxf", then regains "sha256" and "units" as "",
// while "extra" lands after "notes".
ordered_json apply_defaults(const ordered_json& payload) {
  if (!payload.is_object()) throw ProjectStateError("state payload bir Mapping olmalı.");
  ordered_json out = ProjectState{}.to_dict();
  for (auto it = payload.begin(); it != payload.end(); ++it) out[it.key()] = *it;

  // ordered_json keeps its members in a vector, so adding a key to `out` could invalidate this
  // reference. Finish with it before inserting anything new.
  ordered_json& dxf = out["dxf"];
  if (!dxf.is_object()) {
    dxf = default_dxf_record();
  } else {
    for (const char* k : {"path", "sha256", "units"}) {
      // Only missing keys are filled; a null already there stays, and dxf_field reads it as "".
      if (!dxf.contains(k)) dxf[k] = "";
    }
  }
  for (const char* k : {"view", "ui"}) {
    if (!out[k].is_object()) out[k] = ordered_json::object();
  }
  // Just the container is checked here. Elements that are not objects stay, unlike in
  // list_argument.
  for (const char* k : kListKeys) {
    if (!out[k].is_array()) out[k] = ordered_json::array();
  }
  return out;
}

ProjectState state_from_dict(const ordered_json& payload) {
  if (!payload.is_object()) throw ProjectStateError("state payload bir Mapping olmalı.");
  // Guarantees the keys that the at() calls below look up, so none of them can throw for a missing
  // key.
  const ordered_json rec = apply_defaults(payload);

  ProjectState st;
  st.schema_version = text_field(rec, "schema_version", STATE_SCHEMA_VERSION);
  st.created_at = whole_number(rec.at("created_at"), "created_at");
  st.app_version = text_field(rec, "app_version", "");
  st.dxf = rec.at("dxf");
  st.view = rec.at("view");
  st.selection_groups = rec.at("selection_groups");
  st.region_defs = rec.at("region_defs");
  st.magnetic_picks = rec.at("magnetic_picks");
  st.box_picks = rec.at("box_picks");
  st.cable_picks = rec.at("cable_picks");
  // apply_defaults leaves these two as it found them, so a value of another type is turned into
  // null only here.
  st.calculated_results = record_or_null(rec.at("calculated_results"));
  st.stock_summary = record_or_null(rec.at("stock_summary"));
  st.ui = rec.at("ui");
  st.notes = text_field(rec, "notes", "");
  return st;
}

}  // namespace velkora::reports
