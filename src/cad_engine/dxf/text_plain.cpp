/*
 * Reduces DXF text markup to plain text and splits it into lines. mtext_lines calls mtext_plain,
 * which resolves the backslash codes and then passes its result through text_plain for the %%
 * codes; TEXT needs only the latter. Formatting is dropped, while codes that stand for a character
 * are replaced by it in UTF-8. utf8_to_u32 then gives the layout code one element per character to
 * measure.
 */
#include "cad_engine/dxf/text_plain.h"

#include <cctype>

#include "platform/unicode.h"

namespace velkora::dxf {

using platform::append_utf8;

std::u32string utf8_to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length, and 0 marks a byte that cannot start a
    // character. For C2 B0 the length is 2 and the bits join as (2 << 6) | 0x30 = 0xB0, the degree
    // sign.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so decoding picks up again at the next valid lead byte; stray
      // bytes in between give a replacement character each.
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string text_plain(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // A "%%" with nothing after it is not a code and is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 2])));
      switch (c) {
        case 'c': out += "\xC3\x98"; i += 3; continue;   // Ø, the diameter sign
        case 'd': out += "\xC2\xB0"; i += 3; continue;   // °
        case 'p': out += "\xC2\xB1"; i += 3; continue;   // ±
        case '%': out += '%'; i += 3; continue;
        case 'u': case 'o': i += 3; continue;             // underline / overline toggles
        default: break;
      }
      if (std::isdigit(static_cast<unsigned char>(s[i + 2]))) {
        std::size_t j = i + 2;
        unsigned code = 0;
        // At most three digits belong to the code: "%%065" gives "A", and "%%1234" gives character
        // 123 followed by "4". Code 0 is swallowed without output.
        while (j < s.size() && j < i + 5 && std::isdigit(static_cast<unsigned char>(s[j])))
          code = code * 10 + static_cast<unsigned>(s[j++] - '0');
        if (code > 0) append_utf8(out, static_cast<char32_t>(code));
        i = j;
        continue;
      }
    }
    // For an unknown code only the first percent sign is copied here, and the following characters
    // are then read as ordinary text.
    out.push_back(s[i++]);
  }
  return out;
}

namespace {

// Skips a formatting code's argument up to and including its ';'.
std::size_t skip_to_semicolon(std::string_view s, std::size_t i) {
  std::size_t j = s.find(';', i);
  // Without a closing ';' the rest of the text counts as the argument and is dropped.
  return j == std::string_view::npos ? s.size() : j + 1;
}

}  // namespace

std::string mtext_plain(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    // Braces only limit the reach of formatting, which plain text does not have; escaped ones are
    // handled in the switch below.
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c == '\n') {
      out.push_back('\n');
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    char code = s[i + 1];
    switch (code) {
      // Case matters in this switch: \P breaks the line, while \p takes an argument up to ';'.
      case 'P': out.push_back('\n'); i += 2; break;
      case 'N': out.push_back('\n'); i += 2; break;  // column break
      case '~': out.push_back(' '); i += 2; break;
      case '\\': case '{': case '}': out.push_back(code); i += 2; break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': i += 2; break;
      case 'X': i += 2; break;
      // \U+00B0 gives the degree sign, and exactly four hex digits are read, so a fifth is
      // ordinary text. With fewer than four, just the backslash is copied and the scan goes on at
      // the "U", which keeps the sequence visible.
      case 'U':
        if (i + 6 < s.size() + 1 && s[i + 2] == '+') {
          unsigned cp = 0;
          std::size_t j = i + 3, n = 0;
          while (j < s.size() && n < 4 && std::isxdigit(static_cast<unsigned char>(s[j]))) {
            cp = cp * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(s[j])) ? s[j] - '0' : (std::tolower(s[j]) - 'a' + 10));
            ++j;
            ++n;
          }
          if (n == 4) {
            append_utf8(out, cp);
            i = j;
            break;
          }
        }
        out.push_back('\\');
        ++i;
        break;
      case 'S': {
        // Stacked fraction \Sa^b; (also a/b and a#b): shown as "a/b".
        std::size_t end = s.find(';', i + 2);
        if (end == std::string_view::npos) end = s.size();
        std::string_view body = s.substr(i + 2, end - (i + 2));
        // "\S1^ 2;" splits into "1" and " 2", loses the blank and becomes "1/2". A body without a
        // separator is copied whole.
        std::size_t sep = body.find_first_of("^/#");
        std::string top(body.substr(0, sep)), bottom;
        if (sep != std::string_view::npos) bottom = std::string(body.substr(sep + 1));
        while (!bottom.empty() && bottom.front() == ' ') bottom.erase(bottom.begin());
        out += top;
        if (sep != std::string_view::npos) out += "/" + bottom;
        i = end < s.size() ? end + 1 : end;
        break;
      }
      case 'f': case 'F': case 'H': case 'h': case 'C': case 'c': case 'A': case 'a': case 'W':
      case 'w': case 'Q': case 'q': case 'T': case 't': case 'p':
        // "\H2.5x;Text" leaves "Text".
        i = skip_to_semicolon(s, i + 2);
        break;
      default:
        // An unknown escape keeps its character.
        out.push_back(code);
        i += 2;
        break;
    }
  }
  return text_plain(out);
}

// The result has one entry more than there are line breaks, so empty text gives one empty line and
// "A\P\PB" gives "A", "" and "B". layout_mtext needs the blank entries to keep later lines at
// their pitch.
std::vector<std::string> mtext_lines(std::string_view raw) {
  std::string plain = mtext_plain(raw);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = plain.find('\n', start);
    lines.push_back(plain.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace velkora::dxf
