#pragma once
// The export contract of the takeoff payload: the contract as a JSON Schema document (draft
// 2020-12) published for other programs, its version, and a hand-written check of the part of it
// that the report code relies on, which reports every problem as a Turkish message.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::reports {

// The contract's "major.minor" version.
inline constexpr std::string_view EXPORT_SCHEMA_VERSION = "3.0";

// The contract as a JSON Schema document; root keys "$schema", "$id", "title", "description",
// "type", "required", "properties", "$defs" in this order. No code of the program reads it.
extern const nlohmann::ordered_json& EXPORT_SCHEMA;

// True for a text of exactly seven characters: "#" and six of 0-9, A-F, a-f.
bool _is_valid_hex_color(const nlohmann::ordered_json& s);

// Every problem of `payload` against the contract's critical part, in a fixed order (required
// top-level keys, their types, each group's common fields, kind, colour, kind-required fields and
// optional types, then the calculated part and the stock keys). Empty: the payload passes. Takes
// any value, changes nothing and never throws.
std::vector<std::string> validate_export(const nlohmann::ordered_json& payload);

}  // namespace velkora::reports
