#pragma once
// The takeoff state a project package carries as "state.json": the record, how it is built from
// the window's values, how a partial or older record is completed, and how a parsed object turns
// back into a record. No files, no widgets, no state of its own.
//
// The parts that belong to the takeoff tools (selection groups, regions, picks, calculated
// results, stock summary) stay JSON values here: the record carries them as the file holds them.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/text_forms.h"

namespace velkora::reports {

// Layout version of the record.
inline constexpr std::string_view STATE_SCHEMA_VERSION = "1.0";

// A state object that cannot be turned into a record. Texts: "state payload bir Mapping olmalı."
// and "state payload tip hatası: {detail}".
class ProjectStateError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The record. Its JSON form (to_dict) is one object with these keys in this order; every record
// starts with its own fresh defaults.
struct ProjectState {
  std::string schema_version{STATE_SCHEMA_VERSION};
  std::int64_t created_at = 0;  // Unix seconds
  std::string app_version;
  nlohmann::ordered_json dxf = {{"path", ""}, {"sha256", ""}, {"units", ""}};
  nlohmann::ordered_json view = nlohmann::ordered_json::object();  // "pan_x", "pan_y", "zoom"
  nlohmann::ordered_json selection_groups = nlohmann::ordered_json::array();
  nlohmann::ordered_json region_defs = nlohmann::ordered_json::array();
  nlohmann::ordered_json magnetic_picks = nlohmann::ordered_json::array();
  nlohmann::ordered_json box_picks = nlohmann::ordered_json::array();
  nlohmann::ordered_json cable_picks = nlohmann::ordered_json::array();
  nlohmann::ordered_json calculated_results = nullptr;  // record or null
  nlohmann::ordered_json stock_summary = nullptr;       // record or null
  nlohmann::ordered_json ui = nlohmann::ordered_json::object();
  std::string notes;

