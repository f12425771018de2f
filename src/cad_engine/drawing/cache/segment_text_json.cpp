#include "cad_engine/drawing/cache/segment_text_json.h"
#include "platform/log_ignored.h"

#include <string.h>    // memmem
#include <sys/mman.h>  // madvise

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/json_text.h"
#include "platform/parallel.h"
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

// One column's JSON list, "[", the quoted texts joined by ", ", "]", written range by range: the
// offset of every kRowsPerChunk-th row in the text is known, so that the rows of a range are
// written on several threads, each slice of rows from where it starts.
class ListRanges {
 public:
  explicit ListRanges(const StringColumn& col) : col_(col), quoted_(col.table) {
    const std::size_t rows = col.ids.size();
    const std::size_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
    std::vector<std::size_t> bytes(chunks, 0);
    const std::size_t table_size = col.table.size();
    platform::run_parallel(
        chunks,
        [&](std::size_t c) {
          std::size_t n = 0;
          const std::size_t end = std::min(rows, (c + 1) * kRowsPerChunk);
          col.ids.visit([&](auto ids) {
            for (std::size_t i = c * kRowsPerChunk; i < end; ++i) {
              const std::uint32_t id = ids[i];
              if (id >= table_size) throw std::out_of_range("metin sütununda tablo dışı kimlik");
              n += quoted_.size_of(id) + (i != 0 ? 2 : 0);
            }
          });
          bytes[c] = n;
        },
        kThreads);
    chunk_start_.assign(chunks + 1, 1);
    for (std::size_t c = 0; c < chunks; ++c) chunk_start_[c + 1] = chunk_start_[c] + bytes[c];
    size_ = chunk_start_.back() + 1;
  }
  std::size_t size() const { return size_; }

  // Writes bytes [from, from + out.size()) of the list into `out`.
  void write_range(std::size_t from, std::span<char> out) const {
    const std::size_t to = from + out.size();
    if (from == 0 && to > 0) out[0] = '[';
    if (from < size_ && to >= size_) out[size_ - 1 - from] = ']';
    const std::size_t lo = std::max<std::size_t>(from, 1), hi = std::min(to, size_ - 1);
    if (lo >= hi) return;
    // The chunks that reach into [lo, hi).
    const std::size_t first =
        static_cast<std::size_t>(std::upper_bound(chunk_start_.begin(), chunk_start_.end(), lo) - chunk_start_.begin()) - 1;
    const std::size_t last =
        static_cast<std::size_t>(std::lower_bound(chunk_start_.begin(), chunk_start_.end(), hi) - chunk_start_.begin());
    const std::size_t rows = col_.ids.size();
    platform::run_parallel(
        last - first,
        [&](std::size_t k) {
          const std::size_t c = first + k;
          std::size_t at = chunk_start_[c];
          // Copies the part of `bytes`, which lies at `at` in the list, that falls in [lo, hi).
          const auto put = [&](std::string_view bytes) {
            const std::size_t end = at + bytes.size();
            if (end > lo && at < hi) {
              const std::size_t b = std::max(at, lo), e = std::min(end, hi);
              std::memcpy(out.data() + (b - from), bytes.data() + (b - at), e - b);
            }
            at = end;
          };
          const std::size_t end = std::min(rows, (c + 1) * kRowsPerChunk);
          col_.ids.visit([&](auto ids) {
            for (std::size_t i = c * kRowsPerChunk; i < end && at < hi; ++i) {
              if (i != 0) put(", ");
              const std::uint32_t id = ids[i];
              put(std::string_view(quoted_.data_of(id), quoted_.size_of(id)));
            }
          });
        },
        kThreads);
  }

 private:
  static constexpr unsigned kThreads = 8;
  const StringColumn& col_;
  QuotedTable quoted_;
  std::vector<std::size_t> chunk_start_;  // offset of each chunk's first byte, then of the "]"
  std::size_t size_ = 0;
};

template <typename Make>
std::optional<std::string> text_or_null(Make make) {
  try {
    return make();
  } catch (const std::exception& e) {
    // Left out of the record; its readers treat a missing text as absent.
    platform::log_ignored("cache record: per-segment text could not be made, left out", e);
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

  // The column as it stands, its id array not trimmed (a slice that is merged into another).
  std::shared_ptr<StringColumn> release() { return std::move(col_); }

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
  explicit FastReader(std::string_view text, std::size_t offset = 0)
      : begin_(text.data()), p_(text.data() + offset), end_(text.data() + text.size()) {}

  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  void seek(std::size_t offset) { p_ = begin_ + offset; }

  // Pieces of the grammar, for the readers that split a text between threads.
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

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string_view text_;
  std::string scratch_;
};

// ---------------------------------------------------------------------------------------------
// Lists read in slices
//
// A list of a large plan's texts is cut into slices interned on threads of their own. A slice
// start is a guess (", " before a quote); it counts only when the slice before it, read from a
// known item start, ends exactly there, and a slice whose start was wrong is read again from the
// true position. The slices' tables are then merged in order, so that ids are numbered by first
// occurrence exactly as one reader going through the whole list numbers them.

constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);

