#pragma once
// Reading fields of the stock records (cards, movements), which are plain JSON objects whose
// values may come from older versions or from imports in any JSON shape, and the text rules the
// stock code shares (trimming Unicode white space, lower-casing).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::stock {

using Record = nlohmann::ordered_json;

// `s` without leading and trailing Unicode white space (ASCII white space, U+001C..U+001F, NEL,
// NBSP, the Unicode space separators, line and paragraph separators).
std::string trim_text(std::string_view s);

// Default (not Turkish) Unicode lower-casing: "I" -> "i", "İ" -> "i" + U+0307.
std::string lower_text(std::string_view s);

// Default Unicode upper-casing ("ı" -> "I", "ß" -> "SS").
std::string upper_text(std::string_view s);

// A scalar JSON value as text: strings as they are, null as "", integers in decimal, floats in
// their shortest form ("5.0"), booleans "True" / "False"; arrays and objects as compact JSON.
std::string value_text(const Record& v);

// The field `key` of a record as text; "" when the record is no object or lacks the key.
std::string field_text(const Record& rec, const char* key);

// A value as a number: missing, null, "", false and 0 give 0; true gives 1; numbers as they are;
// texts that read as a decimal number give that number. Anything else (other texts, arrays,
// objects) gives nullopt: the value is not a number.
std::optional<double> value_number(const Record& v);

// The field `key` of a record as a number (missing gives 0); nullopt as for value_number.
std::optional<double> field_number(const Record& rec, const char* key);

// JSON truthiness: false for null, false, 0, 0.0, "", [], {} and empty binary; true otherwise
// (NaN included).
bool value_truthy(const Record& v);

}  // namespace velkora::stock
