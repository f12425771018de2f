#include "platform/json_text.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/log_ignored.h"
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

// Positions of an object's keys by hash, for finding a repeated key in a large object. The keys
// themselves stay in the reader's member stack, which may move them while it grows, so the index
// keeps only positions and their hashes.
class KeyIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  void insert(std::string_view key, std::size_t position) {
    if ((hashes_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t h = std::hash<std::string_view>{}(key);
    hashes_.push_back(h);
    place(h, position);
  }

  // The position of `key`, or npos; key_at(position) gives the key stored there.
  template <typename KeyAt>
  std::size_t find(std::string_view key, KeyAt key_at) const {
    if (slots_.empty()) return npos;
    const std::size_t h = std::hash<std::string_view>{}(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint32_t s = slots_[i];
      if (s == 0) return npos;
      if (hashes_[s - 1] == h && key_at(s - 1) == key) return s - 1;
    }
  }

 private:
  void place(std::size_t h, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(position + 1);
  }

  void grow() {
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
    for (std::size_t p = 0; p < hashes_.size(); ++p) place(hashes_[p], p);
  }

  std::vector<std::uint32_t> slots_;  // position + 1, 0 for an empty slot
  std::vector<std::size_t> hashes_;   // by position
};

class Reader {
 public:
  Reader(std::string_view text, const JsonReadOptions& opts) : s_(text), opts_(opts) {}

  ordered_json document() {
    skip_bom();
    skip_ws();
    ordered_json v = value(0);
    skip_ws();
    if (pos_ != s_.size()) fail("değerden sonra fazladan metin");
    return v;
  }

  // The pieces below let the parallel reader run the same grammar from a chosen position.
  void skip_bom() {
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") {
      if (!opts_.skip_bom) fail("metnin başında bayt sırası işareti (BOM) var");
      pos_ = 3;
    }
  }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_ws() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  [[noreturn]] void fail(const std::string& why) const {
    std::string msg = "JSON okunamadı: " + why + " (konum ";
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, pos_);
    msg.append(buf, r.ptr);
    msg += ")";
    throw JsonParseError(msg, pos_);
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

  // One member after the opening quote of its key is found: key, ':' and value.
  std::pair<std::string, ordered_json> member(int depth) {
    if (at_end() || peek() != '"') fail("nesnede anahtar metni bekleniyordu");
    std::string key = string();
    skip_ws();
    if (at_end() || peek() != ':') fail("anahtardan sonra ':' bekleniyordu");
    ++pos_;
    skip_ws();
    ordered_json v = value(depth);
    return {std::move(key), std::move(v)};
  }

 private:
  bool take_word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  void check_depth(int depth) {
    if (depth > opts_.max_depth) fail("iç içe yapı çok derin");
  }

  // Items and members are gathered on stacks shared by every level and moved into a container of
  // exactly their number when it closes: one allocation per container, and no copies. (The
  // members of an ordered object have const keys, so growing that vector in place would copy every
  // value it holds.)
  ordered_json array(int depth) {
    check_depth(depth);
    ++pos_;  // '['
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return ordered_json::array();
    }
    const std::size_t base = values_.size();
    while (true) {
      skip_ws();
      values_.push_back(value(depth));
      skip_ws();
      if (at_end()) fail("dizi kapanmadan metin bitti");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      fail("dizide ',' ya da ']' bekleniyordu");
    }
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(base);
    ordered_json arr(ordered_json::array_t(std::make_move_iterator(first), std::make_move_iterator(values_.end())));
    values_.erase(first, values_.end());
    return arr;
  }

  ordered_json object(int depth) {
    check_depth(depth);
    ++pos_;  // '{'
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return ordered_json::object();
    }
    const std::size_t base = members_.size();
    KeyIndex index;
    while (true) {
      skip_ws();
      auto m = member(depth);
      const std::size_t count = members_.size() - base;
      std::size_t found = count;
      if (count <= 16) {
        for (std::size_t i = 0; i < count; ++i) {
          if (members_[base + i].first == m.first) {
            found = i;
            break;
          }
        }
        if (found == count && count == 16) {
          for (std::size_t i = 0; i < count; ++i) index.insert(members_[base + i].first, i);
        }
      } else {
        found = index.find(m.first, [&](std::size_t i) -> const std::string& { return members_[base + i].first; });
        if (found == KeyIndex::npos) found = count;
      }
      // A repeated key keeps its first position and takes the last value.
      if (found < count) {
        members_[base + found].second = std::move(m.second);
      } else {
        if (count >= 16) index.insert(m.first, count);
        members_.push_back(std::move(m));
      }
      skip_ws();
      if (at_end()) fail("nesne kapanmadan metin bitti");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        break;
      }
      fail("nesnede ',' ya da '}' bekleniyordu");
    }
    ordered_json obj = ordered_json::object();
    auto& items = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
        obj.get_ref<ordered_json::object_t&>());
    items.reserve(members_.size() - base);
    for (std::size_t i = base; i < members_.size(); ++i) {
      items.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    return obj;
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
  std::vector<ordered_json> values_;
  std::vector<std::pair<std::string, ordered_json>> members_;
};

