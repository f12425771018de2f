/*
 * Sorts group codes into value types and turns the text of a tag into numbers. Tag::to_double
 * tries a bare parse in the header and comes here when that fails or the value is binary, while
 * to_int does all its work here. After trimming, the text must be a number from end to end, so
 * "12abc" gives nullopt from both. Trimming only narrows the view and copies nothing.
 */
#include "cad_engine/dxf/tags.h"

#include <charconv>
#include <cmath>
#include <fast_float/fast_float.h>

namespace velkora::dxf {

// The tests run in ascending order and rely on the earlier returns: 105 has to be picked out
// before the c < 110 line would take it. Code 5 and negative codes meet the first test and come
// out as String.
TagType tag_type(int c) {
  if (c < 10) return TagType::String;
  if (c < 60) return TagType::Double;
  if (c < 80) return TagType::Int16;
  if (c < 90) return TagType::String;  // unused range
  if (c < 100) return TagType::Int32;
  if (c == 105) return TagType::Handle;
  if (c < 110) return TagType::String;
  if (c < 150) return TagType::Double;
  if (c < 160) return TagType::Double;
  if (c < 170) return TagType::Int64;
  if (c < 180) return TagType::Int16;
  if (c < 210) return TagType::String;
  if (c < 240) return TagType::Double;
  if (c < 270) return TagType::String;
  if (c < 290) return TagType::Int16;
  if (c < 300) return TagType::Bool;
  if (c < 310) return TagType::String;
  if (c < 320) return TagType::Binary;
  if (c < 370) return TagType::Handle;
  if (c < 390) return TagType::Int16;
  if (c < 400) return TagType::Handle;
  if (c < 410) return TagType::Int16;
  if (c < 420) return TagType::String;
  if (c < 430) return TagType::Int32;
  if (c < 440) return TagType::String;
  if (c < 460) return TagType::Int32;
  if (c < 470) return TagType::Double;
  if (c < 480) return TagType::String;
  if (c < 482) return TagType::Handle;
  if (c == 999) return TagType::String;
  if (c < 1000) return TagType::String;
  if (c == 1004) return TagType::Binary;
  if (c < 1010) return TagType::String;
  if (c < 1060) return TagType::Double;
  if (c < 1071) return TagType::Int16;
  if (c == 1071) return TagType::Int32;
  return TagType::String;
}

std::string_view trim_view(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::optional<double> Tag::to_double_slow() const {
  if (binary_number) return number;
  std::string_view t = trim_view(value);
  // from_chars takes no leading plus sign, so it has to go before the parse.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0.0;
  auto r = fast_float::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> Tag::to_int() const {
  if (binary_number) return integer;
  std::string_view t = trim_view(value);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return v;
  // A text such as "3.7" stops the integer parse at the point, is read again as a double and gives
  // 3. The 9.0e18 bound lies below 2^63 (about 9.22e18), which keeps the cast within range.
  double d = 0.0;
  auto rd = fast_float::from_chars(t.data(), t.data() + t.size(), d);
  if (rd.ec != std::errc() || rd.ptr != t.data() + t.size() || !std::isfinite(d) ||
      std::fabs(d) > 9.0e18) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(d);
}

}  // namespace velkora::dxf
