#pragma once
// UTF-8 text helpers: case folding for case-blind keys, counting and cutting by code point, repair.
#include <cstddef>
#include <string>
#include <string_view>

namespace velkora::platform {

// Full Unicode case folding (not Turkish-specific): "İ" -> "i̇", "I" -> "i", "ß" -> "ss".
// Invalid bytes are first replaced by U+FFFD.
std::string casefold(std::string_view utf8);
// Number of code points; each invalid subsequence counts as one (as sanitize_utf8 replaces it).
std::size_t count_code_points(std::string_view utf8);
// The first `n` code points, counted as count_code_points does; a sequence is never cut in the
// middle and the bytes are copied unchanged.
std::string cut_code_points(std::string_view utf8, std::size_t n);
// How many of the first `max_bytes` bytes to keep so that no sequence is cut in the middle: the
// whole size when the text is not longer, else `max_bytes` stepped back to a lead byte.
std::size_t utf8_cut_bytes(std::string_view utf8, std::size_t max_bytes);
// The text with each maximal invalid subsequence replaced by U+FFFD (the W3C/Unicode practice:
// overlong forms, surrogates, values above U+10FFFF and stray continuation bytes are invalid).
std::string sanitize_utf8(std::string_view utf8);
// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view utf8);
// Appends the UTF-8 form of one code point; surrogates and values above U+10FFFF as U+FFFD.
void append_utf8(std::string& out, char32_t cp);
// Byte offset of the first ill-formed sequence, or std::string_view::npos when there is none.
std::size_t first_invalid_utf8(std::string_view utf8);

}  // namespace velkora::platform