// ---------------------------------------------------------------------------------------------
// Parallel reader
//
// The top-level container of a large text is cut into slices, each read on a thread of its own by
// the same Reader. Where a slice starts is only a guess (a ',' at a place that looks like the
// start of a top-level item); a guess counts only once the slice before it, read from a known
// item start, ends exactly there. A slice whose start turns out wrong is read again from the true
// position on the calling thread, so a bad guess costs time, never a different result. Any error
// met from a true position sends the whole text through the sequential reader, which throws.

struct Slice {
  std::size_t start = 0;   // where its first item begins (a guess but for the first slice)
  std::size_t stop = 0;    // it ends at the first item start at or past this (npos: never)
  std::size_t end = 0;     // the item start where it ended, or one past the closing bracket
  bool closed = false;     // it read the container's closing bracket
  bool ok = false;         // it read without error
  std::vector<ordered_json> items;                               // array items
  std::vector<std::pair<std::string, ordered_json>> members;     // object members
};

constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);

// Reads items of the top-level container from slice.start on, as the sequential reader would.
void read_slice(std::string_view text, const JsonReadOptions& opts, bool is_object, Slice& slice) {
  Reader r(text, opts);
  r.seek(slice.start);
  const char close = is_object ? '}' : ']';
  const char* what = is_object ? "nesne kapanmadan metin bitti" : "dizi kapanmadan metin bitti";
  while (true) {
    if (is_object) slice.members.push_back(r.member(1));
    else slice.items.push_back(r.value(1));
    r.skip_ws();
    if (r.at_end()) r.fail(what);
    if (r.peek() == ',') {
      r.seek(r.pos() + 1);
      r.skip_ws();
      if (r.pos() >= slice.stop) {
        slice.end = r.pos();
        slice.ok = true;
        return;
      }
      continue;
    }
    if (r.peek() == close) {
      slice.end = r.pos() + 1;
      slice.closed = true;
      slice.ok = true;
      return;
    }
    r.fail(is_object ? "nesnede ',' ya da '}' bekleniyordu" : "dizide ',' ya da ']' bekleniyordu");
  }
}

// The first position at or after `from` that looks like a top-level item start: a ',' and white
// space before the character the first item began with. npos when there is none before `limit`.
std::size_t guess_item_start(std::string_view text, std::size_t from, std::size_t limit, char first) {
  for (std::size_t i = text.find(',', from); i < limit && i != std::string_view::npos; i = text.find(',', i + 1)) {
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\n' || text[j] == '\r' || text[j] == '\t')) ++j;
    if (j < text.size() && text[j] == first) return j;
  }
  return std::string_view::npos;
}

