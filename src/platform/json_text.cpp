#include "platform/json_text.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora::platform {

using nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
 public:
  Writer(int indent, bool allow_nan) : indent_(indent), allow_nan_(allow_nan) {}

  void value(const ordered_json& v, int level) {
    switch (v.type()) {
      case ordered_json::value_t::null: out_ += "null"; break;
      case ordered_json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
      case ordered_json::value_t::number_integer: integer(v.get<std::int64_t>()); break;
      case ordered_json::value_t::number_unsigned: integer(v.get<std::uint64_t>()); break;
      case ordered_json::value_t::number_float: floating(v.get<double>()); break;
      case ordered_json::value_t::string: string(v.get_ref<const std::string&>()); break;
      case ordered_json::value_t::array: array(v, level); break;
      case ordered_json::value_t::object: object(v, level); break;
      case ordered_json::value_t::binary:
      case ordered_json::value_t::discarded:
        throw std::invalid_argument("JSON olarak yazılamayan değer");
    }
  }

  std::string take() { return std::move(out_); }

 private:
  template <typename I>
  void integer(I i) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_.append(buf, r.ptr);
  }

  void floating(double d) {
    if (std::isfinite(d)) {
      out_ += format_shortest(d);
      return;
    }
    if (!allow_nan_) throw std::invalid_argument("JSON'da NaN/Infinity yazılamaz");
    out_ += std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
  }

  void string(const std::string& s) {
    // Text that is not UTF-8 cannot be JSON; writing U+FFFD keeps the file readable.
    const std::string clean_copy = is_valid_utf8(s) ? std::string() : sanitize_utf8(s);
    const std::string& t = clean_copy.empty() ? s : clean_copy;
    out_.push_back('"');
    for (char ch : t) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        default:
          if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_.push_back(hex[c >> 4]);
            out_.push_back(hex[c & 0xF]);
          } else {
            out_.push_back(ch);
          }
      }
    }
    out_.push_back('"');
  }

  void newline(int level) {
    if (indent_ < 0) return;
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(indent_) * static_cast<std::size_t>(level), ' ');
  }

  void separator(int level) {
    if (indent_ < 0) {
      out_ += ", ";
    } else {
      out_.push_back(',');
      newline(level);
    }
  }

  void array(const ordered_json& v, int level) {
    if (v.empty()) {
      out_ += "[]";
      return;
    }
    out_.push_back('[');
    newline(level + 1);
    bool first = true;
    for (const auto& item : v) {
      if (!first) separator(level + 1);
      first = false;
      value(item, level + 1);
    }
    newline(level);
    out_.push_back(']');
  }

  void object(const ordered_json& v, int level) {
    if (v.empty()) {
      out_ += "{}";
      return;
    }
    out_.push_back('{');
    newline(level + 1);
    bool first = true;
    for (const auto& [key, item] : v.items()) {
      if (!first) separator(level + 1);
      first = false;
      string(key);
      out_ += ": ";
      value(item, level + 1);
    }
    newline(level);
    out_.push_back('}');
  }

  int indent_;
  bool allow_nan_;
  std::string out_;
};

// ---------------------------------------------------------------------------------------------
// Reader

class Reader {
 public:
  Reader(std::string_view text, const JsonReadOptions& opts) : s_(text), opts_(opts) {}

