/*
 * Cuts the scene down to what the view shows, and remembers the last result. run_filter builds a
 * key from the layer flags, the active region and the buffer sizes, and answers from the memo in
 * SceneState while that key is unchanged. Otherwise compute_filter_output turns the layers into a
 * mask, narrows it by the region and gathers the surviving rows. Lines, handles, blocks, linetypes
 * and alphas all follow the same list of kept indices, so row i means the same segment in each of
 * them. Fill triangles are filtered by the region alone.
 */
#include "app/drawing/view_filter.h"

#include <algorithm>

#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora::app {

namespace {

// Expects the smaller x and y first in `r`; with swapped corners no point would pass, which is why
// callers normalise the rectangle.
bool point_in(const Rect& r, double x, double y) {
  return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// One flag per segment from the layer flags. Decided on the 32-bit layer numbers where they
// exist, so a toggle on a drawing of millions of segments compares integers only.
std::vector<char> layer_mask(const SceneState& s, const FilterKey& key, std::size_t n,
                             bool& all_true, bool& all_false) {
  // When either flag is set the mask comes back empty and must not be indexed; otherwise it holds
  // n entries.
  all_true = false;
  all_false = false;
  std::vector<char> mask;
  const auto& visible = key.visible_layers;
  if (s._layer_id_per_seg && !s._layer_id_map.empty() && s._layer_id_per_seg->size() == n) {
    if (visible.empty()) {
      all_false = true;
      return mask;
    }
    // Counts distinct visible ids to find the two cheap cases. With a map of A, B and C and
    // visible names A, C and X, X is skipped and ids ends at 2 of 3, so a real mask is built. Ids
    // in the map index this vector directly and must stay below the map's size.
    std::vector<char> id_visible(s._layer_id_map.size(), 0);
    std::size_t ids = 0;
    for (const auto& name : visible) {
      auto it = s._layer_id_map.find(name);
      if (it == s._layer_id_map.end()) continue;
      if (!id_visible[static_cast<std::size_t>(it->second)]) ++ids;
      id_visible[static_cast<std::size_t>(it->second)] = 1;
    }
    if (ids == 0) {
      all_false = true;
      return mask;
    }
    if (ids == s._layer_id_map.size()) {
      all_true = true;
      return mask;
    }
    mask.resize(n);
    s._layer_id_per_seg->visit([&](auto per_seg) {
      for (std::size_t i = 0; i < n; ++i) {
        // An id beyond the map counts as hidden here instead of reading past the vector.
        const std::size_t id = per_seg[i];
        mask[i] = id < id_visible.size() && id_visible[id];
      }
    });
    return mask;
  }
  // Without usable layer numbers the names decide, but each distinct name is looked up once, not
  // once per segment.
  if (s._layer_per_segment && s._layer_per_segment->size() == n) {
    const StringColumn& col = *s._layer_per_segment;
    std::vector<char> table_visible(col.table.size(), 0);
    for (std::size_t t = 0; t < col.table.size(); ++t) {
      // The binary search relies on the sorted order that current_filter_key gives the visible
      // names.
      table_visible[t] = std::binary_search(visible.begin(), visible.end(), col.table[t]);
    }
    mask.resize(n);
    col.ids.visit([&](auto ids) {
      for (std::size_t i = 0; i < n; ++i) mask[i] = table_visible[ids[i]];
    });
    return mask;
  }
  all_true = true;  // a scene without layer names shows everything
  return mask;
}

// The rows of `col` picked by `keep`, as a new column over the same table.
StringColumnPtr select_column(const StringColumn& col, const std::vector<std::size_t>& keep) {
  auto out = std::make_shared<StringColumn>();
  out->table = col.table;
  // The table is taken whole, so picked ids stay valid without renumbering, even when some names
  // no longer have a row.
  out->ids = TextIds::with_bound(col.table.size());
  out->ids.reserve(keep.size());
  col.ids.visit([&](auto ids) {
    for (std::size_t i : keep) out->ids.push_back(ids[i]);
  });
  return out;
}

// Null means the scene has no such data, or data whose length does not match the segments. With
// `all` set the scene's array is shared and `keep` is not read.
U8Array select_u8(const U8Array& arr, std::size_t n, bool all, const std::vector<std::size_t>& keep) {
  if (!arr || arr->size() != n) return nullptr;
  if (all) return arr;
  auto out = std::make_shared<std::vector<std::uint8_t>>();
  out->reserve(keep.size());
  for (std::size_t i : keep) out->push_back((*arr)[i]);
  return out;
}

}  // namespace

FilterKey current_filter_key(const SceneState& s) {
  FilterKey key;
  key.segment_count = s.segment_count();
  if (s._layer_per_segment) {
    for (const auto& [name, on] : s._layer_visible) {
      if (on) key.visible_layers.push_back(name);
    }
  }
  // Besides serving the search in layer_mask, sorting makes equal sets of layers give equal lists,
  // whatever order they were collected in.
  std::sort(key.visible_layers.begin(), key.visible_layers.end());
  if (auto r = _active_region_rect(s)) key.region = _norm_rect((*r)[0], (*r)[1], (*r)[2], (*r)[3]);
  // Only the size enters the key, as with the segment count: two buffers of equal size look alike
  // to the memo.
  key.fill_values = s._fill_buf_full ? s._fill_buf_full->size() : 0;
  return key;
}

F64Array _filter_fill_by_region(const SceneState& s, const std::optional<Rect>& rect) {
  static const F64Array kEmpty = std::make_shared<const std::vector<double>>();
  if (!s._fill_buf_full || s._fill_buf_full->empty()) return kEmpty;
  if (!rect) return s._fill_buf_full;
  const Rect r = _norm_rect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]);
  const auto& f = *s._fill_buf_full;
  const std::size_t tris = f.size() / 9;
  auto out = std::make_shared<std::vector<double>>();
  // All three corners must lie inside. Of 27 values, three triangles, two passing give a new
  // buffer of 18 values; three passing return the scene's buffer below.
  for (std::size_t t = 0; t < tris; ++t) {
    const double* v = f.data() + t * 9;
    // Nine values per triangle: three vertices of (x, y) followed by the colour.
    if (point_in(r, v[0], v[1]) && point_in(r, v[2], v[3]) && point_in(r, v[4], v[5])) {
      out->insert(out->end(), v, v + 9);
    }
  }
  if (out->size() == tris * 9) return s._fill_buf_full;
  if (out->empty()) return kEmpty;
  return out;
}

