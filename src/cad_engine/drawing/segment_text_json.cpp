#include "cad_engine/drawing/segment_text_json.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/json_text.h"
#include "platform/unicode.h"

namespace velkora {
namespace {

using nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// Writer

// Rows per writing thread below which one thread is quicker than starting more.
constexpr std::size_t kRowsPerChunk = 1u << 16;

// True when the writer would put the text between quotes unchanged.
bool is_plain_text(const std::string& s) {
  bool ascii = true;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\') return false;
    if (c >= 0x80) ascii = false;
  }
  return ascii || platform::is_valid_utf8(s);
}

// Every distinct text of a table quoted once, end to end in one buffer.
struct QuotedTable {
  std::string bytes;
  std::vector<std::size_t> start;  // table size + 1 offsets into bytes

  explicit QuotedTable(const std::vector<std::string>& table) {
    start.reserve(table.size() + 1);
    for (const std::string& s : table) {
      start.push_back(bytes.size());
      if (is_plain_text(s)) {
        bytes.push_back('"');
        bytes += s;
        bytes.push_back('"');
      } else {
        // Escapes and repairs of bad bytes are the general writer's, so they cannot drift apart.
        bytes += platform::json_dump(ordered_json(s), -1);
      }
    }
    start.push_back(bytes.size());
  }