struct ColumnSlice {
  std::size_t start = 0;  // offset of its first item
  std::size_t stop = kNoStop;  // it ends at the first item start at or past this
  std::size_t end = 0;    // the item start where it ended, or one past the list's ']'
  bool closed = false;
  bool ok = false;        // false: the fast reader gave up (or was never run)
  std::shared_ptr<StringColumn> col;
};

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

void read_column_slice(std::string_view text, ColumnSlice& slice) {
  const std::size_t span = slice.stop == kNoStop ? text.size() - slice.start : slice.stop - slice.start;
  ColumnBuilder out(span / 4 + 16);
  FastReader r(text, slice.start);
  slice.ok = false;
  while (true) {
    if (!r.string()) return;
    out.add(r.text());
    r.skip_ws();
    if (r.take(',')) {
      r.skip_ws();
      if (r.offset() >= slice.stop) {
        slice.end = r.offset();
        break;
      }
      continue;
    }
    if (!r.take(']')) return;
    slice.end = r.offset();
    slice.closed = true;
    break;
  }
  slice.col = out.release();
  slice.ok = true;
}

// The first offset in [from, limit) that looks like an item start: ',' and white space before '"'.
std::size_t guess_item_start(std::string_view text, std::size_t from, std::size_t limit) {
  for (std::size_t i = text.find(',', from); i < limit && i != std::string_view::npos;
       i = text.find(',', i + 1)) {
    std::size_t j = i + 1;
    while (j < text.size() && is_ws(text[j])) ++j;
    if (j < text.size() && text[j] == '"') return j;
  }
  return std::string_view::npos;
}

std::size_t thread_budget(const platform::JsonSplit& split) {
  return split.max_threads ? split.max_threads : std::max(1u, std::thread::hardware_concurrency());
}

// Faults in the pages of a freshly reserved id array from several threads at once: one thread
// taking tens of thousands of page faults in a row is a good part of a merge's time. Only a hint
// to the kernel (older kernels refuse it); the array is then filled as usual.
template <typename W>
void populate_side_by_side(std::vector<W>& v, std::size_t threads) {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  constexpr std::uintptr_t kPage = 4096;
  const std::size_t bytes = v.capacity() * sizeof(W);
  if (bytes < (std::size_t{16} << 20) || threads < 2) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last <= first) return;
  std::vector<std::future<void>> running;
  for (std::size_t t = 0; t < threads; ++t) {
    const std::uintptr_t b = (first + (last - first) / threads * t) & ~(kPage - 1);
    const std::uintptr_t e = t + 1 == threads ? last : (first + (last - first) / threads * (t + 1)) & ~(kPage - 1);
    if (e <= b) continue;
    running.push_back(std::async(std::launch::async, [b, e] {
      (void)::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
    }));
  }
  for (auto& f : running) f.get();
#else
  (void)v;
  (void)threads;
#endif
}

// Ids of the merged table's texts by hash. The texts stay in the table, which is reserved up
// front so that they never move.
class TableIndex {
 public:
  TableIndex(const std::vector<std::string>& table, std::size_t capacity) : table_(table) {
    std::size_t n = 64;
    while (n < capacity * 2) n *= 2;
    slots_.assign(n, 0);
    hashes_.reserve(capacity);
  }

  // The id of `text`, or npos.
  std::uint32_t find(std::string_view text, std::size_t h) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint32_t s = slots_[i];
      if (s == 0) return kNone;
      if (hashes_[s - 1] == h && table_[s - 1] == text) return s - 1;
    }
  }

  // Records that table_[id] (the next id) has hash h; the table must hold fewer texts than the
  // capacity given.
  void add(std::size_t h) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    hashes_.push_back(h);
    slots_[i] = static_cast<std::uint32_t>(hashes_.size());
  }

  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

 private:
  const std::vector<std::string>& table_;
  std::vector<std::uint32_t> slots_;  // id + 1, 0 for an empty slot
  std::vector<std::size_t> hashes_;   // by id
};