FilterOutput compute_filter_output(const SceneState& s, const FilterKey& key) {
  FilterOutput out;
  const std::size_t n = s.segment_count();
  bool all_true = false, all_false = false;
  std::vector<char> mask = layer_mask(s, key, n, all_true, all_false);

  if (key.region && !all_false) {
    const Rect& r = *key.region;
    const auto& buf = *s._norm_buf_full;
    // The all-visible case left the mask empty, so it is filled before the region test indexes it.
    // The flag is then cleared and earned again below if every segment passes.
    if (all_true) mask.assign(n, 1);
    all_true = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!mask[i]) continue;
      const double* v = buf.data() + i * kSegmentStride;
      // Both end points inside, edges included: a line crossing the border is dropped.
      mask[i] = point_in(r, v[kSegX1], v[kSegY1]) && point_in(r, v[kSegX2], v[kSegY2]);
    }
  }

  std::vector<std::size_t> keep;
  if (!all_true && !all_false) {
    for (std::size_t i = 0; i < n; ++i)
      if (mask[i]) keep.push_back(i);
    // With n = 0 both flags end up set; the all_true branch is tested first and shares the scene's
    // buffer.
    if (keep.size() == n) all_true = true;
    if (keep.empty()) all_false = true;
  }

  // global_indices stays as constructed here: nothing was dropped, so output positions equal scene
  // positions.
  if (all_true) {
    out.lines = s._norm_buf_full;
    out.kept = n;
  } else if (all_false) {
    out.lines = std::make_shared<const std::vector<double>>();
    out.global_indices = std::make_shared<const std::vector<int>>();
    out.kept = 0;
  } else {
    auto lines = std::make_shared<std::vector<double>>();
    lines->reserve(keep.size() * kSegmentStride);
    auto idx = std::make_shared<std::vector<int>>();
    idx->reserve(keep.size());
    const auto& buf = *s._norm_buf_full;
    // Ascending order is kept. With keep = {1, 4}, output row 1 holds scene segment 4 and
    // global_indices[1] is 4, which leads a row back to the scene.
    for (std::size_t i : keep) {
      lines->insert(lines->end(), buf.begin() + static_cast<std::ptrdiff_t>(i * kSegmentStride),
                    buf.begin() + static_cast<std::ptrdiff_t>((i + 1) * kSegmentStride));
      idx->push_back(static_cast<int>(i));
    }
    out.lines = std::move(lines);
    out.global_indices = std::move(idx);
    out.kept = keep.size();
  }

  // Reads out.kept, so it may run only after the branches above have set it. A missing or
  // mismatched column is replaced by an empty one for the kept count.
  auto pick_texts = [&](const StringColumnPtr& full) -> StringColumnPtr {
    if (!full || full->size() != n || out.kept == 0) return empty_string_column(out.kept);
    if (all_true) return full;
    return select_column(*full, keep);
  };
  out.handles = pick_texts(s._seg_handles_full);
  out.blocks = pick_texts(s._seg_blocks_full);
  out.fill = _filter_fill_by_region(s, key.region);

  // Empty and null differ: an empty array says the scene has this data but no row is left, null
  // that it has none.
  if (all_false) {
    auto none = std::make_shared<const std::vector<std::uint8_t>>();
    out.linetypes = (s._linetype_per_seg_full && s._linetype_per_seg_full->size() == n) ? none : nullptr;
    out.alphas = (s._alpha_per_seg_full && s._alpha_per_seg_full->size() == n) ? none : nullptr;
  } else {
    out.linetypes = select_u8(s._linetype_per_seg_full, n, all_true, keep);
    out.alphas = select_u8(s._alpha_per_seg_full, n, all_true, keep);
  }
  return out;
}

