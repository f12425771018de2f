#pragma once
// What a symbol commit asks of the symbol palette: the colour and name the user gave a symbol of
// the same shape (or, failing that, of the same block name) before, in this or another drawing.
// Until the window hands the symbol tools a palette, they ask nothing and every group takes the
// next colour of the group palette and its block name.
#include <optional>
#include <string>

#include "app/drawing/scene_state.h"
#include "cad_engine/takeoff/selection_group.h"

namespace velkora::app {

struct PaletteChoice {
  std::optional<takeoff::Rgba> color;  // none when the remembered colour is empty or no colour
  std::string name;                    // "" when none is remembered
};

class PaletteLookup {
 public:
  virtual ~PaletteLookup() = default;
  // The remembered choice for a symbol group of `block_name`, looked up by the shape key of
  // `fingerprint` (the block's fingerprint in its JSON form; null: the fingerprint of the scene's
  // first reference of that block), then by the block name. None when nothing is remembered.
  // Never throws.
  virtual std::optional<PaletteChoice> lookup(const std::string& block_name,
                                              const Fingerprint& fingerprint = {}) = 0;
};

}  // namespace velkora::app
