/*
 * Turns the raw bytes of a DXF string into UTF-8 in two stages: first the character set, through
 * an ICU converter or a UTF-8 clean-up, then the backslash escapes. Strings of plain ASCII without
 * a backslash skip both. The main code page converter is opened with the decoder, those for \M+
 * escapes at their first use, and both are then kept for later strings. Decoding therefore changes
 * converter state even through the const methods, so one decoder must not be used by two threads
 * at once.
 */
#include "cad_engine/dxf/encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/unicode.h"

namespace velkora::dxf {

namespace {

using platform::append_utf8;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at s[i..i+4); -1 when they are not.
long hex4(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int d = hex_digit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Bytes of a code page to UTF-8 through an ICU converter; unmappable bytes become U+FFFD.
void convert(UConverter* cnv, std::string_view raw, std::string& out) {
  // Without a converter the whole run becomes a single U+FFFD, however many bytes it has; a failed
  // conversion below ends the same way.
  if (!cnv) {
    out += "\xEF\xBF\xBD";
    return;
  }
  ucnv_reset(cnv);
  // Room for two UTF-16 units per byte plus four spare, so 3 bytes get 10 units. Too small a
  // buffer would make ICU report an overflow, and the whole string would be lost to one U+FFFD.
  std::vector<UChar> buf(raw.size() * 2 + 4);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(cnv, buf.data(), static_cast<int32_t>(buf.size()), raw.data(),
                                  static_cast<int32_t>(raw.size()), &err);
  if (U_FAILURE(err)) {
    out += "\xEF\xBF\xBD";
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    char32_t c = buf[static_cast<std::size_t>(i)];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && buf[static_cast<std::size_t>(i) + 1] >= 0xDC00 &&
        buf[static_cast<std::size_t>(i) + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i
      // skips the low half, which would otherwise be emitted again.
      c = 0x10000 + ((c - 0xD800) << 10) + (buf[static_cast<std::size_t>(i) + 1] - 0xDC00);
      ++i;
    } else if (c == 0x1A || (c >= 0x80 && c <= 0x9F)) {
      // ICU's substitute for an unmapped byte, or the C1 control some tables map the unused
      // bytes of a Windows code page to: neither is text.
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
}

UConverter* open_converter(std::string_view icu_name) {
  if (icu_name.empty()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  // ucnv_open needs a terminated string, which a string_view does not promise, hence the temporary
  // copy.
  UConverter* c = ucnv_open(std::string(icu_name).c_str(), &err);
  if (U_FAILURE(err)) return nullptr;
  // Unmapped and illegal input is substituted (then turned into U+FFFD by convert()).
  err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  return c;
}

struct ConverterCloser {
  void operator()(UConverter* c) const {
    if (c) ucnv_close(c);
  }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// \M+nXXXX: one double-byte character of code page n given as hex.
struct MbcsConverters {
  std::array<ConverterPtr, 6> by_index;
  // Records that an open was tried, not that it worked, so a code page ICU lacks is not looked up
  // again for each escape.
  std::array<bool, 6> opened{};
  UConverter* get(int n) {
    // Slot 0 stays empty so that the digit of the escape can index the arrays directly.
    if (n < 1 || n > 5) return nullptr;
    if (!opened[static_cast<std::size_t>(n)]) {
      opened[static_cast<std::size_t>(n)] = true;
      by_index[static_cast<std::size_t>(n)].reset(open_converter(codepage_for_mbcs_index(n).icu_name));
    }
    return by_index[static_cast<std::size_t>(n)].get();
  }
};

// Makes one pass from left to right and appends to out without clearing it. Decoded characters are
// not scanned again, so a backslash produced by \U+005C cannot start another escape.
void decode_escapes_into(std::string_view s, std::string& out, MbcsConverters* mbcs) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t bs = s.find('\\', i);
    if (bs == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, bs - i));
    i = bs;
    // Must come before the escape tests: in \\U+0041 the second backslash would otherwise start an
    // escape and turn the text into \A.
    if (i + 1 < s.size() && s[i + 1] == '\\') {
      out += "\\\\";
      i += 2;
      continue;
    }
    // Seven characters make up \U+XXXX; testing the length first keeps the index reads inside s.
    if (i + 7 <= s.size() && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
      const long v = hex4(s, i + 3);
      if (v >= 0) {
        char32_t cp = static_cast<char32_t>(v);
        std::size_t used = 7;
        // Characters above U+FFFF may be written as two escapes, 14 characters in all. If the
        // second is not a low surrogate, only the first is consumed and the next round handles the
        // rest.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 14 <= s.size() && s[i + 7] == '\\' &&
            (s[i + 8] == 'U' || s[i + 8] == 'u') && s[i + 9] == '+') {
          const long lo = hex4(s, i + 10);
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
            used = 14;
          }
        }
        append_utf8(out, cp);  // a lone surrogate becomes U+FFFD
        i += used;
        continue;
      }
    }
    if (i + 8 <= s.size() && (s[i + 1] == 'M' || s[i + 1] == 'm') && s[i + 2] == '+' &&
        s[i + 3] >= '1' && s[i + 3] <= '5') {
      const long v = hex4(s, i + 4);
      if (v >= 0) {
        MbcsConverters local;
        MbcsConverters& m = mbcs ? *mbcs : local;
        const char bytes[2] = {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
        // A zero high byte means a single-byte character: \M+10041 passes only 0x41, while
        // \M+182A0 passes 0x82 0xA0.
        const std::string_view raw = (v >> 8) ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1);
        convert(m.get(s[i + 3] - '0'), raw, out);
        i += 8;
        continue;
      }
    }
    // Not a known escape: only the backslash is consumed, so codes such as \P stay in the text.
    out += '\\';
    ++i;
  }
}

}  // namespace

struct TextDecoder::Converters {
  CodePage page;
  ConverterPtr main;
  MbcsConverters mbcs;
};

// A null conv_ selects UTF-8. The special members are defaulted here because unique_ptr needs the
// complete Converters type to destroy it.
TextDecoder::TextDecoder() = default;
TextDecoder::TextDecoder(const CodePage& page) : conv_(std::make_unique<Converters>()) {
  conv_->page = page;
  conv_->main.reset(open_converter(page.icu_name));
}
TextDecoder::TextDecoder(TextDecoder&&) noexcept = default;
TextDecoder& TextDecoder::operator=(TextDecoder&&) noexcept = default;
TextDecoder::~TextDecoder() = default;

// The length and prefix tests make text order agree with version order, as in "AC1015" < "AC1021"
// < "AC1032". Other values, including an empty version, fall through to the code page.
TextDecoder TextDecoder::for_file(std::string_view dxfversion, std::string_view dwgcodepage) {
  // Version codes compare as text: "AC1021" and later store UTF-8.
  if (dxfversion.size() == 6 && dxfversion.substr(0, 2) == "AC" && dxfversion >= "AC1021") return TextDecoder();
  return TextDecoder(codepage_from_dwgcodepage(dwgcodepage));
}

std::string_view TextDecoder::name() const { return conv_ ? conv_->page.python_name : "utf-8"; }

// The result replaces the content of out. Since out is cleared first, raw must not point into it.
void TextDecoder::decode_into(std::string_view raw, std::string& out) const {
  out.clear();
  bool plain = true;
  for (unsigned char c : raw) {
    if (c >= 0x80 || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.assign(raw);
    return;
  }
  std::string text;
  if (conv_) {
    bool ascii = true;
    for (unsigned char c : raw) {
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    }
    // ASCII bytes bypass the converter, so such strings and their escapes still decode when the
    // main code page could not be opened.
    if (ascii) {
      text.assign(raw);
    } else {
      convert(conv_->main.get(), raw, text);
    }
  } else {
    text = platform::sanitize_utf8(raw);
  }
  MbcsConverters* mbcs = conv_ ? &conv_->mbcs : nullptr;
  // Backslashes are looked for only after conversion, because a double-byte character may contain
  // byte 0x5C: in Shift-JIS, 0x95 0x5C is one character.
  if (text.find('\\') == std::string::npos) {
    out = std::move(text);
    return;
  }
  MbcsConverters local;
  decode_escapes_into(text, out, mbcs ? mbcs : &local);
}

std::string TextDecoder::decode(std::string_view raw) const {
  std::string out;
  decode_into(raw, out);
  return out;
}

std::string decode_unicode_escapes(std::string_view utf8) {
  std::string out;
  MbcsConverters m;
  decode_escapes_into(utf8, out, &m);
  return out;
}

}  // namespace velkora::dxf