FilterRun run_filter(SceneState& s) {
  FilterRun run;
  if (!s._norm_buf_full) return run;
  run.total = s.segment_count();
  FilterKey key = current_filter_key(s);
  // Key and output must both be present.
  if (s._last_filter_key && *s._last_filter_key == key && s._last_filter_out) {
    run.out = s._last_filter_out;
    run.reused = true;
  } else {
    run.out = std::make_shared<const FilterOutput>(compute_filter_output(s, key));
    // Stored only after the computation has returned, so an exception leaves the earlier key and
    // output together as a matching pair.
    s._last_filter_key = std::move(key);
    s._last_filter_out = run.out;
  }
  run.visible = run.out->kept;
  return run;
}

std::size_t visible_count_without_memo(const SceneState& s) {
  const std::size_t n = s.segment_count();
  if (!s._layer_per_segment || s._layer_per_segment->size() != n) return n;
  const StringColumn& col = *s._layer_per_segment;
  std::vector<char> on(col.table.size(), 0);
  for (std::size_t t = 0; t < col.table.size(); ++t) {
    auto it = s._layer_visible.find(col.table[t]);
    // A layer name without an entry among the flags counts as hidden.
    on[t] = it != s._layer_visible.end() && it->second;
  }
  std::size_t count = 0;
  col.ids.visit([&](auto ids) {
    for (auto id : ids) count += on[id] ? 1 : 0;
  });
  return count;
}

}  // namespace velkora::app
