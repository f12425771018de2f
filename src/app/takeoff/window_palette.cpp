/*
 * Remembers the colour and name given to a symbol's block and offers them again later. The stored
 * palette is loaded on first use into _palette_cache, which lookups and recordings then share; a
 * recording also writes it back. Entries are sought by block name together with a fingerprint key,
 * taken from the scene when the caller has none. Lookups and recordings log an exception and carry
 * on without a result, so a palette failure does not reach their callers.
 */
#include "app/takeoff/window_palette.h"

#include "platform/ascii_text.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

std::string trimmed(const std::string& s) { return std::string(platform::trim_ascii_space(s)); }

}  // namespace

// A failed load fills the cache with an empty palette, so later calls do not try the load again.
takeoff::Palette& WindowPalette::_ensure_palette() {
  if (!_palette_cache) {
    try {
      _palette_cache = takeoff::load_palette();
    } catch (...) {
      platform::log_ignored("symbol palette: load the stored palette, an empty one used");
      _palette_cache = takeoff::empty_palette();
    }
  }
  return *_palette_cache;
}

void WindowPalette::_save_palette() {
  // Nothing is written before a palette has been loaded. An exception from the save goes to the
  // caller, and _palette_record_group catches it.
  if (_palette_cache) takeoff::save_palette(*_palette_cache);
}

std::string WindowPalette::_fingerprint_for_block(const std::string& block_name) const {
  try {
    const std::string want = trimmed(block_name);
    if (want.empty() || !scene_._insert_refs) return {};
    for (const InsertRef& ref : *scene_._insert_refs) {
      // Both names are trimmed, so " LAMP " matches "LAMP". References without a fingerprint are
      // passed over, and the first one that has it decides the key.
      if (trimmed(ref.block) != want) continue;
      const auto fp = scene_._fp_by_handle.find(ref.handle);
      if (fp == scene_._fp_by_handle.end() || !fp->second) continue;
      return takeoff::fingerprint_key(*fp->second);
    }
  } catch (...) {
    platform::log_ignored("symbol palette: fingerprint of a block, none used");
  }
  return {};
}

std::pair<std::optional<takeoff::Rgba>, std::string> WindowPalette::_palette_lookup_for_group(
    const std::string& block_name, const std::string& fingerprint) {
  try {
    const std::optional<nlohmann::ordered_json> entry =
        takeoff::lookup_assignment(_ensure_palette(), fingerprint, block_name);
    if (!entry) return {std::nullopt, {}};
    const auto text = [&](const char* key) {
      const auto it = entry->find(key);
      // A missing or non-text field reads as empty instead of throwing, so one bad field does not
      // lose the other.
      return it != entry->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return {takeoff::Rgba::from_text(text("color")), text("name")};
  } catch (...) {
    platform::log_ignored("symbol palette: look up a group's entry, none used");
    return {std::nullopt, {}};
  }
}

void WindowPalette::_palette_record_group(const SelectionGroup& group) {
  try {
    // A group without a kind counts as a symbol.
    if (group.kind && *group.kind != "symbol") return;
    if (!group.color) return;
    std::string block = trimmed(group.block_name.value_or(""));
    if (block.empty()) block = trimmed(group.name.value_or(""));
    if (block.empty()) return;
    // The name is kept untrimmed, unlike the block. With no block name and the name " Lamp ", the
    // block becomes "Lamp" and the recorded name stays " Lamp ".
    std::string name = group.name.value_or("");
    if (name.empty()) name = block;
    const std::string fingerprint = _fingerprint_for_block(block);
    takeoff::record_assignment(_ensure_palette(), fingerprint, block, name, group.color->to_rgb_text());
    _save_palette();
  } catch (...) {
    platform::log_ignored("symbol palette: record a group's colour");
  }
}

std::optional<PaletteChoice> WindowPalette::lookup(const std::string& block_name, const Fingerprint& fingerprint) {
  try {
    const std::string key =
        fingerprint.is_null() ? _fingerprint_for_block(block_name) : takeoff::fingerprint_key(fingerprint);
    auto [colour, name] = _palette_lookup_for_group(block_name, key);
    // A colour or a name alone is enough for a choice; only when both are missing is none
    // returned.
    if (!colour && name.empty()) return std::nullopt;
    return PaletteChoice{colour, std::move(name)};
  } catch (...) {
    platform::log_ignored("symbol palette: look up a block, no choice offered");
    return std::nullopt;
  }
}

}  // namespace velkora::app
