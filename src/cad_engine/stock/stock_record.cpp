/*
 * Reads loosely typed JSON values as text, number or truth value, and holds the text rules built
 * on UTF-8. The field functions look up a key and hand its value to the matching value function,
 * so how each JSON type converts is decided in one place. Absent and unreadable are kept apart for
 * numbers: an absent field is 0, while an unreadable one is nullopt and left to the caller.
 * Trimming decodes the bytes itself; case mapping goes through ICU, except that plain ASCII is
 * lower-cased directly.
 */
#include "cad_engine/stock/stock_record.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>

#include "platform/json_text.h"
#include "platform/text_forms.h"

namespace velkora::stock {

namespace {

bool is_unicode_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x1C && c <= 0x20) return true;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the well-formed UTF-8 sequence at s[i..]; returns its length, 0 when malformed.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  // The lead byte fixes the length, and a continuation byte in that place gives 0. For "İ" (C4
  // B0), C4 starts with the bits 110, so n is 2; its low bits give 4, and (4 << 6) | 0x30 is
  // U+0130.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  out = c;
  return n;
}

}  // namespace

std::string trim_text(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t c = 0;
    const std::size_t n = decode_at(s, begin, c);
    // A malformed byte ends the trimming and stays in the text, as any other visible character
    // does.
    if (n == 0 || !is_unicode_space(c)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the lead byte of the last sequence (at most three continuation bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    char32_t c = 0;
    const std::size_t n = decode_at(s, start, c);
    // The decoded sequence must reach exactly to end, otherwise the tail is malformed and is kept.
    // For "5" followed by NBSP (C2 A0), start steps back from A0 to C2, two bytes decode to
    // U+00A0, and end moves back by 2.
    if (n != end - start || !is_unicode_space(c)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string lower_text(std::string_view s) {
  // Plain ASCII text (most codes and barcodes) needs no trip through ICU.
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale makes the result independent of the system language; under a Turkish locale
  // "I" would become "ı" and keys such as "in" would no longer match.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string upper_text(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string value_text(const Record& v) {
  switch (v.type()) {
    case Record::value_t::string:
      return v.get_ref<const std::string&>();
    case Record::value_t::null:
    case Record::value_t::discarded:
      return {};
    case Record::value_t::boolean:
      return v.get<bool>() ? "True" : "False";
    case Record::value_t::number_integer:
      return platform::format_int(v.get<std::int64_t>());
    case Record::value_t::number_unsigned:
      return platform::format_uint(v.get<std::uint64_t>());
    case Record::value_t::number_float:
      return platform::format_shortest(v.get<double>());
    default:
      // Arrays, objects and binary values end up here; the indent of -1 asks for the compact form.
      return platform::json_dump(v, -1);
  }
}

std::string field_text(const Record& rec, const char* key) {
  if (!rec.is_object()) return {};
  const auto it = rec.find(key);
  return it == rec.end() ? std::string() : value_text(*it);
}

// nullopt means a value is there but is no number; null and the empty text count as 0. Callers
// rely on this difference to reject a whole card or movement.
std::optional<double> value_number(const Record& v) {
  switch (v.type()) {
    case Record::value_t::null:
      return 0.0;
    case Record::value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    case Record::value_t::number_integer:
    case Record::value_t::number_unsigned:
    case Record::value_t::number_float:
      return v.get<double>();
    case Record::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      if (s.empty()) return 0.0;
      return platform::parse_double(s);
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> field_number(const Record& rec, const char* key) {
  // A record that is no object is treated like one that lacks the key: 0, not nullopt.
  if (!rec.is_object()) return 0.0;
  const auto it = rec.find(key);
  return it == rec.end() ? std::optional<double>(0.0) : value_number(*it);
}

bool value_truthy(const Record& v) {
  switch (v.type()) {
    case Record::value_t::null:
    case Record::value_t::discarded:
      return false;
    case Record::value_t::boolean:
      return v.get<bool>();
    case Record::value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case Record::value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case Record::value_t::number_float:
      return v.get<double>() != 0.0;  // NaN compares unequal, so it counts as set
    case Record::value_t::string:
      // Only the length counts, so the texts "0" and "false" are truthy.
      return !v.get_ref<const std::string&>().empty();
    case Record::value_t::binary:
      return !v.get_binary().empty();
    case Record::value_t::array:
    case Record::value_t::object:
      return !v.empty();
  }
  return false;
}

}  // namespace velkora::stock
