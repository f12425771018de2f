#pragma once
// Group-code/value pairs as the tag readers give them: the value is a view into the file data,
// never a string of its own, so reading a large file makes no heap allocation per tag.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include <fast_float/fast_float.h>

namespace velkora::dxf {

// What a group code holds, by the ranges of the DXF reference.
enum class TagType : std::uint8_t { String, Double, Int16, Int32, Int64, Bool, Binary, Handle };

TagType tag_type(int code);
inline bool is_point_code(int code) {
  return (code >= 10 && code < 40) || (code >= 110 && code < 140) || (code >= 210 && code < 240) ||
         (code >= 1010 && code < 1060);
}

struct Tag {
  int code = 0;
  std::string_view value;  // the value text (ASCII files) or the string value (binary files)
  std::size_t line = 0;    // line of the group code (ASCII) or byte offset (binary)
  // Binary files store numbers as numbers; `value` is then empty.
  bool binary_number = false;
  double number = 0.0;
  std::int64_t integer = 0;

  // The value as a number; empty when the text is not one. Integers accept a decimal text with
  // a fraction (cut towards zero), as some writers store them.
  std::optional<double> to_double() const {
    // Most values are bare numbers: parse in place, and trim or look further only when that fails.
    if (!binary_number && !value.empty()) {
      double v = 0.0;
      auto r = fast_float::from_chars(value.data(), value.data() + value.size(), v);
      if (r.ec == std::errc() && r.ptr == value.data() + value.size()) return v;
    }
    return to_double_slow();
  }
  std::optional<std::int64_t> to_int() const;
  bool is(int c, std::string_view v) const { return code == c && value == v; }

 private:
  std::optional<double> to_double_slow() const;
};

// Text without leading and trailing blanks, tabs and line-end characters.
std::string_view trim_view(std::string_view s);

}  // namespace velkora::dxf
