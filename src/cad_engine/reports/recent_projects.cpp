#include "cad_engine/reports/recent_projects.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace velkora::reports {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

#ifdef _WIN32
constexpr bool kPathsIgnoreCase = true;
constexpr const char* kLineEnd = "\r\n";
#else
constexpr bool kPathsIgnoreCase = false;
constexpr const char* kLineEnd = "\n";
#endif

std::optional<std::string> non_empty_env(const char* name) {
  auto v = platform::env_get(name);
  // A variable set to an empty text counts as unset; otherwise the base folder would be empty and
  // the storage path relative to the working directory.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// "~" and "~/rest" with the home folder put in.
fs::path expand_home(const fs::path& p) {
  const std::string s = p.string();
  if (s == "~") return platform::home_dir();
  // The slash is dropped along with the tilde: "~/a/b" appends "a/b". Appending "/a/b" would
  // discard the home folder on POSIX systems, because an absolute right-hand side replaces the
  // left. Forms such as "~name" pass through unchanged.
  if (s.rfind("~/", 0) == 0) return platform::home_dir() / s.substr(2);
  return p;
}

// What the user typed, made absolute with the links of its existing part resolved; the expanded
// text itself when that cannot be done.
std::string resolved_text(const fs::path& p) {
  const fs::path expanded = expand_home(p);
  try {
    return platform::resolved_path_text(expanded);
  } catch (const std::exception& error) {
    platform::log_ignored("recent projects: resolve a path, keeping it as typed", error);
    return expanded.string();
  }
}

bool blank(const std::string& s) { return platform::trim_ascii_space(s).empty(); }

}  // namespace

fs::path default_storage_path() {
#if defined(_WIN32)
  const fs::path base = non_empty_env("APPDATA").value_or((platform::home_dir() / "AppData" / "Roaming").string());
#elif defined(__APPLE__)
  const fs::path base = platform::home_dir() / "Library" / "Application Support";
#else
  const fs::path base = non_empty_env("XDG_CONFIG_HOME").value_or((platform::home_dir() / ".config").string());
#endif
  return base / "qirana" / std::string(RecentProjects::RECENT_FILENAME);
}

RecentProjects::RecentProjects(std::optional<fs::path> storage, std::size_t max_items)
    : storage_(storage ? std::move(*storage) : default_storage_path()), max_items_(max_items) {}

std::string RecentProjects::_normalize(const fs::path& p, bool ignore_case) {
  const std::string text = resolved_text(p);
  return ignore_case ? platform::casefold(text) : text;
}

std::string RecentProjects::_normalize(const fs::path& p) { return _normalize(p, kPathsIgnoreCase); }

std::string RecentProjects::display_form(const fs::path& p) { return resolved_text(p); }

void RecentProjects::load() {
  items_.clear();
  loaded_ = true;
  file_unreadable_ = false;
  std::error_code ec;
  const bool there = fs::exists(storage_, ec);
  // A file that is there but cannot be read (no permission, a damaged disk) is as good as one
  // that cannot be parsed: its entries are not ours to drop, so it is kept before any rewrite.
  if (ec) {
    file_unreadable_ = true;
    return;
  }
  if (!there) return;
  std::string text;
  {
    std::ifstream in(storage_, std::ios::binary);
    if (!in) {
      file_unreadable_ = true;
      return;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
      file_unreadable_ = true;
      return;
    }
    text = std::move(buf).str();
  }
  if (blank(text)) return;
  ordered_json v;
  try {
    platform::JsonReadOptions opts;
    opts.skip_bom = false;  // we never write one; a file that starts with it is someone else's
    v = platform::json_parse(text, opts);
  } catch (const platform::JsonParseError& error) {
    platform::log_ignored("recent projects: read the list file", error);
    file_unreadable_ = true;
    return;
  }
  if (!v.is_object() || !v.contains("items") || !v["items"].is_array()) {
    file_unreadable_ = true;
    return;
  }
  for (const auto& e : v["items"]) {
    if (items_.size() >= max_items_) break;
    if (e.is_string() && !blank(e.get<std::string>())) items_.push_back(e.get<std::string>());
  }
}

void RecentProjects::ensure_loaded() {
  if (!loaded_) load();
}

void RecentProjects::save() {
  std::error_code ec;
  fs::create_directories(storage_.parent_path(), ec);
  if (ec) return;
  // A file we could not read may still be worth something to its owner: it is kept aside before
  // it is replaced, and when no copy can be made it is not replaced at all.
  if (file_unreadable_) {
    try {
      platform::keep_bad_copy(storage_);
    } catch (const std::exception& error) {
      platform::log_ignored("recent projects: keep the unreadable list file aside, not replacing it", error);
      return;
    }
    file_unreadable_ = false;
  }
  ordered_json doc = ordered_json::object();
  doc["schema"] = SCHEMA_VERSION;
  doc["items"] = items_;
  std::string text = platform::json_dump(doc, 2, false);
  if (std::string_view(kLineEnd) != "\n") {
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n') crlf += kLineEnd;
      else crlf += c;
    }
    text = std::move(crlf);
  }
  try {
    platform::write_file_atomic(storage_, text);
  } catch (const std::exception& error) {
    // The list in memory keeps the change; the file stays as it was.
    platform::log_ignored("recent projects: write the list file", error);
  }
}

void RecentProjects::add(const fs::path& path) {
  ensure_loaded();
  const std::string key = _normalize(path);
  // Old entries go before the new one is inserted, or the new one would be erased too. Adding B to
  // A, B, C gives B, A, C. Each stored entry is normalised afresh, so the comparison follows links
  // as they are now.
  std::erase_if(items_, [&](const std::string& e) { return _normalize(fs::path(e)) == key; });
  items_.insert(items_.begin(), display_form(path));
  if (items_.size() > max_items_) items_.resize(max_items_);
  save();
}

bool RecentProjects::remove(const fs::path& path) {
  ensure_loaded();
  const std::string key = _normalize(path);
  // The count can exceed one, since a loaded file may name the same project several times.
  const std::size_t n = std::erase_if(items_, [&](const std::string& e) { return _normalize(fs::path(e)) == key; });
  if (n > 0) save();
  return n > 0;
}

void RecentProjects::clear() {
  // Without loading first, a list not yet read would look empty and the file would keep its
  // entries. A damaged file also loads as empty, so clearing leaves it untouched.
  ensure_loaded();
  if (items_.empty()) return;
  items_.clear();
  save();
}

std::size_t RecentProjects::prune_missing() {
  ensure_loaded();
  const std::size_t n = std::erase_if(items_, [](const std::string& e) {
    std::error_code ec;
    // Entries read from the file are kept as written and may still start with "~", which the file
    // system does not expand by itself.
    const bool there = fs::exists(expand_home(fs::path(e)), ec);
    return ec || !there;
  });
  if (n > 0) save();
  return n;
}

std::vector<std::string> RecentProjects::items() {
  ensure_loaded();
  return items_;
}

std::size_t RecentProjects::size() {
  ensure_loaded();
  return items_.size();
}

// The iterators point into items_ itself, so load() or any change to the list can invalidate them;
// items() returns a copy for callers that modify the list while walking it.
std::vector<std::string>::const_iterator RecentProjects::begin() {
  ensure_loaded();
  return items_.cbegin();
}

std::vector<std::string>::const_iterator RecentProjects::end() {
  ensure_loaded();
  return items_.cend();
}

}  // namespace velkora::reports
