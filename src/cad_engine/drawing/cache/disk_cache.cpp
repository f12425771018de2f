#include "cad_engine/drawing/cache/disk_cache.h"
#include "platform/log_ignored.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <future>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

#include "cad_engine/drawing/cache/npy_format.h"
#include "cad_engine/drawing/cache/npz_file.h"
#include "cad_engine/drawing/cache/segment_text_json.h"
#include "cad_engine/drawing/segment_kind.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "engine_build_id.h"
#include "platform/atomic_file.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::int64_t kDefaultCapMb = 1024;
constexpr std::int64_t kMinCapMb = 64;
// Coordinates are stored as they are: deflated, they inflate at only a few hundred megabytes a
// second (about 3 s for the line buffer of a 90 MB plan), which would eat most of what the cache
// saves over reading the drawing; stored, a hit uses them in place in the mapped file. The byte
// arrays and texts, highly repetitive, shrink 30- to 100-fold at the fastest level.
constexpr int kDeflateLevel = 1;

std::string sha256_hex(std::string_view bytes) {
  const QByteArray digest = QCryptographicHash::hash(
      QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())),
      QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3;
  else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4;
  else return 0;
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  }
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b0 == 0xE0 && b1 < 0xA0) return 0;   // overlong
  if (b0 == 0xED && b1 > 0x9F) return 0;   // surrogate
  if (b0 == 0xF0 && b1 < 0x90) return 0;   // overlong
  if (b0 == 0xF4 && b1 > 0x8F) return 0;   // above U+10FFFF
  return n;
}

// File names must not depend on how a path with stray bytes happens to be decoded, so every byte
// that is not part of a valid UTF-8 sequence becomes one "?".
std::string utf8_or_question_marks(std::string_view s) {
  if (platform::is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s.substr(i));
    if (n == 0) {
      out += '?';
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// White space as text tools commonly strip it: ASCII blanks and controls 0x09-0x0D, 0x1C-0x1F,
// and the Unicode space characters.
bool is_space_code_point(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode_at(std::string_view s, std::size_t n) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (n) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

std::string_view strip_space(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = utf8_sequence_length(s);
    if (n == 0 || !is_space_code_point(decode_at(s, n))) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // The last code point starts at the last byte that is not a continuation byte.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const std::string_view tail = s.substr(start);
    const std::size_t n = utf8_sequence_length(tail);
    if (n != tail.size() || !is_space_code_point(decode_at(tail, n))) break;
    s.remove_suffix(n);
  }
  return s;
}

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Status of a regular file (links followed), or nothing.
std::optional<struct stat> regular_file_status(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st;
}

std::int64_t atime_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec;
}

// Marks a hit so that the size cap evicts it last: access time now (whole seconds), modification
// time kept. Many file systems do not update access times on reads, so this is done explicitly.
void touch_access_time(const fs::path& p) {
  struct timespec times[2] = {};
  times[0].tv_sec = std::time(nullptr);
  times[0].tv_nsec = 0;
  times[1].tv_nsec = UTIME_OMIT;
  (void)::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// Meta values are converted the way they are compared; a value of the wrong kind cannot be
// converted, and that makes the file a miss.
struct BadMeta {};

std::int64_t meta_int(const ordered_json& meta, const char* key) {
  const auto it = meta.find(key);
  if (it == meta.end()) return -1;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw BadMeta{};
    return it->get<std::int64_t>();
  }
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw BadMeta{};
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (it->is_string()) {
    if (auto v = platform::parse_int(it->get_ref<const std::string&>())) return *v;
  }
  throw BadMeta{};
}

std::string meta_text(const ordered_json& meta, const char* key, const std::string& fallback) {
  const auto it = meta.find(key);
  if (it == meta.end()) return fallback;
  if (!it->is_string()) throw BadMeta{};
  return it->get<std::string>();
}

double meta_float(const ordered_json& meta, const char* key) {
  const auto it = meta.find(key);
  if (it == meta.end()) return 0.0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    if (auto v = platform::parse_double(it->get_ref<const std::string&>())) return *v;
  }
  throw BadMeta{};
}