// The slices' columns as one: texts new to the merged table appended in slice order, every id
// mapped to its merged id.
StringColumnPtr merge_slices(std::vector<ColumnSlice>& parts) {
  std::shared_ptr<StringColumn> out = std::move(parts[0].col);
  if (parts.size() == 1) {
    out->ids.shrink_to_fit();
    return out;
  }
  std::size_t table_size = out->table.size(), rows = out->ids.size();
  for (std::size_t c = 1; c < parts.size(); ++c) {
    table_size += parts[c].col->table.size();
    rows += parts[c].col->ids.size();
  }
  out->table.reserve(table_size);
  TableIndex index(out->table, table_size);
  const std::hash<std::string_view> hash;
  for (const std::string& t : out->table) index.add(hash(t));
  std::vector<std::vector<std::uint32_t>> maps(parts.size());
  for (std::size_t c = 1; c < parts.size(); ++c) {
    auto& local = parts[c].col->table;
    maps[c].resize(local.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
      const std::size_t h = hash(local[i]);
      std::uint32_t id = index.find(local[i], h);
      if (id == TableIndex::kNone) {
        id = static_cast<std::uint32_t>(out->table.size());
        out->table.push_back(std::move(local[i]));
        index.add(h);
      }
      maps[c][i] = id;
    }
  }
  // The merged ids, at the width the merged table needs: the first slice's copied into an array
  // of the full length, the others mapped into it side by side.
  std::vector<std::size_t> offset(parts.size() + 1, 0);
  for (std::size_t c = 0; c < parts.size(); ++c) {
    offset[c + 1] = offset[c] + (c == 0 ? out->ids.size() : parts[c].col->ids.size());
  }
  TextIds merged = TextIds::with_bound(out->table.size());
  merged.visit_storage([&](auto& ids) {
    ids.reserve(rows);
    populate_side_by_side(ids, parts.size());
    ids.resize(rows);
    std::vector<std::future<void>> running;
    for (std::size_t c = 0; c < parts.size(); ++c) {
      running.push_back(std::async(std::launch::async, [&, c] {
        using W = typename std::decay_t<decltype(ids)>::value_type;
        W* dst = ids.data() + offset[c];
        if (c == 0) {
          // Its ids name texts that kept their place in the merged table.
          out->ids.visit([&](auto src) { std::copy(src.begin(), src.end(), dst); });
          return;
        }
        const auto& map = maps[c];
        parts[c].col->ids.visit([&](auto src) {
          for (std::size_t i = 0; i < src.size(); ++i) dst[i] = static_cast<W>(map[src[i]]);
        });
        parts[c].col.reset();
      }));
    }
    for (auto& f : running) f.get();
  });
  out->ids = std::move(merged);
  return out;
}

// The list of strings that starts at text[begin] == '['. Slice starts are guessed within
// [begin, hint_end), where the list is expected to end. Sets `end` to one past its ']'. Null when
// the fast reader gives up anywhere in the true reading (the caller then takes the general path).
StringColumnPtr read_list_in_slices(std::string_view text, std::size_t begin, std::size_t hint_end,
                                    const platform::JsonSplit& split, std::size_t& end) {
  FastReader head(text, begin);
  if (!head.take('[')) return nullptr;
  head.skip_ws();
  if (head.take(']')) {
    end = head.offset();
    return std::make_shared<StringColumn>();
  }
  const std::size_t first_item = head.offset();
  hint_end = std::clamp(hint_end, first_item, text.size());
  const std::size_t span = hint_end - first_item;
  const std::size_t per_slice = std::max<std::size_t>(1, split.min_slice_bytes);
  std::size_t slices = std::min(thread_budget(split), span / per_slice);
  if (text.size() < split.min_text_bytes) slices = 1;

  std::vector<ColumnSlice> parts(1);
  parts[0].start = first_item;
  for (std::size_t c = 1; c < slices; ++c) {
    const std::size_t from = first_item + span * c / slices;
    const std::size_t next = first_item + span * (c + 1) / slices;
    const std::size_t at = guess_item_start(text, std::max(from, parts.back().start + 1), next);
    if (at == std::string_view::npos) continue;
    parts.emplace_back().start = at;
  }
  for (std::size_t c = 0; c + 1 < parts.size(); ++c) parts[c].stop = parts[c + 1].start;
  {
    std::vector<std::future<void>> running;
    for (std::size_t c = 1; c < parts.size(); ++c) {
      running.push_back(std::async(std::launch::async, [&text, &parts, c] { read_column_slice(text, parts[c]); }));
    }
    read_column_slice(text, parts[0]);
    for (auto& f : running) f.get();
  }
  // Stitched in order; a slice whose start was a wrong guess is read again from the true start.
  std::size_t true_start = first_item;
  std::size_t taken = 0;
  for (std::size_t c = 0; c < parts.size(); ++c) {
    ColumnSlice& p = parts[c];
    if (p.start != true_start || !p.ok) {
      if (p.start == true_start) return nullptr;
      ColumnSlice again;
      again.start = true_start;
      again.stop = p.stop;
      read_column_slice(text, again);
      if (!again.ok) return nullptr;
      p = std::move(again);
    }
    taken = c + 1;
    true_start = p.end;
    if (p.closed) break;
  }
  if (taken == 0 || !parts[taken - 1].closed) return nullptr;
  end = parts[taken - 1].end;
  parts.resize(taken);
  return merge_slices(parts);
}

