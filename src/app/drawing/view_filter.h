#pragma once
// The filtered copy of the scene that the view shows: segments on visible layers and, while a
// region is active, only segments and fill triangles wholly inside it. Pure computation over
// SceneState with a memo keyed by what the result depends on.
#include <memory>
#include <optional>

#include "app/drawing/scene_state.h"

namespace velkora::app {

// The memo key for the scene's current layer flags, active region and fill buffer.
FilterKey current_filter_key(const SceneState& s);

// Computes the filtered output for `key` (no memo). When every segment is kept the scene's own
// buffers and columns are shared, not copied; when none is kept the buffers are empty.
FilterOutput compute_filter_output(const SceneState& s, const FilterKey& key);

// Fill triangles wholly inside `rect` (edges included); the scene's buffer itself without a
// rectangle or when all pass, an empty buffer without fills or when none passes.
F64Array _filter_fill_by_region(const SceneState& s, const std::optional<Rect>& rect);

struct FilterRun {
  std::shared_ptr<const FilterOutput> out;  // null without a scene
  std::size_t visible = 0;
  std::size_t total = 0;
  bool reused = false;  // the memo answered
};

// The filter with its memo: an unchanged key returns the remembered output without work.
FilterRun run_filter(SceneState& s);

// Visible segment count for the status line when no memo exists: all for a scene without layer
// names, else those on visible layers (the region is not considered).
std::size_t visible_count_without_memo(const SceneState& s);

}  // namespace velkora::app
