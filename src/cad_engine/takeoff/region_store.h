#pragma once
// The region store `.regions.json` in the program folder: one JSON object from each drawing's
// resolved path (as text) to the list of its regions. The window's region tools and the guided
// tour both read and write it through these functions.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/takeoff/region_def.h"

namespace velkora::takeoff {

inline constexpr std::string_view kRegionStoreFileName = ".regions.json";

// <program folder>/.regions.json
std::filesystem::path region_store_path(const std::filesystem::path& program_folder);

// The key of a drawing in the store: its resolved absolute path as text.
std::string region_store_key(const std::filesystem::path& drawing);

// The drawing's stored regions in stored order, each element that breaks the load rules skipped
// on its own (region_from_json). Empty when the store is missing, cannot be read or parsed, is
// not an object, or has no list for the drawing. Never throws.
std::vector<RegionDef> load_regions(const std::filesystem::path& store, const std::filesystem::path& drawing);

// Sets the drawing's entry to `regions` (also when empty) and writes the store through the
// atomic writer: UTF-8, indent 2, non-ASCII letters as themselves. Every other drawing's entry
// is carried over unchanged. A store that exists but cannot be read or parsed as an object is
// first kept as a `.bad-<time>` copy beside it and then replaced. Throws std::runtime_error
// (Turkish message) when the copy or the write fails; the old store is then untouched.
void save_regions(const std::filesystem::path& store, const std::filesystem::path& drawing,
                  const std::vector<RegionDef>& regions);

// Removes the drawing's entry and rewrites the store in the same form. False (and nothing
// written) when the store is missing, unreadable or has no such entry. Throws as save_regions
// when the write fails.
bool remove_regions(const std::filesystem::path& store, const std::filesystem::path& drawing);

}  // namespace velkora::takeoff
