#pragma once
// How the takeoff report code reads the loosely typed values of an export payload: a payload may
// come back from a project saved by another version, so a count may be a real or a numeric text.
// One set of rules for the payload builder, the report writers and the report dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkora::reports {

// A whole number: a JSON integer (within 64 bits), a real without fraction, or a text holding a
// base-10 integer. Never true or false, null, a real with a fraction or another text.
std::optional<std::int64_t> read_integer(const nlohmann::ordered_json& v);

// A number: a JSON number (NaN and infinities included) or a text holding a decimal number.
// Never true or false, null, a list or a mapping.
std::optional<double> read_number(const nlohmann::ordered_json& v);

// A finite number, or an exception naming the field: std::invalid_argument with the text
// "'{what}' sayı değil: {value}". For values a report cannot show without a number.
double need_number(const nlohmann::ordered_json& v, std::string_view what);
// The same cut towards zero to a whole number (3.7 -> 3), as the sheets show counts.
std::int64_t need_whole(const nlohmann::ordered_json& v, std::string_view what);

// A finite number cut towards zero, or none when the value is not a finite number.
std::optional<std::int64_t> whole_or_none(const nlohmann::ordered_json& v);

// A value as text: a text itself, anything else in its literal form ("12", "1.5", "None").
std::string text_of(const nlohmann::ordered_json& v);

// The member `key` of a mapping; null for anything else or a missing key.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& obj, std::string_view key);

// True when the mapping has `key` and its value is not null.
bool has_value(const nlohmann::ordered_json& obj, std::string_view key);

}  // namespace velkora::reports