  std::size_t size_of(std::uint32_t id) const { return start[id + 1] - start[id]; }
  const char* data_of(std::uint32_t id) const { return bytes.data() + start[id]; }
};

// Runs fn(chunk, first_row, end_row) over `chunks` equal slices of `rows`, each on a thread of its
// own when there is more than one.
template <typename Fn>
void for_chunks(std::size_t rows, std::size_t chunks, Fn fn) {
  if (chunks <= 1) {
    fn(std::size_t{0}, std::size_t{0}, rows);
    return;
  }
  std::vector<std::future<void>> running;
  running.reserve(chunks);
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::size_t b = rows * c / chunks, e = rows * (c + 1) / chunks;
    running.push_back(std::async(std::launch::async, [&fn, c, b, e] { fn(c, b, e); }));
  }
  // Every slice is waited for before an error is passed on: the slices read the caller's data.
  std::exception_ptr error;
  for (auto& f : running) {
    try {
      f.get();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// One column's JSON list, measured first so that the text is sized once and the slices of rows
// can be written side by side at their known offsets.
class ListWriter {
 public:
  explicit ListWriter(const StringColumn& col)
      : col_(col), quoted_(col.table),
        chunks_(std::clamp<std::size_t>(col.ids.size() / kRowsPerChunk, 1,
                                        std::clamp(std::thread::hardware_concurrency(), 1u, 8u))),
        chunk_bytes_(chunks_, 0) {
    const std::size_t table_size = col_.table.size();
    for_chunks(col_.ids.size(), chunks_, [&](std::size_t c, std::size_t b, std::size_t e) {
      std::size_t bytes = 0;
      for (std::size_t i = b; i < e; ++i) {
        const std::uint32_t id = col_.ids[i];
        if (id >= table_size) throw std::out_of_range("metin sütununda tablo dışı kimlik");
        bytes += quoted_.size_of(id);
      }
      chunk_bytes_[c] = bytes;
    });
  }

  std::size_t size() const {
    std::size_t total = 2;  // [ ]
    for (std::size_t b : chunk_bytes_) total += b;
    if (!col_.ids.empty()) total += 2 * (col_.ids.size() - 1);  // ", " between items
    return total;
  }

  // Writes the list into out[0, size()).
  void write(char* out) const {
    const std::size_t rows = col_.ids.size();
    // Each slice starts where the one before it ends: its quoted texts plus ", " before every
    // row but the very first.
    std::vector<std::size_t> offset(chunks_, 1);
    for (std::size_t c = 1; c < chunks_; ++c) {
      const std::size_t prev_rows = rows * c / chunks_ - rows * (c - 1) / chunks_;
      const std::size_t prev_separators = c == 1 ? (prev_rows ? prev_rows - 1 : 0) : prev_rows;
      offset[c] = offset[c - 1] + chunk_bytes_[c - 1] + 2 * prev_separators;
    }
    out[0] = '[';
    for_chunks(rows, chunks_, [&](std::size_t c, std::size_t b, std::size_t e) {
      char* p = out + offset[c];
      for (std::size_t i = b; i < e; ++i) {
        if (i != 0) {
          p[0] = ',';
          p[1] = ' ';
          p += 2;
        }
        const std::uint32_t id = col_.ids[i];
        const std::size_t n = quoted_.size_of(id);
        std::memcpy(p, quoted_.data_of(id), n);
        p += n;
      }
    });
    out[size() - 1] = ']';
  }

 private:
  const StringColumn& col_;
  QuotedTable quoted_;
  std::size_t chunks_;
  std::vector<std::size_t> chunk_bytes_;
};

template <typename Make>
std::optional<std::string> text_or_null(Make make) {
  try {
    return make();
  } catch (const std::exception&) {
    // Left out of the record; its readers treat a missing text as absent.
    return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------
// Reader

// Builds an interned column row by row. Consecutive rows mostly repeat a text (the segments of
// one entity or block reference), so the previous text is compared before the table is searched.
class ColumnBuilder {
 public:
  explicit ColumnBuilder(std::size_t expected_rows) { col_->ids.reserve(expected_rows); }

  void add(std::string_view text) {
    if (has_last_ && text == last_) {
      col_->ids.push_back(last_id_);
      return;
    }
    auto it = index_.find(text);
    if (it == index_.end()) {
      // The key must outlive the text it was read from (a scratch buffer for escaped texts).
      const std::string& kept = keys_.emplace_back(text);
      it = index_.emplace(std::string_view(kept), static_cast<std::uint32_t>(col_->table.size())).first;
      col_->table.push_back(kept);
    }
    last_ = it->first;
    last_id_ = it->second;
    has_last_ = true;
    col_->ids.push_back(last_id_);
  }

  StringColumnPtr take() {
    col_->ids.shrink_to_fit();
    return std::move(col_);
  }

 private:
  std::shared_ptr<StringColumn> col_ = std::make_shared<StringColumn>();
  std::deque<std::string> keys_;
  std::unordered_map<std::string_view, std::uint32_t> index_;
  std::string_view last_;
  std::uint32_t last_id_ = 0;
  bool has_last_ = false;
};

// Reads lists of strings the way the general parser does, and gives up (returns false) at
// anything else: the caller then runs the general parser over the whole text, which yields the
// same value or the same error. Giving up is always safe; accepting must match exactly.
class FastReader {
 public:
  explicit FastReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // A whole text that is one list of strings.
  bool document_list(ColumnBuilder& out) {
    skip_ws();
    if (!list(out)) return false;
    skip_ws();
    return p_ == end_;
  }

  // A whole text that is an object whose members are "handles" and "blocks" lists, each at most
  // once.
  bool document_tags(std::size_t expected_rows, StringColumnPtr& handles, StringColumnPtr& blocks) {
    skip_ws();
    if (!take('{')) return false;
    skip_ws();
    if (take('}')) return finish();
    while (true) {
      skip_ws();
      if (!string()) return false;
      StringColumnPtr* slot = nullptr;
      if (text_ == "handles") slot = &handles;
      else if (text_ == "blocks") slot = &blocks;
      if (!slot || *slot) return false;  // another member or a repeated one: the general path
      skip_ws();
      if (!take(':')) return false;
      skip_ws();
      ColumnBuilder col(expected_rows);
      if (!list(col)) return false;
      *slot = col.take();
      skip_ws();
      if (take(',')) continue;
      if (take('}')) return finish();
      return false;
    }
  }

  // The pieces of the documents above, for readers that split a text between threads.
  bool finish() {
    skip_ws();
    return p_ == end_;
  }

  void skip_ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool list(ColumnBuilder& out) {
    if (!take('[')) return false;
    skip_ws();
    if (take(']')) return true;
    while (true) {
      skip_ws();
      if (!string()) return false;
      out.add(text_);
      skip_ws();
      if (take(',')) continue;
      return take(']');
    }
  }

  std::string_view text() const { return text_; }
  const char* position() const { return p_; }

  // Reads a string into text_: a view of the source when it has no escapes, else of scratch_.
  bool string() {
    if (!take('"')) return false;
    const char* run = p_;
    unsigned char high = 0;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      high |= c;
      ++p_;
    }
    if (p_ == end_) return false;
    if (high & 0x80 && !platform::is_valid_utf8(std::string_view(run, static_cast<std::size_t>(p_ - run))))
      return false;
    if (*p_ == '"') {
      text_ = std::string_view(run, static_cast<std::size_t>(p_ - run));
      ++p_;
      return true;
    }
    scratch_.assign(run, p_);
    return escaped_rest();
  }

  // The rest of a string after its first escape or stray control character, into scratch_.
  bool escaped_rest() {
    while (true) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        text_ = scratch_;
        return true;
      }
      if (c != '\\') return false;  // an unescaped control character
      ++p_;
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': scratch_.push_back('"'); break;
        case '\\': scratch_.push_back('\\'); break;
        case '/': scratch_.push_back('/'); break;
        case 'b': scratch_.push_back('\b'); break;
        case 'f': scratch_.push_back('\f'); break;
        case 'n': scratch_.push_back('\n'); break;
        case 'r': scratch_.push_back('\r'); break;
        case 't': scratch_.push_back('\t'); break;
        case 'u':
          if (!unicode_escape()) return false;
          break;
        default: return false;
      }
      const char* run = p_;
      unsigned char high = 0;
      while (p_ != end_) {
        const auto b = static_cast<unsigned char>(*p_);
        if (b == '"' || b == '\\' || b < 0x20) break;
        high |= b;
        ++p_;
      }
      const std::string_view plain(run, static_cast<std::size_t>(p_ - run));
      if (high & 0x80 && !platform::is_valid_utf8(plain)) return false;
      scratch_.append(plain);
    }
  }

 private:
  bool hex4(unsigned& v) {
    if (end_ - p_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // After "\u": a code point, a surrogate pair, or U+FFFD for a surrogate that has no partner
  // (the second escape of a high surrogate followed by a non-low one is read again on its own).
  bool unicode_escape() {
    unsigned cp = 0;
    if (!hex4(cp)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
        const char* save = p_;
        p_ += 2;
        unsigned lo = 0;
        if (!hex4(lo)) return false;
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        } else {
          p_ = save;
          cp = 0xFFFD;
        }
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    append_utf8(cp);
    return true;
  }

  void append_utf8(unsigned cp) {
    if (cp < 0x80) {
      scratch_.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      scratch_.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      scratch_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      scratch_.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      scratch_.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      scratch_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      scratch_.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      scratch_.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      scratch_.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      scratch_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  const char* p_;
  const char* end_;
  std::string_view text_;
  std::string scratch_;
};

// The end of the list that starts at text[0] == '[' (one past its ']'), skipping what lies in
// strings; npos when the text ends first. Only a split point: the list is read properly later.
std::size_t list_end(std::string_view text) {
  std::size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ']') return i + 1;
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    }
    ++i;
  }
  return std::string_view::npos;
}

// Both members of a tags text whose two lists are read side by side: {"<key>": [...],
// "<other key>": [...]}. False for any other shape, or anything the fast reader gives up on.
bool read_tags_split(std::string_view text, std::size_t expected_rows, SegmentTags& tags) {
  FastReader head(text);
  head.skip_ws();
  if (!head.take('{')) return false;
  head.skip_ws();
  if (!head.string()) return false;
  const bool handles_first = head.text() == "handles";
  if (!handles_first && head.text() != "blocks") return false;
  head.skip_ws();
  if (!head.take(':')) return false;
  head.skip_ws();
  const std::size_t first_at = static_cast<std::size_t>(head.position() - text.data());
  if (first_at >= text.size() || text[first_at] != '[') return false;
  const std::size_t first_len = list_end(text.substr(first_at));
  if (first_len == std::string_view::npos) return false;

  auto first = std::async(std::launch::async, [&] {
    ColumnBuilder col(expected_rows);
    return FastReader(text.substr(first_at, first_len)).document_list(col) ? col.take() : nullptr;
  });
  StringColumnPtr second;
  FastReader tail(text.substr(first_at + first_len));
  tail.skip_ws();
  if (tail.take(',')) {
    tail.skip_ws();
    if (tail.string() && tail.text() == (handles_first ? "blocks" : "handles")) {
      tail.skip_ws();
      ColumnBuilder col(expected_rows);
      if (tail.take(':') && (tail.skip_ws(), tail.list(col)) && (tail.skip_ws(), tail.take('}')) &&
          tail.finish())
        second = col.take();
    }
  }
  StringColumnPtr first_col = first.get();
  if (!first_col || !second) return false;
  tags.handles = handles_first ? std::move(first_col) : std::move(second);
  tags.blocks = handles_first ? std::move(second) : std::move(first_col);
  return true;
}

// The most rows a list text can hold: items are at least four bytes apart ("" and ","). The id
// array is reserved for that many once, so it never moves while it grows; pages it does not use
// are never touched, and it is trimmed when the list is read.
std::size_t expected_rows(std::string_view text) { return text.size() / 4 + 1; }

}  // namespace

std::string string_column_json(const StringColumn& col) {
  const ListWriter list(col);
  std::string out(list.size(), '\0');
  list.write(out.data());
  return out;
}

std::string segment_tags_json(const StringColumn& handles, const StringColumn& blocks) {
  static constexpr std::string_view kHead = "{\"handles\": ";
  static constexpr std::string_view kMiddle = ", \"blocks\": ";
  const ListWriter h(handles), b(blocks);
  std::string out(kHead.size() + h.size() + kMiddle.size() + b.size() + 1, '\0');
  char* p = out.data();
  std::memcpy(p, kHead.data(), kHead.size());
  p += kHead.size();
  h.write(p);
  p += h.size();
  std::memcpy(p, kMiddle.data(), kMiddle.size());
  p += kMiddle.size();
  b.write(p);
  out.back() = '}';
  return out;
}

void write_segment_texts(CachedDxf& record, const StringColumnPtr& layers, const SegmentTags& tags) {
  // Hundreds of megabytes each for a large plan: the two texts are written side by side.
  std::future<std::optional<std::string>> tag_text;
  if (tags.handles && tags.blocks) {
    tag_text = std::async(std::launch::async, [&tags] {
      return text_or_null([&] { return segment_tags_json(*tags.handles, *tags.blocks); });
    });
  }
  std::optional<std::string> layer_text;
  if (layers) layer_text = text_or_null([&] { return string_column_json(*layers); });
  if (layers) record.layers_json = std::move(layer_text);
  if (tag_text.valid()) record.segment_tags_json = tag_text.get();
}

std::string json_item_text(const ordered_json& item) {
  if (item.is_string()) return item.get<std::string>();
  if (item.is_null()) return std::string();
  return platform::json_dump(item, -1);
}

StringColumnPtr string_column_from_json_list(const ordered_json& list, JsonItemText item_text) {
  if (!list.is_array()) return nullptr;
  ColumnBuilder col(list.size());
  for (const auto& item : list) {
    if (item.is_string()) col.add(item.get_ref<const std::string&>());
    else col.add(item_text(item));
  }
  return col.take();
}

StringColumnPtr read_string_column_json(std::string_view text, JsonItemText item_text) {
  {
    ColumnBuilder col(expected_rows(text));
    if (FastReader(text).document_list(col)) return col.take();
  }
  return string_column_from_json_list(platform::json_parse(text), item_text);
}

SegmentTags read_segment_tags_json(std::string_view text, JsonItemText item_text) {
  SegmentTags tags;
  const std::size_t rows = expected_rows(text);
  if (read_tags_split(text, rows, tags)) return tags;
  tags = SegmentTags{};
  if (FastReader(text).document_tags(rows, tags.handles, tags.blocks)) return tags;
  const ordered_json doc = platform::json_parse(text);
  tags = SegmentTags{};
  if (!doc.is_object()) return tags;
  if (auto it = doc.find("handles"); it != doc.end()) tags.handles = string_column_from_json_list(*it, item_text);
  if (auto it = doc.find("blocks"); it != doc.end()) tags.blocks = string_column_from_json_list(*it, item_text);
  return tags;
}

}  // namespace velkora
