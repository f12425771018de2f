#pragma once
// The list of the most recently saved or opened project packages, newest first, kept in a small
// JSON file in the user's configuration folder: {"schema": 1, "items": [paths]}. The store never
// reports a failure: a missing or damaged file counts as an empty list, and a file that cannot be
// written leaves the list in memory changed and the file as it was. No widgets.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::reports {

// The list's file: "qirana/recent_projects.json" under %APPDATA% (Windows), ~/Library/Application
// Support (macOS), or $XDG_CONFIG_HOME, else ~/.config (other systems).
std::filesystem::path default_storage_path();

class RecentProjects {
 public:
  static constexpr std::size_t DEFAULT_MAX = 10;
  static constexpr std::string_view RECENT_FILENAME = "recent_projects.json";
  static constexpr int SCHEMA_VERSION = 1;

  // `storage` none: default_storage_path(). Nothing is read until the list is first needed.
  explicit RecentProjects(std::optional<std::filesystem::path> storage = std::nullopt,
                          std::size_t max_items = DEFAULT_MAX);

  const std::filesystem::path& storage() const { return storage_; }
  std::size_t max_items() const { return max_items_; }
  bool loaded() const { return loaded_; }

  // Reads the file into the list: the texts of "items" that are not blank, as they stand, in
  // order, at most max_items. Anything unreadable (no file, not UTF-8, not JSON, a byte-order
  // mark, not an object, "items" not a list) gives the empty list. "schema" is not examined.
  void load();
  // Writes the list (folder created as needed) through an atomic replace. A file that load()
  // could not read is first kept as "<name>.bad-<time>"; when no copy can be made, or the
  // folder or file cannot be written, the file stays as it was.
  void save();
  // Puts the package at the top (absolute, "~" expanded, links resolved), removing every entry
  // that names the same file, keeps at most max_items and writes the file.
  void add(const std::filesystem::path& path);
  // Removes every entry naming the same file; writes only when something was removed.
  bool remove(const std::filesystem::path& path);
  // Empties the list; writes only when it was not empty.
  void clear();
  // Removes entries whose path does not exist (or cannot be tested); writes once when any were
  // removed. Returns their number.
  std::size_t prune_missing();

  // A copy of the list, newest first (read from the file on first use).
  std::vector<std::string> items();
  std::size_t size();
  std::vector<std::string>::const_iterator begin();
  std::vector<std::string>::const_iterator end();

  // The form two paths are compared in: "~" expanded, absolute with links resolved (the expanded
  // path as it is when that fails); lower-cased where the system's paths ignore case (Windows).
  static std::string _normalize(const std::filesystem::path& p);
  // The same with the case rule given, for either system.
  static std::string _normalize(const std::filesystem::path& p, bool ignore_case);
  // The form an added path is stored in: as _normalize, in its own letter case.
  static std::string display_form(const std::filesystem::path& p);

 private:
  void ensure_loaded();

  std::filesystem::path storage_;
  std::size_t max_items_;
  std::vector<std::string> items_;
  bool loaded_ = false;
  bool file_unreadable_ = false;  // the file exists but load() could not read it as a list
};

}  // namespace velkora::reports
