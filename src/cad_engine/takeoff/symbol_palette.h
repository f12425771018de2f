#pragma once
// The symbol palette: the user's remembered colour and name per symbol, kept across drawings and
// runs in a small JSON file {"version": 1, "entries": [...]}. Entries are found by the shape of
// the symbol's block (a fingerprint key) and, failing that, by its block name. Stateless: the
// caller holds the loaded palette and hands it back for each change. Every operation swallows its
// own failures.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkora::takeoff {

using Palette = nlohmann::ordered_json;

inline constexpr int PALETTE_VERSION = 1;
inline constexpr int _DEFAULT_MAX_ENTRIES = 500;
inline constexpr const char* kPaletteFileName = ".qirana_palette.json";
// How the palette's temporary file begins while it is written (then twelve random letters and
// digits and ".tmp").
inline constexpr const char* kPaletteTmpPrefix = ".qirana_palette_";
inline constexpr const char* kPalettePathVariable = "TOMREL_PALETTE_PATH";

// Local time as "YYYY-MM-DDTHH:MM:SS" (no zone); the stamps of "created_at" and "last_used".
using PaletteClock = std::function<std::string()>;
std::string palette_local_now();

// Where the palette lives: the full path in TOMREL_PALETTE_PATH when that is set and not empty,
// else `.qirana_palette.json` in the home folder. Worked out anew at every call.
std::filesystem::path default_palette_path();

// {"version": 1, "entries": []}.
Palette empty_palette();

// The fingerprint key of a block shape fingerprint in its JSON form: the decimal text of a
// signed 64-bit hash over its values in order (seven counts, aspect, four lists), the same in
// every run and on every machine; a whole number hashes like the equal fraction and -0.0 like
// 0.0. Empty for anything that does not read as a fingerprint.
std::string fingerprint_key(const nlohmann::ordered_json& fingerprint);

// The palette at `path` (default_palette_path() when none). An empty palette when the file is
// missing, unreadable, not JSON, not an object or of another version; an "entries" value that is
// not a list counts as an empty list. Other top-level keys are kept.
Palette load_palette(const std::optional<std::filesystem::path>& path = std::nullopt);

// Writes the palette (indent 2, non-ASCII kept) through an atomic replace, creating the folder
// when missing. A file already there that does not read as a palette is first kept beside it
// as `NAME.bad-<time>`. True on success; false on any failure, with the old file untouched.
bool save_palette(const Palette& palette, const std::optional<std::filesystem::path>& path = std::nullopt);

// Adds or updates one entry in place and returns the palette. A non-empty fingerprint updates the
// first entry holding it; an empty one the first entry of that block name without a fingerprint;
// otherwise a new entry is appended. Nothing happens when fingerprint and block name are both
// empty after trimming. The limit then applies, always keeping the entry just recorded.
Palette& record_assignment(Palette& palette, std::optional<std::string_view> fingerprint,
                           std::optional<std::string_view> block_name, std::string_view name,
                           std::string_view color, int max_entries = _DEFAULT_MAX_ENTRIES,
                           const PaletteClock& now = palette_local_now);

// With more entries than `max_entries` (> 0): keeps the entry at `keep_index` (when given and
// valid) and, of the others, the newest by "last_used" (a stable sort; entries without the text
// sort last) up to the limit, newest first. Nothing happens otherwise.
void _enforce_lru(Palette& palette, int max_entries, std::optional<std::size_t> keep_index = std::nullopt);

// A copy of the entry for a fingerprint (first holding it) or, failing that, for a block name
// (first of that name, with or without a fingerprint of its own); none otherwise. Changes nothing.
std::optional<nlohmann::ordered_json> lookup_assignment(const Palette& palette,
                                                        std::optional<std::string_view> fingerprint,
                                                        std::optional<std::string_view> block_name);

}  // namespace velkora::takeoff
