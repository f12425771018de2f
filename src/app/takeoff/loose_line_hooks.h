#pragma once
// What the symbol tools hand to the loose-line tools: a click on a segment that no block
// reference produced, and a box that holds no block reference. Symbols drawn as plain lines are
// found there by their connected line groups instead of by block shape.
#include <optional>

#include "app/drawing/scene_state.h"

namespace velkora::app {

class LooseLineTools {
 public:
  virtual ~LooseLineTools() = default;
  // A magic-mode click on the loose segment `seg_index` (a global segment index), with the
  // active region's rectangle (none for the whole drawing). The loose-line tools show their own
  // messages; false when they found nothing to take.
  virtual bool on_loose_click(long long seg_index, const std::optional<Rect>& region) = 0;
  // A box (normalized rectangle) without block references. False when no loose segment lies
  // wholly inside it, so that the caller can say the box held no symbol.
  virtual bool on_loose_box(const Rect& box, const std::optional<Rect>& region) = 0;
};

}  // namespace velkora::app