  // The drawing's path as text; "" when "dxf" is not a record or its "path" is missing or unset.
  std::string dxf_path() const;
  // The same for "sha256".
  std::string dxf_hash() const;
  // True when "calculated_results" is a record with a set, non-empty "regions".
  bool has_calculated_results() const;
  // True when the record names no drawing ("dxf" "path" missing or empty).
  bool is_lite() const;
  // The record as one JSON object in field order (values copied, not normalised again).
  nlohmann::ordered_json to_dict() const;
};

// ---------------------------------------------------------------------------------------------
// normalize_value: any value the window may hand over, turned into a JSON-compatible one.

// A JSON tree made JSON-compatible: binary values become their UTF-8 text (null when they are not
// UTF-8), every other value stays, containers are walked. Non-finite numbers pass unchanged.
nlohmann::ordered_json normalize_value(const nlohmann::ordered_json& value);

namespace detail {

template <class T>
concept text_like = std::convertible_to<const T&, std::string_view>;

template <class T>
concept map_like = requires { typename T::key_type; typename T::mapped_type; } && std::ranges::range<T>;

template <class T>
concept byte_range = std::ranges::contiguous_range<T> &&
                     std::same_as<std::remove_cv_t<std::ranges::range_value_t<T>>, std::byte>;

template <class T>
concept tuple_like = requires { std::tuple_size<T>::value; } && !std::ranges::range<T>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

nlohmann::ordered_json bytes_value(const std::byte* data, std::size_t size);

// The text form of a mapping key.
template <class K>
std::string key_text(const K& key) {
  if constexpr (std::same_as<K, bool>) {
    return key ? "True" : "False";
  } else if constexpr (std::integral<K>) {
    if constexpr (std::is_signed_v<K>) return platform::format_int(static_cast<std::int64_t>(key));
    else return platform::format_uint(static_cast<std::uint64_t>(key));
  } else if constexpr (std::floating_point<K>) {
    return platform::format_shortest(static_cast<double>(key));
  } else if constexpr (std::same_as<K, std::filesystem::path>) {
    return key.string();
  } else {
    static_assert(text_like<K>, "mapping keys must be texts, numbers or paths");
    return std::string(std::string_view(key));
  }
}

}  // namespace detail

// The same for plain C++ values: texts, numbers, booleans, nullptr and empty optionals unchanged
// (as JSON); a path becomes its text; bytes (a range of std::byte) their UTF-8 text or null;
// a mapping a record with the text forms of its keys (a later key with the same text wins); a
// fixed-length tuple, a set, a list or a nested numeric array a list of normalised elements.
template <class T>
nlohmann::ordered_json normalize_value(const T& value) {
  using nlohmann::ordered_json;
  if constexpr (std::same_as<T, ordered_json>) {
    return normalize_value(static_cast<const ordered_json&>(value));
  } else if constexpr (std::same_as<T, std::nullptr_t> || std::same_as<T, std::nullopt_t>) {
    return nullptr;
  } else if constexpr (detail::is_optional<T>::value) {
    if (!value) return nullptr;
    return normalize_value(*value);
  } else if constexpr (std::same_as<T, bool>) {
    return value;
  } else if constexpr (std::integral<T>) {
    if constexpr (std::is_signed_v<T>) return static_cast<std::int64_t>(value);
    else return static_cast<std::uint64_t>(value);
  } else if constexpr (std::floating_point<T>) {
    return static_cast<double>(value);
  } else if constexpr (detail::text_like<T>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::same_as<T, std::filesystem::path>) {
    return value.string();
  } else if constexpr (detail::byte_range<T>) {
    return detail::bytes_value(std::ranges::data(value), std::ranges::size(value));
  } else if constexpr (detail::map_like<T>) {
    ordered_json out = ordered_json::object();
    for (const auto& [k, v] : value) out[detail::key_text(k)] = normalize_value(v);
    return out;
  } else if constexpr (std::ranges::range<T>) {
    ordered_json out = ordered_json::array();
    for (const auto& e : value) out.push_back(normalize_value(e));
    return out;
  } else if constexpr (detail::tuple_like<T>) {
    ordered_json out = ordered_json::array();
    std::apply([&](const auto&... e) { (out.push_back(normalize_value(e)), ...); }, value);
    return out;
  } else {
    static_assert(!sizeof(T*), "no JSON form for this type");
  }
}

// ---------------------------------------------------------------------------------------------

// What the window collects for a save. Every field is optional; an absent (or null) record or
// list stands for "nothing". Records must be JSON objects and the lists arrays of objects.
struct StateInputs {
  std::optional<std::filesystem::path> dxf_path{};
  std::string dxf_hash{};
  std::string dxf_units{};
  std::optional<nlohmann::ordered_json> view{};
  std::optional<nlohmann::ordered_json> selection_groups{};
  std::optional<nlohmann::ordered_json> region_defs{};
  std::optional<nlohmann::ordered_json> magnetic_picks{};
  std::optional<nlohmann::ordered_json> box_picks{};
  std::optional<nlohmann::ordered_json> cable_picks{};
  std::optional<nlohmann::ordered_json> calculated_results{};
  std::optional<nlohmann::ordered_json> stock_summary{};
  std::optional<nlohmann::ordered_json> ui{};
  std::string notes{};
  std::string app_version{};
};

// A record stamped with the current Unix time: "view" and "ui" normalised copies ({} for
// nothing), the five lists normalised element copies ([] for nothing), the results and the stock
// summary normalised copies when non-empty, else null. Throws std::invalid_argument when a record
// argument or a list element is not a JSON object, or a list argument is not an array.
ProjectState build_state(const StateInputs& in = {});

// The default record with every key of `payload` laid over it (keys it does not know stay, after
// the known ones); "dxf" completed with "" for a missing "path", "sha256" or "units" (or the default
// record when it is not one); "view" and "ui" {} when not records; the five lists [] when not
// lists. Throws ProjectStateError when `payload` is not an object.
nlohmann::ordered_json apply_defaults(const nlohmann::ordered_json& payload);

// The record a parsed "state.json" object stands for, after apply_defaults: "schema_version"
// "1.0" when unset; "created_at" read as a whole number (a float truncated, a text of an integer
// read, 0 when unset); "app_version" and "notes" as text ("" when unset); results and stock
// summary copied when records, else null; unknown keys dropped. Throws ProjectStateError, and
// never returns a partial record.
ProjectState state_from_dict(const nlohmann::ordered_json& payload);

}  // namespace velkora::reports