// The "meta" member as a JSON object; throws when it is missing, not UTF-8, not JSON or no object.
ordered_json read_meta(const npy::MappedNpz& npz) {
  if (!npz.contains("meta")) throw BadMeta{};
  // The reader refuses text that is not UTF-8 (inside strings, and any non-ASCII byte outside).
  const std::string text = npz.bytes("meta");
  platform::JsonReadOptions opts;
  opts.skip_bom = false;  // the writer never puts one there
  ordered_json meta = platform::json_parse(text, opts);
  if (!meta.is_object()) throw BadMeta{};
  return meta;
}

// The member holding one SegmentKind per segment; always written.
constexpr const char* kKindMember = "kind_per_seg";

bool known_segment_kinds(std::span<const std::uint8_t> kinds) {
  // Or-ing a flag keeps the loop branch-free over millions of bytes.
  bool ok = true;
  for (std::uint8_t k : kinds) ok &= k <= kMaxSegmentKind;
  return ok;
}

std::size_t segment_count_or_zero(const F64Array& buf) {
  if (!buf || buf->size() % kSegmentStride != 0) return 0;
  return buf->size() / kSegmentStride;
}

template <typename T>
bool is_per_segment(const platform::SharedArray<T>& a, std::size_t n_segments) {
  return a && !a->empty() && a->size() == n_segments;
}

// The JSON texts of a scene, each kept as a member of its own (the UTF-8 bytes of the text) rather
// than as a string inside "meta": the per-segment texts of a large drawing run to hundreds of
// megabytes, and as members they are read side by side as plain bytes instead of being escaped
// into and parsed back out of one JSON document.
using TextField = std::optional<std::string> CachedDxf::*;
constexpr std::array<std::pair<const char*, TextField>, 7> kTextMembers = {{
    {"stats_json", &CachedDxf::stats_json},
    {"layers_json", &CachedDxf::layers_json},
    {"inserts_json", &CachedDxf::inserts_json},
    {"segment_tags_json", &CachedDxf::segment_tags_json},
    {"fingerprints_json", &CachedDxf::fingerprints_json},
    {"clusters_json", &CachedDxf::clusters_json},
    {"exploded_json", &CachedDxf::exploded_json},
}};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Whether `s` is UTF-8. The per-segment texts are almost all ASCII, which is checked eight bytes
// at a time; the full check runs from the first byte that is not ASCII (the bytes before it are
// whole characters, so that check is exact).
bool is_utf8_text(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i == s.size() || platform::is_valid_utf8(s.substr(i));
}

// A text member as text; one that is not UTF-8 makes the file a miss.
std::string text_member(const npy::MappedNpz& npz, const char* key) {
  std::string text = npz.bytes(key);
  if (!is_utf8_text(text)) throw BadMeta{};
  return text;
}

}  // namespace

fs::path cache_dir() { return platform::home_dir() / ".qirana_cache"; }

std::uint64_t cache_max_bytes() {
  std::int64_t mb = kDefaultCapMb;
  if (const std::optional<std::string> raw = platform::env_get("TOMREL_CACHE_MAX_MB")) {
    const std::string_view trimmed = strip_space(*raw);
    if (!trimmed.empty()) {
      if (const auto v = platform::parse_int(trimmed)) mb = std::max(kMinCapMb, *v);
    }
  }
  // A cap beyond what a disk can hold is no cap; keep the product inside 64 bits.
  const auto umb = static_cast<std::uint64_t>(mb);
  if (umb > std::numeric_limits<std::uint64_t>::max() / kMiB)
    return std::numeric_limits<std::uint64_t>::max();
  return umb * kMiB;
}

const std::string& app_fingerprint() {
  static const std::string fp = [] {
    std::string text = "v" + std::to_string(DISK_CACHE_VERSION) + VELKORA_ENGINE_SOURCE_HASH;
    return sha256_hex(text).substr(0, 16);
  }();
  return fp;
}

std::string normalize_mode_key(std::optional<std::string_view> mode_key) {
  if (!mode_key) return {};
  return std::string(strip_space(*mode_key));
}

fs::path disk_cache_file(const fs::path& drawing, std::optional<std::string_view> mode_key) {
  const std::string text = platform::resolved_path_text(drawing) + "|mode=" +
                           normalize_mode_key(mode_key);
  return cache_dir() / (sha256_hex(utf8_or_question_marks(text)).substr(0, 32) + ".npz");
}

