#pragma once
// The main window's symbol palette: the palette file loaded once per window, at the first symbol
// commit or colour change, and written back whole after every recording. A symbol group's colour
// change records the group under the shape key of its block and its block name; a symbol commit
// asks for a remembered colour and name. Cable and loose-line groups are never recorded. Every
// failure here is silent: without the palette the takeoff works on and only the remembering is
// lost.
#include <optional>
#include <string>
#include <utility>

#include "app/drawing/scene_state.h"
#include "app/takeoff/palette_lookup.h"
#include "cad_engine/takeoff/symbol_palette.h"

namespace velkora::app {

class WindowPalette final : public PaletteLookup {
 public:
  // Reads the fingerprints of `scene`, which outlives this object.
  explicit WindowPalette(const SceneState& scene) : scene_(scene) {}

  // The palette, loaded at the first call (a failed load gives an empty one) and held afterwards;
  // a new drawing does not reload it.
  takeoff::Palette& _ensure_palette();
  // Writes the held palette to its place, when one is loaded; failures are ignored.
  void _save_palette();
  // The shape key of the first block reference of the scene (list order) whose trimmed block name
  // equals the trimmed `block_name` and whose handle has a fingerprint; "" when none.
  std::string _fingerprint_for_block(const std::string& block_name) const;
  // (colour or none, name) remembered for the block name and shape key; (none, "") without an
  // entry or on failure.
  std::pair<std::optional<takeoff::Rgba>, std::string> _palette_lookup_for_group(
      const std::string& block_name, const std::string& fingerprint);
  // Records a symbol group (no kind, or kind "symbol") with a colour and a block name or name:
  // under the shape key of its block name, with its name and "#rrggbb" colour; then saves.
  void _palette_record_group(const SelectionGroup& group);

  std::optional<PaletteChoice> lookup(const std::string& block_name, const Fingerprint& fingerprint) override;

  std::optional<takeoff::Palette> _palette_cache;

 private:
  const SceneState& scene_;
};

}  // namespace velkora::app
