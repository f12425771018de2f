/*
 * Reads numbers, texts and members out of loosely typed JSON. need_number and whole_or_none build
 * on read_number, and truncated guards the conversions from real to 64-bit integer. The need_
 * functions throw on a bad value, while the other readers return an empty result. read_integer
 * takes JSON integers directly, because a double cannot hold every whole number above 2^53.
 */
#include "cad_engine/reports/payload_values.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "cad_engine/reports/json_value_forms.h"
#include "platform/text_forms.h"

namespace velkora::reports {

using Json = nlohmann::ordered_json;

namespace {

// Reals of at least this magnitude cannot be a 64-bit integer.
constexpr double kInt64Bound = 9223372036854775808.0;

// The range is checked before the cast, which is undefined for a real that does not fit. The
// bounds differ because 2^63 is one too large, while -2^63 still fits.
std::optional<std::int64_t> truncated(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  if (t >= kInt64Bound || t < -kInt64Bound) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

}  // namespace

std::optional<std::int64_t> read_integer(const Json& v) {
  // Must come first: is_number_integer is also true for unsigned values, and a large one would
  // turn negative there.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    return truncated(d);
  }
  if (v.is_string()) return platform::parse_int(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> read_number(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return platform::parse_double(v.get_ref<const std::string&>());
  return std::nullopt;
}

double need_number(const Json& v, std::string_view what) {
  const auto d = read_number(v);
  if (!d || !std::isfinite(*d))
    throw std::invalid_argument("'" + std::string(what) + "' sayı değil: " + literal_form(v));
  return *d;
}

// 3.7 gives 3 and -3.7 gives -3. The second throw catches finite numbers beyond 64 bits, such as
// 1e19.
std::int64_t need_whole(const Json& v, std::string_view what) {
  const auto w = truncated(need_number(v, what));
  if (!w) throw std::invalid_argument("'" + std::string(what) + "' sayı değil: " + literal_form(v));
  return *w;
}

std::optional<std::int64_t> whole_or_none(const Json& v) {
  const auto d = read_number(v);
  return d ? truncated(*d) : std::nullopt;
}

std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : text_form(v); }

// The pointer refers into `obj`, so it must not outlive it or be kept across added or removed
// keys.
const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool has_value(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  return m && !m->is_null();
}

}  // namespace velkora::reports
