/*
 * Walks, repairs, measures and builds UTF-8 text. Checking, repairing, counting and cutting by
 * code point all step through the text with next_unit, so they agree on where each sequence ends
 * and what counts as one invalid piece. The byte-limited cut looks only at continuation bytes
 * instead. Case folding repairs its input first and then hands it to ICU.
 */
#include "platform/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace velkora::platform {

namespace {

// One step through UTF-8: either a well-formed sequence or a maximal invalid subpart (the
// longest prefix of a would-be sequence, at least one byte), so that a single bad byte never
// swallows the valid text after it.
struct Unit {
  std::size_t length;
  bool valid;
};

// Needs i < s.size(). The length is at least 1 even for bad input, which is what keeps the
// callers' loops moving. For the bytes E2 82 41 it returns {2, false}, so the 41 is read next as a
// valid "A".
Unit next_unit(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, true};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes that can start nothing: stray continuation bytes, C0, C1 and F5 to FF.
    return {1, false};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    // The text ends inside a sequence; the k bytes present form one invalid unit.
    if (i + k >= s.size()) return {k, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return {k, false};
  }
  return {k, true};
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  // Only a first guess: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Unit u = next_unit(s, i);
    if (u.valid) out.append(s.substr(i, u.length));
    else out += "\xEF\xBF\xBD";
    i += u.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) { return first_invalid_utf8(s) == std::string_view::npos; }

std::size_t first_invalid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Unit u = next_unit(s, i);
    if (!u.valid) return i;
    i += u.length;
  }
  return std::string_view::npos;
}

void append_utf8(std::string& out, char32_t cp) {
  // Must come first, so that the branches below encode only values that have a UTF-8 form.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20BA splits into 2, 02 and 3A, giving E2 82 BA.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t count_code_points(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += next_unit(s, i).length;
  return n;
}

std::string cut_code_points(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // Stops at the end of the text when it has fewer than n units.
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += next_unit(s, i).length;
  return std::string(s.substr(0, i));
}

std::size_t utf8_cut_bytes(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s.size();
  // s[n] is the first byte left out, and it exists because the text is longer than max_bytes. If
  // it is a continuation byte, the cut would split a sequence: "é" (C3 A9) with a limit of 1 steps
  // back to 0.
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string casefold(std::string_view s) {
  const std::string clean = sanitize_utf8(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(clean.data(),
                                                                       static_cast<int32_t>(clean.size())));
  // U_FOLD_CASE_DEFAULT: the language-neutral mapping, so "I" folds to "i" everywhere.
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace velkora::platform
