#pragma once
// The block geometry cache: the content of a block flattened once, in the block's own
// coordinates, and placed for every further reference by one affine map of its end points.
//
// It serves block references of unit scale (mirroring allowed) without rotation whose blocks hold
// only plain entities; everything else is declined and left to the reader's expansion. One cache
// lives for one extraction call and is dropped with it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad_engine/drawing/colored_segments.h"
#include "cad_engine/dxf/colors.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/transform.h"

namespace velkora {

// The colour handed to the dispatcher as the block colour while a block is built, so that every
// segment of BYBLOCK colour carries it until it is placed; real colours lie in 0..1.
inline constexpr dxf::Rgb BYBLOCK_SENTINEL{-7.0, -7.0, -7.0};

// True when QIRANA_DISABLE_BLOCK_CACHE, trimmed, is exactly "1": the extraction then makes no
// cache.
bool block_cache_disabled();

// A scale as a key part: scale x 10000 rounded to the nearest integer (1.0 -> 10000).
std::int64_t quantize_scale(double scale);

struct BlockCacheKey {
  std::string name;  // as stored, untrimmed
  std::int64_t sx = 0;
  std::int64_t sy = 0;
  bool operator==(const BlockCacheKey&) const = default;
};

struct BlockCacheKeyHash {
  std::size_t operator()(const BlockCacheKey& k) const;
};

// The flattened content of one block at one scale, one row per segment, in block coordinates.
struct BlockEntry {
  std::vector<double> x1, y1, x2, y2;
  std::vector<double> r, g, b;             // as built; BYBLOCK_SENTINEL for BYBLOCK segments
  std::vector<std::uint8_t> is_byblock;    // 1 where r, g and b are all -7
  std::vector<std::uint32_t> layer;        // ids into layer_names
  std::vector<std::string> layer_names;    // distinct layer texts of this block
  std::vector<std::uint8_t> lt_ids;
  std::vector<std::uint8_t> alphas;
  std::vector<std::uint8_t> kinds;         // SegmentKind per segment

  std::size_t size() const { return x1.size(); }
  bool empty() const { return x1.empty(); }
};

// Flattens one entity of a block definition into `out`, as the extraction's dispatcher does at
// depth 0 with the block colour BYBLOCK_SENTINEL, no statistics, empty insert handle and block,
// and no block cache, using `flatten_distance` as the chord distance. Throwing marks the block
// as not cacheable.
using BlockEntityDispatch =
    std::function<void(const dxf::Entity& entity, double flatten_distance, ColoredSegmentColumns& out)>;

// Makes room for `extra` more rows in every column, growing geometrically, so that a bulk append
// (a placed block, a placed text) reallocates at most once.
void reserve_segment_rows(ColoredSegmentColumns& s, std::size_t extra);

// Gives every column room for at least `rows` rows (never shrinks). Only address space is taken;
// memory is used as the rows come, for large columns in big pages where the system offers them.
// Throws std::bad_alloc when the address space is not available.
void reserve_segment_capacity(ColoredSegmentColumns& s, std::size_t rows);

// Entity types that make a block uncacheable (nested references, annotations, multilines,
// regions, solid bodies, helices, viewports).
bool block_cache_skips_type(std::string_view dxf_type);

class BlockGeometryCache {
 public:
  // An empty cache for one extraction call over `doc` with the call's chord distance.
  BlockGeometryCache(const dxf::Document& doc, double flatten_distance, BlockEntityDispatch dispatch);

  // Places the block reference `ins` (an INSERT) from the cache: appends its segments with the
  // given insert handle and block, BYBLOCK segments in `ins_rgb`. For a multiple insert, `cell`
  // selects the placement (row, column); otherwise the reference itself is placed. `parent` maps
  // the reference's own coordinates to the world when it is itself block content (null at top
  // level). True when the
  // reference was placed (also when its block yields no segments); false when the caller has to
  // expand it through the reader (nothing is appended then). Raises no load statistics.
  bool try_emit(const dxf::Entity& ins, ColoredSegmentColumns& segments, const dxf::Rgb& ins_rgb,
                std::string_view ins_handle, std::string_view ins_block,
                std::optional<std::pair<int, int>> cell = std::nullopt,
                const dxf::Matrix44* parent = nullptr);

  // The entry for (block name, scale), built on first use; null when the block cannot be
  // cached at that key (remembered, so it is not tried again).
  const BlockEntry* get_or_build(std::string_view block_name, double sx, double sy);

  // Builds run so far (one per key that was tried), for diagnostics and tests.
  std::size_t builds() const { return builds_; }

 private:
  bool should_attempt(const dxf::Block* block) const;
  std::unique_ptr<BlockEntry> build(const dxf::Block& block, double sx, double sy);

  const dxf::Document& doc_;
  double flatten_distance_;
  BlockEntityDispatch dispatch_;
  std::unordered_map<BlockCacheKey, std::unique_ptr<BlockEntry>, BlockCacheKeyHash> entries_;
  std::size_t builds_ = 0;
};

}  // namespace velkora