// Where the member key `key` (quotes included) of an object of lists begins after `from`, or
// npos: a quote that no backslash escapes, the key, white space and ':'. A list of strings cannot
// hold that sequence, so the first such place is the key. Searched by several threads.
std::size_t find_member_key(std::string_view text, std::size_t from, std::string_view key,
                            const platform::JsonSplit& split) {
  if (from >= text.size()) return std::string_view::npos;
  const auto valid = [&](std::size_t at) {
    std::size_t bs = 0;
    while (at > bs && text[at - 1 - bs] == '\\') ++bs;
    if (bs % 2) return false;
    std::size_t j = at + key.size();
    while (j < text.size() && is_ws(text[j])) ++j;
    return j < text.size() && text[j] == ':';
  };
  const auto search = [&](std::size_t b, std::size_t e) {
    // Hits that start in [b, e).
    const std::size_t last = std::min(text.size(), e + key.size() - 1);
    const char* base = text.data();
    std::size_t at = b;
    while (at < e) {
      const void* hit = ::memmem(base + at, last - at, key.data(), key.size());
      if (!hit) return std::string_view::npos;
      const auto pos = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      if (pos >= e) return std::string_view::npos;
      if (valid(pos)) return pos;
      at = pos + 1;
    }
    return std::string_view::npos;
  };
  const std::size_t span = text.size() - from;
  const std::size_t pieces = std::clamp<std::size_t>(span / (std::size_t{4} << 20), 1, thread_budget(split));
  if (pieces == 1) return search(from, text.size());
  std::vector<std::future<std::size_t>> running;
  for (std::size_t c = 0; c < pieces; ++c) {
    const std::size_t b = from + span * c / pieces, e = from + span * (c + 1) / pieces;
    running.push_back(std::async(std::launch::async, search, b, e));
  }
  std::size_t best = std::string_view::npos;
  for (auto& f : running) best = std::min(best, f.get());
  return best;
}

// Where the list of the member whose key starts at `key_at` begins ('['), or npos.
std::size_t list_after_key(std::string_view text, std::size_t key_at) {
  FastReader r(text, key_at);
  if (!r.string()) return std::string_view::npos;
  r.skip_ws();
  if (!r.take(':')) return std::string_view::npos;
  r.skip_ws();
  const std::size_t at = r.offset();
  return at < text.size() && text[at] == '[' ? at : std::string_view::npos;
}

// A list read in slices on a thread of its own; `end` as read_list_in_slices sets it.
struct ListRead {
  std::size_t at = std::string_view::npos;
  std::size_t end = 0;
  std::future<StringColumnPtr> column;
};

// A tags text {"handles": [...], "blocks": [...]} (either member alone, either order), each list
// read in slices. The second list is read beside the first from where its key is found; that
// start counts only when reading on from the first list arrives exactly there. False for any
// other shape, or anything the fast reader gives up on.
bool read_tags_in_slices(std::string_view text, const platform::JsonSplit& split, SegmentTags& tags) {
  FastReader r(text);
  r.skip_ws();
  if (!r.take('{')) return false;
  r.skip_ws();
  if (r.take('}')) return r.finish();
  ListRead ahead;
  while (true) {
    r.skip_ws();
    if (!r.string()) return false;
    const bool handles = r.text() == "handles";
    if (!handles && r.text() != "blocks") return false;
    StringColumnPtr& slot = handles ? tags.handles : tags.blocks;
    if (slot) return false;  // a repeated member: the general path
    r.skip_ws();
    if (!r.take(':')) return false;
    r.skip_ws();
    const std::size_t list_at = r.offset();
    std::size_t end = 0;
    if (ahead.column.valid() && ahead.at == list_at) {
      slot = ahead.column.get();
      end = ahead.end;
    } else {
      std::size_t hint = text.size();
      if (!ahead.column.valid()) {
        const std::size_t other = find_member_key(text, list_at, handles ? "\"blocks\"" : "\"handles\"", split);
        if (other != std::string_view::npos) {
          hint = other;
          ahead.at = list_after_key(text, other);
          if (ahead.at != std::string_view::npos && ahead.at > list_at) {
            ahead.column = std::async(std::launch::async, [text, split, &ahead] {
              return read_list_in_slices(text, ahead.at, text.size(), split, ahead.end);
            });
          }
        }
      }
      slot = read_list_in_slices(text, list_at, hint, split, end);
    }
    if (!slot) return false;
    r.seek(end);
    r.skip_ws();
    if (r.take(',')) continue;
    if (r.take('}')) return r.finish();
    return false;
  }
}

}  // namespace

