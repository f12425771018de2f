#pragma once
// How the project files judge and print loosely typed JSON values: which values count as "set"
// (truthiness) and the text a value stands for when a text is wanted. Saved projects come from
// older and foreign writers, so a field may hold a number where a text is expected; these rules
// decide what such a value means, the same way everywhere.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cad_engine/stock/stock_record.h"

namespace velkora::reports {

// False for null, false, 0, 0.0, "", [], {} and empty binary; true for everything else
// (NaN included). The same truthiness as the stock records'.
inline bool is_truthy(const nlohmann::ordered_json& v) { return stock::value_truthy(v); }

// The text a value stands for: a text is itself; integers in decimal digits; floats in their
// shortest round-trip form ("1.0", "1e+16", "nan", "inf"); booleans "True"/"False"; null "None";
// lists and records in their literal form ("[1, 'a']", "{'k': None}").
std::string text_form(const nlohmann::ordered_json& v);

// The literal form of a value: a text between quotes (as quoted_literal), anything else as
// text_form.
std::string literal_form(const nlohmann::ordered_json& v);

// A text as a quoted literal: between single quotes, or between double quotes when it holds a
// single quote and no double quote; backslashes, the chosen quote and control characters
// escaped ("\n", "\t", "\r", "\x07", "\x85"). "" -> "''", "it's" -> "\"it's\"".
std::string quoted_literal(std::string_view text);

}  // namespace velkora::reports
