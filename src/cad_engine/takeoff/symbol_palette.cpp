#include "cad_engine/takeoff/symbol_palette.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Absent and blank input both become "", which gives the callers a single test for "not given".
std::string trimmed(std::optional<std::string_view> s) {
  return std::string(platform::trim_ascii_space(s.value_or(std::string_view{})));
}

// The text of an entry's field, "" when the entry has no such text.
std::string entry_text(const Json& entry, const char* key) {
  if (!entry.is_object()) return {};
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An exact byte comparison; a field that is missing or not text counts as no match instead of
// throwing.
bool has_text(const Json& entry, const char* key, const std::string& value) {
  if (!entry.is_object()) return false;
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

// A stored fingerprint field that stands for "no fingerprint": missing, null or empty text.
bool lacks_fingerprint(const Json& entry) {
  const auto it = entry.find("fingerprint");
  return it == entry.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

// Makes the palette usable before a change: a missing "entries" key is created as null by
// operator[] and then becomes a list. The reference points into `palette` itself, so pushing to it
// changes the caller's value.
Json& entries_of(Palette& palette) {
  if (!palette.is_object()) palette = empty_palette();
  Json& entries = palette["entries"];
  if (!entries.is_array()) entries = Json::array();
  return entries;
}

// Compared as a double, so 1.0 is accepted like 1, while 1.5 is refused instead of being cut down
// to 1.
bool is_current_version(const Json& v) {
  return v.is_number() && !v.is_boolean() && v.get<double>() == PALETTE_VERSION;
}

// The palette a file's text holds, or none when it is not one (not JSON, not an object, another
// version).
std::optional<Palette> parse_palette(const std::string& text) {
  Json v;
  try {
    v = platform::json_parse(text);
  } catch (const platform::JsonParseError& error) {
    platform::log_ignored("symbol palette: parse the palette file", error);
    return std::nullopt;
  }
  if (!v.is_object()) return std::nullopt;
  const auto version = v.find("version");
  if (version == v.end() || !is_current_version(*version)) return std::nullopt;
  if (!v.contains("entries") || !v["entries"].is_array()) v["entries"] = Json::array();
  return v;
}

std::optional<std::string> read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // Only a real read error counts as failure: an empty file sets a fail bit on `ss`, not on `in`,
  // and yields an empty string.
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// FNV-1a over the canonical bytes of the fingerprint's values: each value as the bits of a
// double (so 1 and 1.0 agree), zero without its sign, one NaN for all NaNs; each list led by its
// tag and length, so that values cannot slide from one list into the next.
class StableHash {
 public:
  // The XOR comes before the multiplication, which wraps modulo 2^64. Keys are stored in palette
  // files, so a change to the hashing here or below leaves saved entries unreachable by
  // fingerprint.
  void byte(std::uint8_t b) {
    h_ ^= b;
    h_ *= 0x100000001b3ULL;
  }
  void u64(std::uint64_t v) {
    // Shifts feed the low byte first whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void number(double x) {
    // -0.0 compares equal to 0.0, so this assignment drops the sign before the bits are taken.
    if (x == 0.0) x = 0.0;
    const std::uint64_t bits = std::isnan(x) ? 0x7ff8000000000000ULL : std::bit_cast<std::uint64_t>(x);
    u64(bits);
  }
  template <class T>
  void list(std::uint8_t tag, const std::vector<T>& values) {
    // For example, the counts {3, 4} feed 1 tag byte, 8 bytes of length and 2 * 8 bytes of values,
    // 25 in all.
    byte(tag);
    u64(values.size());
    for (T v : values) number(static_cast<double>(v));
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::string palette_local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  // The fields have a fixed width and run from year to second, so comparing two stamps as text
  // orders them by time; _enforce_lru relies on that.
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return std::string(buf, n);
}

fs::path default_palette_path() {
  const std::optional<std::string> env = platform::env_get(kPalettePathVariable);
  if (env && !env->empty()) return fs::path(*env);
  return platform::home_dir() / kPaletteFileName;
}

Palette empty_palette() {
  Palette p = Palette::object();
  p["version"] = PALETTE_VERSION;
  p["entries"] = Json::array();
  return p;
}

std::string fingerprint_key(const Json& fingerprint) {
  // Only the full form the load writes: shorter lists read as a shape without geometry.
  if (!fingerprint.is_array() || fingerprint.size() < 5) return {};
  const std::optional<BlockShapeFingerprint> fp = fingerprint_from_jsonable(fingerprint);
  if (!fp) return {};
  // The tags and the order of the lists are part of the key. The aspect is a single value, so it
  // gets a tag but no length.
  StableHash h;
  h.list('c', fp->counts);
  h.byte('a');
  h.number(fp->aspect);
  h.list('r', fp->radii);
  h.list('l', fp->lengths);
  h.list('t', fp->text_heights);
  h.list('d', fp->angles);
  // A hash of 2^63 or more turns into a negative number, so a key may start with a minus sign.
  return platform::format_int(static_cast<std::int64_t>(h.value()));
}

Palette load_palette(const std::optional<fs::path>& path) {
  try {
    const std::optional<std::string> text = read_text(path.value_or(default_palette_path()));
    if (!text) return empty_palette();
    if (std::optional<Palette> p = parse_palette(*text)) return std::move(*p);
  } catch (const std::exception& error) {
    platform::log_ignored("symbol palette: load, starting empty", error);
  }
  return empty_palette();
}

bool save_palette(const Palette& palette, const std::optional<fs::path>& path) {
  try {
    if (!palette.is_object()) return false;
    const fs::path target = path.value_or(default_palette_path());
    if (target.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(target.parent_path(), ec);
    }
    // A file that is not a palette (another program's version, damaged text) is counted as
    // empty when read; before it is replaced the user keeps a copy of it.
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) {
      const std::optional<std::string> old = read_text(target);
      if (!old || !parse_palette(*old)) platform::keep_bad_copy(target);
    }
    // The temporary name is the palette's own, whatever the target is called, so that a leftover
    // of a killed save is recognisable beside the home folder's other hidden files.
    platform::write_file_atomic(target, platform::json_dump(palette, 2), kPaletteTmpPrefix);
    return true;
  } catch (...) {
    platform::log_ignored("symbol palette: save");
    return false;
  }
}

void _enforce_lru(Palette& palette, int max_entries, std::optional<std::size_t> keep_index) {
  // A limit of zero or less means no limit. A list within the limit keeps its order, since sorting
  // happens only when something has to go.
  if (max_entries <= 0 || !palette.is_object()) return;
  const auto it = palette.find("entries");
  if (it == palette.end() || !it->is_array()) return;
  Json& entries = *it;
  const auto limit = static_cast<std::size_t>(max_entries);
  if (entries.size() <= limit) return;
  const bool keep = keep_index && *keep_index < entries.size();
  // Without a valid index this is one past the end, which no `i` equals, so the loop below takes
  // in every entry.
  const std::size_t kept_at = keep ? *keep_index : entries.size();

  // Indices are sorted instead of entries, because the comparison reads the entries and they must
  // stay in place until the order is settled.
  std::vector<std::size_t> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i != kept_at) order.push_back(i);
  // Newest first; equal stamps (one-second resolution) keep their list order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entry_text(entries[a], "last_used") > entry_text(entries[b], "last_used");
  });
  // The entry just recorded stays whatever its stamp ties with: dropping it would lose the
  // user's newest choice.
  Json kept = Json::array();
  // The kept entry goes first and uses up one place. With limit 2, stamps 10:00, 12:00 and 11:00
  // and keep_index 0, the result is the 10:00 entry followed by the 12:00 one.
  if (keep) kept.push_back(std::move(entries[kept_at]));
  for (std::size_t i : order) {
    if (kept.size() >= limit) break;
    kept.push_back(std::move(entries[i]));
  }
  entries = std::move(kept);
}

