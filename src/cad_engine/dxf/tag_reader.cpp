#include "cad_engine/dxf/tag_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace velkora::dxf {

namespace {

// Group codes a file may hold; anything outside is damage, not data.
bool plausible_code(long v) { return v >= -5 && v <= 1071; }

std::string shown(std::string_view s) {
  // Keep messages short and printable whatever the damaged line holds.
  std::string out;
  for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  return out;
}

}  // namespace

TagReader::TagReader(std::string_view data, AuditLog& log) : data_(data), log_(log) {
  if (data_.size() >= kBinarySentinel.size() && data_.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
    binary_ = true;
    pos_ = kBinarySentinel.size();
    // R12 binary files use one-byte group codes, later ones two bytes: the first tag is always
    // code 0, so a second zero byte tells them apart.
    two_byte_codes_ = pos_ + 1 < data_.size() && data_[pos_] == '\0' && data_[pos_ + 1] == '\0';
    return;
  }
  if (data_.size() >= 3 && static_cast<unsigned char>(data_[0]) == 0xEF &&
      static_cast<unsigned char>(data_[1]) == 0xBB && static_cast<unsigned char>(data_[2]) == 0xBF) {
    pos_ = 3;
  }
  // The first line end decides how lines end in the whole file; a lone CR (old Mac writers)
  // splits on CR, anything else on LF with a CR before it dropped.
  const std::size_t scan_end = std::min(data_.size(), pos_ + std::size_t{65536});
  for (std::size_t i = pos_; i < scan_end; ++i) {
    if (data_[i] == '\n') break;
    if (data_[i] == '\r') {
      if (i + 1 >= data_.size() || data_[i + 1] != '\n') eol_ = Eol::Cr;
      break;
    }
  }
}

bool TagReader::read_line(std::string_view& out) {
  if (pos_ >= data_.size()) return false;
  const char sep = eol_ == Eol::Lf ? '\n' : '\r';
  const char* begin = data_.data() + pos_;
  const char* end = data_.data() + data_.size();
  // Eight bytes at a time: a word has the separator when (w ^ sep...) has a zero byte. Lines are
  // short, so this beats both a byte loop and a library call.
  const char* q = begin;
  const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(sep);
  while (end - q >= 8) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    const std::uint64_t x = w ^ pattern;
    const std::uint64_t found = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    if (found) {
      q += __builtin_ctzll(found) / 8;  // little-endian: the lowest set bit is the first match
      break;
    }
    q += 8;
  }
  while (q != end && *q != sep) ++q;
  std::size_t len = static_cast<std::size_t>(q - begin);
  pos_ += q != end ? len + 1 : len;
  if (eol_ == Eol::Lf && len > 0 && begin[len - 1] == '\r') --len;
  ++line_;
  out = std::string_view(begin, len);
  return true;
}

namespace {

// Group code lines are digits with blanks around them; anything else takes the slow path.
bool fast_code(std::string_view s, long& code) {
  std::size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && s[i] == '-') {
    neg = true;
    ++i;
  }
  const std::size_t digits_start = i;
  long v = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9' && i - digits_start < 6) v = v * 10 + (s[i++] - '0');
  if (i == digits_start) return false;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i != n) return false;
  code = neg ? -v : v;
  return true;
}

}  // namespace

void TagReader::maybe_release() {
  constexpr std::size_t kStep = std::size_t{2} << 20;
  if (release_hook_ && pos_ >= released_ + 2 * kStep) {
    released_ = pos_ - kStep;  // a margin for the record being read
    release_hook_(release_user_, released_);
  }
}

bool TagReader::next(Tag& t) {
  maybe_release();
  if (has_pushed_) {
    t = pushed_;
    has_pushed_ = false;
    return true;
  }
  return binary_ ? next_binary(t) : next_ascii(t);
}

bool TagReader::next_ascii(Tag& t) {
  for (;;) {
    std::string_view code_line;
    if (!read_line(code_line)) return false;
    const std::size_t code_line_no = line_;
    long code = 0;
    bool ok = fast_code(code_line, code);
    std::string_view c = code_line;
    if (!ok) {
      c = trim_view(code_line);
      if (c.empty() && pos_ >= data_.size()) return false;  // blank line at the very end
      auto r = std::from_chars(c.data(), c.data() + c.size(), code);
      ok = !c.empty() && r.ec == std::errc() && r.ptr == c.data() + c.size();
    }
    ok = ok && plausible_code(code);
    std::string_view value;
    if (!read_line(value)) {
      if (ok) {
        log_.error("file: cut off after group code " + std::string(c), code_line_no);
      } else {
        log_.error("group code \"" + shown(c) + "\" at the end of the file", code_line_no);
      }
      return false;
    }
    if (!ok) {
      log_.error("group code \"" + shown(c) + "\"", code_line_no);
      continue;  // recovering: the pair is dropped and reading goes on with the next pair
    }
    if (code == 999) continue;
    t.code = static_cast<int>(code);
    t.value = value;
    t.line = code_line_no;
    t.binary_number = false;
    return true;
  }
}

}  // namespace velkora::dxf
