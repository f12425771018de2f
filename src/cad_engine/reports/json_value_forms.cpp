/*
 * Prints a JSON value as text, with text_form and literal_form calling each other. A string given
 * to text_form comes out bare, while strings inside a list or record pass through literal_form and
 * gain quotes: "a" gives a, but ["a"] gives ['a']. Nested containers recurse through the same
 * pair, and record keys are quoted directly.
 */
#include "cad_engine/reports/json_value_forms.h"

#include "platform/text_forms.h"

namespace velkora::reports {

using nlohmann::ordered_json;

namespace {

// The mask keeps the index within the sixteen digits, so callers may pass a value with higher bits
// set.
char hex_digit(unsigned v) { return "0123456789abcdef"[v & 0xF]; }

// Exactly two digits, high half first: 0x85 gives \x85. Codes must fit in one byte, since higher
// bits are dropped.
void append_hex_escape(std::string& out, unsigned code) {
  out += "\\x";
  out += hex_digit(code >> 4);
  out += hex_digit(code);
}

// Unlike quoted_literal, the quote is fixed and newline or tab get no short form: byte 0x0A
// becomes \x0a. Bytes from 0x80 up are escaped too, since they are not read as UTF-8.
std::string binary_literal(const ordered_json::binary_t& b) {
  std::string out = "b'";
  for (std::uint8_t c : b) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      append_hex_escape(out, c);
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::string quoted_literal(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a signed char would make UTF-8 bytes negative, and the test below 0x20
    // would then escape them as controls.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      append_hex_escape(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F are control characters too; shown by their code, not as raw bytes.
      append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
      // Both bytes are consumed: C2 85 becomes \x85. C2 A0 lies outside the range and is copied
      // raw.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

std::string text_form(const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::string:
      return v.get<std::string>();
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
      return "None";
    case ordered_json::value_t::boolean:
      return v.get<bool>() ? "True" : "False";
    case ordered_json::value_t::number_integer:
      return platform::format_int(v.get<std::int64_t>());
    // Kept apart from the signed case because values above the signed 64-bit maximum would come
    // out wrong there.
    case ordered_json::value_t::number_unsigned:
      return platform::format_uint(v.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
      return platform::format_shortest(v.get<double>());
    case ordered_json::value_t::binary:
      return binary_literal(v.get_binary());
    case ordered_json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        out += literal_form(e);
      }
      return out + "]";
    }
    case ordered_json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += quoted_literal(it.key());
        out += ": ";
        out += literal_form(it.value());
      }
      return out + "}";
    }
  }
  // Each enumerator returns above, so this only serves a type value outside the enumeration.
  return "None";
}

std::string literal_form(const ordered_json& v) {
  if (v.is_string()) return quoted_literal(v.get_ref<const std::string&>());
  return text_form(v);
}

}  // namespace velkora::reports