CachedDxfPtr disk_cache_load(const fs::path& drawing, std::optional<std::string_view> mode_key) {
  try {
    if (!regular_file_status(drawing)) return nullptr;
    const fs::path file = disk_cache_file(drawing, mode_key);
    if (!regular_file_status(file)) return nullptr;
    const std::optional<std::int64_t> mtime = platform::mtime_ns(drawing);
    const std::optional<std::uint64_t> size = platform::file_size(drawing);
    if (!mtime || !size) return nullptr;

    const npy::MappedNpz npz = npy::MappedNpz::open(file);
    if (!npz.contains("buf")) return nullptr;
    // The line buffer is by far the largest member: it is used where it lies in the mapped file
    // (its checksum verified on several threads) while the meta data is checked. On a miss the
    // futures' destructors wait for their threads.
    auto buf_future = std::async(std::launch::async, [&npz] { return npz.f64("buf"); });
    const ordered_json meta = read_meta(npz);
    if (meta_int(meta, "version") != DISK_CACHE_VERSION) return nullptr;
    if (meta_int(meta, "mtime_ns") != *mtime) return nullptr;
    if (meta_int(meta, "file_size") != static_cast<std::int64_t>(*size)) return nullptr;
    if (meta_text(meta, "app_fp", "") != app_fingerprint()) return nullptr;
    if (meta_text(meta, "mode_key", "") != normalize_mode_key(mode_key)) return nullptr;

    // The texts are inflated side by side.
    std::vector<std::pair<TextField, std::future<std::string>>> texts;
    for (const auto& [key, field] : kTextMembers) {
      if (!npz.contains(key)) continue;
      texts.emplace_back(field, std::async(std::launch::async,
                                           [&npz, key = key] { return text_member(npz, key); }));
    }

    auto entry = std::make_shared<CachedDxf>();
    entry->buf = buf_future.get();
    const std::size_t n_segments = segment_count_or_zero(entry->buf);
    if (n_segments < kDiskCacheMinSegments) return nullptr;
    // An array that does not fit the scene would only fail later, on the GUI thread, while the
    // scene is installed; such a file is treated as damaged.
    if (npz.contains("fill_buf")) {
      F64Array fill = npz.f64("fill_buf");
      if (fill.size() % 9 != 0) return nullptr;
      if (!fill.empty()) entry->fill_buf = std::move(fill);
    }
    for (auto [key, slot] : {std::pair{"linetype_per_seg", &entry->linetype_per_seg},
                             std::pair{"alpha_per_seg", &entry->alpha_per_seg}}) {
      if (!npz.contains(key)) continue;
      U8Array arr = npz.u8(key);
      if (arr.empty()) continue;
      if (arr.size() != n_segments) return nullptr;
      *slot = std::move(arr);
    }
    // Which segments are line work decides what the cable tools measure: a file without the
    // kinds (written before they were kept) or with kinds that do not fit is read anew from the
    // drawing rather than taken as all line work.
    if (!npz.contains(kKindMember)) return nullptr;
    U8Array kinds = npz.u8(kKindMember);
    if (kinds.size() != n_segments || !known_segment_kinds(kinds.span())) return nullptr;
    entry->kind_per_seg = std::move(kinds);

    entry->mtime_ns = *mtime;
    entry->origin_x = meta_float(meta, "origin_x");
    entry->origin_y = meta_float(meta, "origin_y");
    entry->name = meta_text(meta, "name", drawing.filename().string());
    entry->ins_units = meta_text(meta, "ins_units", "—");
    for (auto& [field, text] : texts) (*entry).*field = text.get();

    touch_access_time(file);
    return entry;
  } catch (...) {
    // Damaged archives, foreign members, meta of the wrong kind, exhausted memory: all a miss.
    platform::log_ignored("disk cache: entry unreadable, taken as a miss");
    return nullptr;
  }
}

std::optional<DrawingStamp> drawing_stamp(const fs::path& drawing) {
  const std::optional<std::int64_t> mtime = platform::mtime_ns(drawing);
  const std::optional<std::uint64_t> size = platform::file_size(drawing);
  if (!mtime || !size) return std::nullopt;
  return DrawingStamp{*mtime, *size};
}