// The whole text through the parallel reader; nullopt whenever it is not sure of the result (the
// caller then reads the text sequentially).
std::optional<ordered_json> parse_in_slices(std::string_view text, const JsonReadOptions& opts,
                                            std::size_t slices) {
  if (opts.max_depth < 1) return std::nullopt;
  Reader head(text, opts);
  head.skip_bom();
  head.skip_ws();
  if (head.at_end() || (head.peek() != '[' && head.peek() != '{')) return std::nullopt;
  const bool is_object = head.peek() == '{';
  head.seek(head.pos() + 1);
  head.skip_ws();
  if (head.at_end() || head.peek() == ']' || head.peek() == '}') return std::nullopt;
  const std::size_t first_item = head.pos();
  const char first = is_object ? '"' : head.peek();

  // Slice starts, guessed at even distances.
  std::vector<Slice> parts(1);
  parts[0].start = first_item;
  const std::size_t span = text.size() - first_item;
  for (std::size_t c = 1; c < slices; ++c) {
    const std::size_t from = first_item + span * c / slices;
    const std::size_t next = first_item + span * (c + 1) / slices;
    const std::size_t at = guess_item_start(text, std::max(from, parts.back().start + 1), next, first);
    if (at == std::string_view::npos) continue;
    parts.emplace_back().start = at;
  }
  for (std::size_t c = 0; c < parts.size(); ++c) {
    parts[c].stop = c + 1 < parts.size() ? parts[c + 1].start : kNoStop;
  }

  {
    std::vector<std::future<void>> running;
    std::exception_ptr fatal;
    for (std::size_t c = 1; c < parts.size(); ++c) {
      running.push_back(std::async(std::launch::async, [&, c] {
        try {
          read_slice(text, opts, is_object, parts[c]);
        } catch (const JsonParseError&) {
          parts[c].ok = false;  // a wrong guess, or a real error that the slice before confirms
        }
      }));
    }
    try {
      read_slice(text, opts, is_object, parts[0]);
    } catch (const JsonParseError&) {
      parts[0].ok = false;  // ordinary control flow: the sequential read reports the error
    } catch (...) {
      fatal = std::current_exception();
    }
    // Every slice reads the caller's text: all of them end before anything is passed on.
    for (auto& f : running) {
      try {
        f.get();
      } catch (...) {
        if (!fatal) fatal = std::current_exception();
      }
    }
    if (fatal) std::rethrow_exception(fatal);
  }

  // Stitch the slices in order, reading again from the true position where a guess was wrong.
  std::size_t true_start = first_item;
  std::size_t taken = 0;
  for (std::size_t c = 0; c < parts.size(); ++c) {
    Slice& p = parts[c];
    if (p.start != true_start || !p.ok) {
      if (p.start == true_start) return std::nullopt;  // a real error
      Slice again;
      again.start = true_start;
      again.stop = p.stop;
      try {
        read_slice(text, opts, is_object, again);
      } catch (const JsonParseError&) {
        return std::nullopt;  // ordinary control flow: the sequential read gives the definitive error
      }
      p = std::move(again);
    }
    taken = c + 1;
    true_start = p.end;
    if (p.closed) break;
  }
  if (taken == 0 || !parts[taken - 1].closed) return std::nullopt;
  Reader tail(text, opts);
  tail.seek(parts[taken - 1].end);
  tail.skip_ws();
  if (!tail.at_end()) return std::nullopt;

  if (!is_object) {
    std::size_t n = 0;
    for (std::size_t c = 0; c < taken; ++c) n += parts[c].items.size();
    ordered_json::array_t arr;
    arr.reserve(n);
    for (std::size_t c = 0; c < taken; ++c) {
      for (auto& v : parts[c].items) arr.push_back(std::move(v));
    }
    return ordered_json(std::move(arr));
  }
  // Members in order; a repeated key, also across slices, keeps its first position and takes the
  // last value.
  std::size_t n = 0;
  for (std::size_t c = 0; c < taken; ++c) n += parts[c].members.size();
  std::vector<std::pair<std::string, ordered_json>> members;
  members.reserve(n);
  KeyIndex index;
  for (std::size_t c = 0; c < taken; ++c) {
    for (auto& m : parts[c].members) {
      const std::size_t at = index.find(m.first, [&](std::size_t i) -> const std::string& { return members[i].first; });
      if (at != KeyIndex::npos) {
        members[at].second = std::move(m.second);
        continue;
      }
      index.insert(m.first, members.size());
      members.push_back(std::move(m));
    }
  }
  ordered_json obj = ordered_json::object();
  auto& items = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
      obj.get_ref<ordered_json::object_t&>());
  items.reserve(members.size());
  for (auto& m : members) items.emplace_back(std::move(m.first), std::move(m.second));
  return obj;
}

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

ordered_json json_parse_parallel(std::string_view text, const JsonReadOptions& opts,
                                 const JsonSplit& split) {
  const unsigned threads = split.max_threads ? split.max_threads
                                             : std::max(1u, std::thread::hardware_concurrency());
  const std::size_t per_slice = std::max<std::size_t>(1, split.min_slice_bytes);
  const std::size_t slices = std::min<std::size_t>(threads, text.size() / per_slice);
  if (text.size() >= split.min_text_bytes && slices > 1) {
    try {
      if (auto v = parse_in_slices(text, opts, slices)) return std::move(*v);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const JsonParseError&) {
      // Ordinary control flow on a text that is not JSON: the read below throws the same error.
    } catch (...) {
      // No threads to be had, or anything else unexpected: the sequential reader below gives
      // the definitive value or error.
      log_ignored("json reader: read in slices, reading as one piece");
    }
  }
  // Small texts, texts of another shape, and every error: read as one piece, which throws the
  // same error the sequential reader always throws.
  return json_parse(text, opts);
}

}  // namespace velkora::platform
