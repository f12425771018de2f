#pragma once
// JSON values read as whole numbers, as the takeoff's stored forms (region store, cache texts)
// are read back: the one reading that every reader of such a value shares.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace velkora::takeoff {

// Integers as they are, fractions cut toward zero (2.9 -> 2), true/false as 1/0 and, unless
// `texts` is off, a text of digits as its number ("7"); none for anything else (other texts,
// null, lists, non-finite numbers or numbers outside the 64-bit range).
std::optional<std::int64_t> whole_number_of(const nlohmann::ordered_json& v, bool texts = true);

}  // namespace velkora::takeoff
