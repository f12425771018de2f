// Binary DXF: the same tags as the ASCII form, with numbers stored little-endian in the width
// their group code calls for and strings ending in a zero byte.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "cad_engine/dxf/tag_reader.h"

namespace velkora::dxf {

namespace {

template <class T>
T load_le(const char* p) {
  // Copied rather than read through a cast pointer, since values in the file follow one another
  // without alignment.
  T v;
  std::memcpy(&v, p, sizeof v);  // the build targets little-endian machines only
  return v;
}

}  // namespace

// Reads a group code, then a value whose size follows from the code's type. String and binary
// values are views into data_, not copies, so they last only as long as that buffer. Each error
// moves pos_ to the end, which makes later calls return false as well.
bool TagReader::next_binary(Tag& t) {
  for (;;) {
    if (pos_ >= data_.size()) return false;
    const std::size_t start = pos_;
    int code = 0;
    const std::size_t code_bytes = two_byte_codes_ ? 2 : 1;
    if (pos_ + code_bytes > data_.size()) {
      log_.error("binary file: cut off", start);
      pos_ = data_.size();
      return false;
    }
    if (two_byte_codes_) {
      code = load_le<std::int16_t>(data_.data() + pos_);
      pos_ += 2;
    } else {
      code = static_cast<unsigned char>(data_[pos_]);
      pos_ += 1;
      // For example, the bytes FF E8 03 give code 1000, with three bytes used before the value
      // starts.
      if (code == 255) {  // extended code in the next two bytes
        if (pos_ + 2 > data_.size()) {
          log_.error("binary file: cut off", start);
          pos_ = data_.size();
          return false;
        }
        code = load_le<std::int16_t>(data_.data() + pos_);
        pos_ += 2;
      }
    }
    if (code < -5 || code > 1071) {
      // No way to find the next pair in binary data: the rest is lost.
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, code);
      log_.error("binary group code " + std::string(buf, r.ptr), start);
      pos_ = data_.size();
      return false;
    }
    t.code = code;
    t.line = start;
    t.value = {};
    // Stays false for strings and binary chunks; number and integer are not reset for those, so
    // they may still hold an earlier pair's values.
    t.binary_number = false;
    const std::size_t rest = data_.size() - pos_;
    const char* p = data_.data() + pos_;
    // Counts from the first byte of the value: `rest` was measured after the group code, and pos_
    // moves only once the value has been read.
    auto need = [&](std::size_t n) {
      if (rest >= n) return true;
      log_.error("binary file: cut off", start);
      pos_ = data_.size();
      return false;
    };
    switch (tag_type(code)) {
      case TagType::String:
      case TagType::Handle: {
        const void* z = std::memchr(p, '\0', rest);
        if (!z) {
          log_.error("binary file: unterminated string", start);
          pos_ = data_.size();
          return false;
        }
        // The zero byte is left out of the value but stepped over; an empty string therefore still
        // takes one byte.
        const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(z) - p);
        t.value = std::string_view(p, len);
        pos_ += len + 1;
        break;
      }
      case TagType::Binary: {
        if (!need(1)) return false;
        // The length byte is unsigned: 0x80 means 128 bytes, where a plain char could turn
        // negative. Zero gives an empty value.
        const std::size_t len = static_cast<unsigned char>(*p);
        if (!need(1 + len)) return false;
        t.value = std::string_view(p + 1, len);
        pos_ += 1 + len;
        break;
      }
      case TagType::Double:
        if (!need(8)) return false;
        t.binary_number = true;
        t.number = load_le<double>(p);
        // Unlike the integer types below, which fill both fields, a double is found in `number`
        // only.
        t.integer = 0;
        pos_ += 8;
        break;
      case TagType::Bool:
        if (!need(1)) return false;
        t.binary_number = true;
        t.integer = static_cast<unsigned char>(*p);
        t.number = static_cast<double>(t.integer);
        pos_ += 1;
        break;
      case TagType::Int16:
        if (!need(2)) return false;
        t.binary_number = true;
        t.integer = load_le<std::int16_t>(p);
        t.number = static_cast<double>(t.integer);
        pos_ += 2;
        break;
      case TagType::Int32:
        if (!need(4)) return false;
        t.binary_number = true;
        t.integer = load_le<std::int32_t>(p);
        t.number = static_cast<double>(t.integer);
        pos_ += 4;
        break;
      case TagType::Int64:
        if (!need(8)) return false;
        t.binary_number = true;
        t.integer = load_le<std::int64_t>(p);
        t.number = static_cast<double>(t.integer);
        pos_ += 8;
        break;
    }
    // Comment pairs are skipped here, after their value has been consumed, so that pos_ already
    // stands at the next group code.
    if (code == 999) continue;
    return true;
  }
}

}  // namespace velkora::dxf
