#pragma once
// Byte-level helpers for texts whose meaningful characters are ASCII (DXF names and keywords):
// trimming C whitespace and ASCII-only case changes. Other bytes pass through unchanged, so UTF-8
// text is never damaged; case-blind keys for user-visible names use platform/unicode.h instead.
#include <string>
#include <string_view>

namespace velkora::platform {

// True for the six C whitespace characters (space, \t, \n, \v, \f, \r).
constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `s` without leading and trailing C whitespace.
inline std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// A copy with A-Z turned to a-z.
inline std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A copy with a-z turned to A-Z.
inline std::string to_upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace velkora::platform