Palette& record_assignment(Palette& palette, std::optional<std::string_view> fingerprint,
                           std::optional<std::string_view> block_name, std::string_view name,
                           std::string_view color, int max_entries, const PaletteClock& now) {
  try {
    Json& entries = entries_of(palette);
    const std::string fp = trimmed(fingerprint);
    const std::string block = trimmed(block_name);
    if (fp.empty() && block.empty()) return palette;
    const std::string stamp = now ? now() : palette_local_now();

    std::optional<std::size_t> touched;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Json& e = entries[i];
      if (!e.is_object()) continue;
      const bool match = fp.empty() ? has_text(e, "block_name", block) && lacks_fingerprint(e)
                                    : has_text(e, "fingerprint", fp);
      if (!match) continue;
      e["name"] = std::string(name);
      e["color"] = std::string(color);
      if (!fp.empty() && !block.empty()) e["block_name"] = block;
      e["last_used"] = stamp;
      const auto count = e.find("use_count");
      const std::int64_t before =
          count != e.end() && count->is_number() && !count->is_boolean() ? count->get<std::int64_t>() : 0;
      e["use_count"] = before + 1;
      touched = i;
      break;
    }
    if (!touched) {
      Json e = Json::object();
      e["fingerprint"] = fp;
      e["block_name"] = block;
      e["name"] = std::string(name);
      e["color"] = std::string(color);
      e["created_at"] = stamp;
      e["last_used"] = stamp;
      e["use_count"] = 1;
      entries.push_back(std::move(e));
      touched = entries.size() - 1;
    }
    _enforce_lru(palette, max_entries, touched);
  } catch (const std::exception& error) {
    platform::log_ignored("symbol palette: record an assignment", error);
  }
  return palette;
}

std::optional<Json> lookup_assignment(const Palette& palette, std::optional<std::string_view> fingerprint,
                                      std::optional<std::string_view> block_name) {
  if (!palette.is_object()) return std::nullopt;
  const auto it = palette.find("entries");
  if (it == palette.end() || !it->is_array()) return std::nullopt;
  const std::string fp = trimmed(fingerprint);
  if (!fp.empty())
    for (const Json& e : *it)
      if (has_text(e, "fingerprint", fp)) return e;
  const std::string block = trimmed(block_name);
  if (!block.empty())
    for (const Json& e : *it)
      if (has_text(e, "block_name", block)) return e;
  return std::nullopt;
}

}  // namespace velkora::takeoff