bool disk_cache_save(const fs::path& drawing, const CachedDxf& entry,
                     std::optional<std::string_view> mode_key, std::optional<DrawingStamp> stamp) {
  try {
    if (!regular_file_status(drawing)) return false;
    if (!stamp) stamp = drawing_stamp(drawing);
    if (!stamp) return false;
    const std::optional<std::int64_t> mtime = stamp->mtime_ns;
    const std::optional<std::uint64_t> size = stamp->size;

    const fs::path dir = cache_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows up as a failed write below

    const std::size_t n_segments = segment_count_or_zero(entry.buf);
    if (n_segments < kDiskCacheMinSegments) return false;

    const std::string abs_path = platform::resolved_path_text(drawing);
    const std::string mk = normalize_mode_key(mode_key);
    // Text that is not UTF-8 could not be read back as the same text.
    for (const std::string* t : {&abs_path, &mk, &entry.name, &entry.ins_units}) {
      if (!platform::is_valid_utf8(*t)) return false;
    }
    for (const auto& [key, field] : kTextMembers) {
      const std::optional<std::string>& t = entry.*field;
      if (t && !is_utf8_text(*t)) return false;
    }
    ordered_json meta = ordered_json::object();
    meta["version"] = DISK_CACHE_VERSION;
    meta["app_fp"] = app_fingerprint();
    meta["mtime_ns"] = *mtime;
    meta["file_size"] = *size;
    meta["abs_path"] = abs_path;
    meta["mode_key"] = mk;
    meta["origin_x"] = entry.origin_x;
    meta["origin_y"] = entry.origin_y;
    meta["name"] = entry.name;
    meta["ins_units"] = entry.ins_units;
    meta["mtime_ns_inner"] = entry.mtime_ns;
    const std::string meta_bytes = platform::json_dump(meta, -1);

    npy::NpzFileWriter npz;
    npz.add_stored("buf", std::span<const double>(*entry.buf));
    npz.add_deflated("meta", bytes_of(meta_bytes), kDeflateLevel);
    if (entry.fill_buf && !entry.fill_buf->empty())
      npz.add_stored("fill_buf", std::span<const double>(*entry.fill_buf));
    if (is_per_segment(entry.linetype_per_seg, n_segments))
      npz.add_deflated("linetype_per_seg", std::span<const std::uint8_t>(*entry.linetype_per_seg), kDeflateLevel);
    if (is_per_segment(entry.alpha_per_seg, n_segments))
      npz.add_deflated("alpha_per_seg", std::span<const std::uint8_t>(*entry.alpha_per_seg), kDeflateLevel);
    if (is_per_segment(entry.kind_per_seg, n_segments)) {
      npz.add_deflated(kKindMember, std::span<const std::uint8_t>(*entry.kind_per_seg), kDeflateLevel);
    } else {
      // A record without kinds counts every segment as line work; the file says so in full, so
      // that a file without the member always means one written before kinds were kept.
      npz.add_deflated(
          kKindMember, n_segments,
          [](std::span<char> out) { std::fill(out.begin(), out.end(), static_cast<char>(SEGMENT_LINE_WORK)); },
          kDeflateLevel);
    }
    for (const auto& [key, field] : kTextMembers) {
      if (const std::optional<std::string>& t = entry.*field) {
        npz.add_deflated(key, bytes_of(*t), kDeflateLevel);
      } else if (const auto it = entry.text_pieces.find(key); it != entry.text_pieces.end() && it->second) {
        // Made when the archive reaches it, and let go once written.
        npz.add_deflated_later(
            key,
            [make = it->second] {
              TextPieces text = make();
              return npy::NpzFileWriter::Produced{text.size, std::move(text.next)};
            },
            kDeflateLevel);
      }
    }
    // A record of values without its per-segment texts: they are written piece by piece from the
    // columns (hundreds of megabytes each for a large plan, never held whole).
    if (entry.values) {
      const CachedSceneValues& v = *entry.values;
      if (!entry.layers_json && v.layers) {
        TextPieces text = string_column_json_pieces(*v.layers);
        npz.add_deflated("layers_json", text.size, std::move(text.next), kDeflateLevel);
      }
      if (!entry.segment_tags_json && v.tags.handles && v.tags.blocks) {
        TextPieces text = segment_tags_json_pieces(*v.tags.handles, *v.tags.blocks);
        npz.add_deflated("segment_tags_json", text.size, std::move(text.next), kDeflateLevel);
      }
    }

    const fs::path target = disk_cache_file(drawing, mode_key);
    // Written straight from the scene's memory, flushed to disk and renamed over the target: a
    // reader (or a later run after a crash) sees the old file or the new one. A temporary left by
    // a killed save ends in ".tmp" and goes with the next cap pass or start-up purge.
    npz.write_atomic(target);

    try {
      enforce_disk_cache_cap(dir, cache_max_bytes(), target);
    } catch (...) {
      platform::log_ignored("disk cache: size cap after a save, left for the next save");
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool save_disk_cache_entry(const fs::path& drawing, std::string_view mode_key,
                           const DxfLoadResult& result, std::optional<std::string> clusters_json,
                           std::optional<std::string> exploded_json) {
  try {
    const std::optional<std::int64_t> mtime = platform::mtime_ns(drawing);
    if (!mtime) return false;
    const CachedDxf entry = cached_dxf_from_load_result(result, *mtime, std::move(clusters_json),
                                                        std::move(exploded_json));
    return disk_cache_save(drawing, entry, mode_key);
  } catch (...) {
    return false;
  }
}

std::size_t enforce_disk_cache_cap(const fs::path& dir, std::uint64_t cap_bytes,
                                   const fs::path& keep) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  struct Candidate {
    std::int64_t atime;
    std::uint64_t size;
    fs::path path;
  };
  std::vector<Candidate> npz_files;
  std::uint64_t total = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    const std::string name = p.filename().string();
    const bool is_npz = ends_with(name, ".npz");
    if (!is_npz && !ends_with(name, ".pkl") && !ends_with(name, ".tmp")) continue;
    const auto st = regular_file_status(p);
    if (!st) continue;
    if (!is_npz) {
      // Left-overs of older formats and of interrupted saves never count toward the cap.
      std::error_code rm;
      fs::remove(p, rm);
      continue;
    }
    const auto sz = static_cast<std::uint64_t>(st->st_size);
    total += sz;
    npz_files.push_back({atime_ns(*st), sz, p});
  }
  if (total <= cap_bytes) return 0;
  std::sort(npz_files.begin(), npz_files.end(), [](const Candidate& a, const Candidate& b) {
    if (a.atime != b.atime) return a.atime < b.atime;
    if (a.size != b.size) return a.size < b.size;
    return a.path.native() < b.path.native();
  });
  const std::string keep_name = keep.filename().string();
  std::size_t deleted = 0;
  for (const Candidate& c : npz_files) {
    if (total <= cap_bytes) break;
    if (c.path.filename().string() == keep_name) continue;
    std::error_code rm;
    if (fs::remove(c.path, rm) && !rm) {
      total -= c.size;
      ++deleted;
    }
  }
  return deleted;
}

int disk_cache_purge_invalid() {
  try {
    const fs::path dir = cache_dir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    const std::string& fp = app_fingerprint();
    int deleted = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      const std::string name = p.filename().string();
      if (!regular_file_status(p)) continue;
      if (ends_with(name, ".tmp")) {
        // Only an interrupted save leaves one; nothing writes while the program starts.
        std::error_code rm;
        fs::remove(p, rm);
        continue;
      }
      if (!ends_with(name, ".npz")) continue;
      bool bad = false;
      try {
        // The reader is closed at the end of this block, before the file is deleted.
        const npy::MappedNpz npz = npy::MappedNpz::open(p);
        const ordered_json meta = read_meta(npz);
        bad = meta_int(meta, "version") != DISK_CACHE_VERSION || meta_text(meta, "app_fp", "") != fp;
      } catch (...) {
        platform::log_ignored("disk cache purge: entry unreadable, removed");
        bad = true;
      }
      if (!bad) continue;
      std::error_code rm;
      if (fs::remove(p, rm) && !rm) ++deleted;
    }
    return deleted;
  } catch (...) {
    platform::log_ignored("disk cache purge: cut short");
    return 0;
  }
}

}  // namespace velkora
