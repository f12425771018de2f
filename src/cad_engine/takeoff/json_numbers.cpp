/*
 * Reads a JSON value as a signed 64-bit number by testing its type case by case, leaving texts to
 * the platform's integer parser.
 */
#include "cad_engine/takeoff/json_numbers.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/text_forms.h"

namespace velkora::takeoff {

std::optional<std::int64_t> whole_number_of(const nlohmann::ordered_json& v, bool texts) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double t = std::trunc(v.get<double>());
    // Checked before the conversion: a value outside the 64-bit range has no whole number here.
    if (!std::isfinite(t) || t < -0x1p63 || t >= 0x1p63) return std::nullopt;
    // The limits differ at the two ends because -2^63 fits in a signed 64-bit integer and 2^63
    // does not; converting a value outside them would be undefined behaviour.
    return static_cast<std::int64_t>(t);
  }
  if (texts && v.is_string()) return platform::parse_int(v.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace velkora::takeoff