  ordered_json document() {
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") {
      if (!opts_.skip_bom) fail("metnin başında bayt sırası işareti (BOM) var");
      pos_ = 3;
    }
    skip_ws();
    ordered_json v = value(0);
    skip_ws();
    if (pos_ != s_.size()) fail("değerden sonra fazladan metin");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    std::string msg = "JSON okunamadı: " + why + " (konum ";
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, pos_);
    msg.append(buf, r.ptr);
    msg += ")";
    throw JsonParseError(msg, pos_);
  }

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_ws() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool take_word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  ordered_json value(int depth) {
    if (at_end()) fail("metin beklenmedik biçimde bitti");
    switch (peek()) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return ordered_json(string());
      case 't': if (take_word("true")) return true; break;
      case 'f': if (take_word("false")) return false; break;
      case 'n': if (take_word("null")) return nullptr; break;
      case 'N':
        if (opts_.allow_nan_literals && take_word("NaN")) return std::numeric_limits<double>::quiet_NaN();
        break;
      case 'I':
        if (opts_.allow_nan_literals && take_word("Infinity")) return std::numeric_limits<double>::infinity();
        break;
      case '-':
        if (opts_.allow_nan_literals && take_word("-Infinity")) return -std::numeric_limits<double>::infinity();
        return number();
      default:
        if (peek() >= '0' && peek() <= '9') return number();
    }
    fail("beklenmeyen karakter");
  }

  void check_depth(int depth) {
    if (depth > opts_.max_depth) fail("iç içe yapı çok derin");
  }

  ordered_json array(int depth) {
    check_depth(depth);
    ++pos_;  // '['
    ordered_json arr = ordered_json::array();
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return arr;
    }
    while (true) {
      skip_ws();
      arr.push_back(value(depth));
      skip_ws();
      if (at_end()) fail("dizi kapanmadan metin bitti");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return arr;
      }
      fail("dizide ',' ya da ']' bekleniyordu");
    }
  }

  ordered_json object(int depth) {
    check_depth(depth);
    ++pos_;  // '{'
    ordered_json obj = ordered_json::object();
    auto& items = obj.get_ref<ordered_json::object_t&>();
    // ordered_map looks keys up linearly; large objects get an index so that reading stays
    // linear in the size of the text.
    std::unordered_map<std::string, std::size_t> index;
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return obj;
    }
    while (true) {
      skip_ws();
      if (at_end() || peek() != '"') fail("nesnede anahtar metni bekleniyordu");
      std::string key = string();
      skip_ws();
      if (at_end() || peek() != ':') fail("anahtardan sonra ':' bekleniyordu");
      ++pos_;
      skip_ws();
      ordered_json v = value(depth);
      // A repeated key keeps its first position and takes the last value.
      std::size_t found = items.size();
      if (items.size() <= 16) {
        for (std::size_t i = 0; i < items.size(); ++i) {
          if ((items.begin() + static_cast<std::ptrdiff_t>(i))->first == key) {
            found = i;
            break;
          }
        }
      } else {
        if (index.empty()) {
          for (std::size_t i = 0; i < items.size(); ++i) index.emplace((items.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        }
        if (auto it = index.find(key); it != index.end()) found = it->second;
      }
      if (found < items.size()) {
        (items.begin() + static_cast<std::ptrdiff_t>(found))->second = std::move(v);
      } else {
        if (!index.empty()) index.emplace(key, items.size());
        items.emplace_back(std::move(key), std::move(v));
      }
      skip_ws();
      if (at_end()) fail("nesne kapanmadan metin bitti");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return obj;
      }
      fail("nesnede ',' ya da '}' bekleniyordu");
    }
  }

  unsigned hex4() {
    if (s_.size() - pos_ < 4) fail("\\u kaçışı eksik");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else fail("\\u kaçışında geçersiz onaltılık rakam");
    }
    return v;
  }

  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::string string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      // Copy the plain run up to the next quote, backslash or control character in one go.
      const std::size_t run = pos_;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      const std::string_view plain = s_.substr(run, pos_ - run);
      if (!is_valid_utf8(plain)) {
        pos_ = run;
        fail("metin geçerli UTF-8 değil");
      }
      out.append(plain);
      if (at_end()) fail("metin kapanmadan bitti");
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        --pos_;
        fail("metinde kaçışsız denetim karakteri");
      }
      if (at_end()) fail("kaçış dizisi eksik");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate pairs with a following \u low surrogate; alone it cannot be
            // written as UTF-8 and becomes U+FFFD.
            if (s_.substr(pos_, 2) == "\\u") {
              const std::size_t save = pos_;
              pos_ += 2;
              const unsigned lo = hex4();
              if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              } else {
                pos_ = save;
                cp = 0xFFFD;
              }
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          --pos_;
          fail("geçersiz kaçış dizisi");
      }
    }
  }

  ordered_json number() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (at_end()) fail("sayı eksik");
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      fail("sayı bekleniyordu");
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++pos_;
      const std::size_t fb = pos_;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
      if (pos_ == fb) fail("ondalık noktasından sonra rakam bekleniyordu");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      const std::size_t eb = pos_;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
      if (pos_ == eb) fail("üs rakamı bekleniyordu");
    }
    const char* b = s_.data() + start;
    const char* e = s_.data() + pos_;
    if (!is_float) {
      if (*b == '-') {
        std::int64_t i = 0;
        auto r = std::from_chars(b, e, i);
        if (r.ec == std::errc() && r.ptr == e) return i;
      } else {
        std::uint64_t u = 0;
        auto r = std::from_chars(b, e, u);
        if (r.ec == std::errc() && r.ptr == e) {
          if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
          }
          return u;
        }
      }
      // Beyond 64 bits: kept as the nearest float.
    }
    double d = 0.0;
    auto r = fast_float::from_chars(b, e, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large gives an infinity, too small a zero, as Python's float() does.
      const std::string_view t(b, static_cast<std::size_t>(e - b));
      const auto ep = t.find_first_of("eE");
      const bool tiny = ep != std::string_view::npos && t.substr(ep + 1, 1) == "-";
      d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      if (*b == '-') d = -d;
    } else if (r.ec != std::errc() || r.ptr != e) {
      fail("sayı okunamadı");
    }
    return d;
  }

  std::string_view s_;
  const JsonReadOptions& opts_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string json_dump(const ordered_json& v, int indent, bool allow_nan) {
  Writer w(indent, allow_nan);
  w.value(v, 0);
  return w.take();
}

ordered_json json_parse(std::string_view text, const JsonReadOptions& opts) {
  try {
    return Reader(text, opts).document();
  } catch (const JsonParseError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Nothing below should throw anything else; if it does, the caller still sees a parse error.
    throw JsonParseError(std::string("JSON okunamadı: ") + e.what(), 0);
  }
}

}  // namespace velkora::platform