namespace {

// The whole text of pieces, written in one go.
std::string whole_text(TextPieces pieces) {
  std::string out(pieces.size, '\0');
  if (!out.empty()) pieces.next(std::span<char>(out.data(), out.size()));
  return out;
}

}  // namespace

std::string string_column_json(const StringColumn& col) { return whole_text(string_column_json_pieces(col)); }

std::string segment_tags_json(const StringColumn& handles, const StringColumn& blocks) {
  return whole_text(segment_tags_json_pieces(handles, blocks));
}

TextPieces string_column_json_pieces(const StringColumn& col) {
  auto list = std::make_shared<const ListRanges>(col);
  auto at = std::make_shared<std::size_t>(0);
  return {list->size(), [list, at](std::span<char> out) {
            list->write_range(*at, out);
            *at += out.size();
          }};
}

TextPieces segment_tags_json_pieces(const StringColumn& handles, const StringColumn& blocks) {
  static constexpr std::string_view kHead = "{\"handles\": ";
  static constexpr std::string_view kMiddle = ", \"blocks\": ";
  struct State {
    ListRanges h, b;
    std::size_t at = 0;
    State(const StringColumn& hc, const StringColumn& bc) : h(hc), b(bc) {}
  };
  auto st = std::make_shared<State>(handles, blocks);
  const std::size_t size = kHead.size() + st->h.size() + kMiddle.size() + st->b.size() + 1;
  return {size, [st](std::span<char> out) {
            const std::size_t from = st->at, to = from + out.size();
            std::size_t part = 0;  // where the part at hand begins in the text
            // Writes what falls in [from, to) of a part of `n` bytes: fixed bytes, or a list's range.
            const auto take = [&](std::size_t n, const std::string_view* fixed, const ListRanges* list) {
              const std::size_t b = std::max(from, part), e = std::min(to, part + n);
              if (b < e) {
                if (fixed) std::memcpy(out.data() + (b - from), fixed->data() + (b - part), e - b);
                else list->write_range(b - part, out.subspan(b - from, e - b));
              }
              part += n;
            };
            static constexpr std::string_view kEnd = "}";
            take(kHead.size(), &kHead, nullptr);
            take(st->h.size(), nullptr, &st->h);
            take(kMiddle.size(), &kMiddle, nullptr);
            take(st->b.size(), nullptr, &st->b);
            take(kEnd.size(), &kEnd, nullptr);
            st->at = to;
          }};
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

StringColumnPtr read_string_column_json(std::string_view text, JsonItemText item_text,
                                        const platform::JsonSplit& split) {
  try {
    FastReader r(text);
    r.skip_ws();
    std::size_t end = 0;
    if (StringColumnPtr col = read_list_in_slices(text, r.offset(), text.size(), split, end)) {
      r.seek(end);
      if (r.finish()) return col;
    }
  } catch (const std::system_error& e) {
    // No threads to be had: the general path below reads the text all the same.
    platform::log_ignored("segment texts: no threads for the fast read, read on one", e);
  }
  return string_column_from_json_list(platform::json_parse_parallel(text, {}, split), item_text);
}

SegmentTags read_segment_tags_json(std::string_view text, JsonItemText item_text,
                                   const platform::JsonSplit& split) {
  SegmentTags tags;
  try {
    if (read_tags_in_slices(text, split, tags)) return tags;
  } catch (const std::system_error& e) {
    // No threads to be had: the general path below reads the text all the same.
    platform::log_ignored("segment texts: no threads for the fast read, read on one", e);
  }
  const ordered_json doc = platform::json_parse_parallel(text, {}, split);
  tags = SegmentTags{};
  if (!doc.is_object()) return tags;
  if (auto it = doc.find("handles"); it != doc.end()) tags.handles = string_column_from_json_list(*it, item_text);
  if (auto it = doc.find("blocks"); it != doc.end()) tags.blocks = string_column_from_json_list(*it, item_text);
  return tags;
}

}  // namespace velkora
