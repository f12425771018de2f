#include "cad_engine/drawing/shapes/block_cache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>


#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/dxf/expand.h"
#include "platform/big_pages.h"
#include "platform/env.h"

namespace velkora {
namespace {

constexpr std::array<std::string_view, 12> kSkipTypes{
    "BODY",     "HELIX",     "MLINE",     "INSERT",      "LEADER",      "REGION",
    "3DSOLID",  "MLEADER",   "VIEWPORT",  "DIMENSION",   "MULTILEADER", "ARC_DIMENSION"};

bool unit_scale(double s) { return std::abs(std::abs(s) - 1.0) <= 1e-9; }

bool unrotated(double degrees) {
  if (!std::isfinite(degrees)) return false;
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  return r <= 1e-9 || std::abs(r - 360.0) <= 1e-9;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

bool block_cache_disabled() {
  const auto v = platform::env_get("QIRANA_DISABLE_BLOCK_CACHE");
  return v && trim(*v) == "1";
}

std::int64_t quantize_scale(double scale) {
  const double q = std::nearbyint(scale * 10000.0);
  if (!std::isfinite(q) || std::abs(q) > 9e18) return 0;
  return static_cast<std::int64_t>(q);
}

std::size_t BlockCacheKeyHash::operator()(const BlockCacheKey& k) const {
  std::size_t h = std::hash<std::string>{}(k.name);
  h ^= std::hash<std::int64_t>{}(k.sx) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= std::hash<std::int64_t>{}(k.sy) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

namespace {

// Extraction writes a gigabyte or more of fresh memory on a large plan; the columns ask for big
// pages once they are large. Pages are still only taken as the columns fill, so the memory in use
// is the same.
constexpr std::size_t kBigPage = std::size_t{2} << 20;

template <class V>
void advise_big_pages(V& v) {
  const std::size_t bytes = v.capacity() * sizeof(typename V::value_type);
  if (bytes >= 4 * kBigPage) platform::advise_big_pages(v.data(), bytes);
}

template <class V>
void grow_to(V& v, std::size_t need) {
  if (v.capacity() >= need) return;
  v.reserve(need);
  advise_big_pages(v);
}

}  // namespace

void reserve_segment_capacity(ColoredSegmentColumns& s, std::size_t rows) {
  grow_to(s.xyrgb, kSegmentStride * rows);
  grow_to(s.layer, rows);
  grow_to(s.handle, rows);
  grow_to(s.block, rows);
  grow_to(s.linetype, rows);
  grow_to(s.alpha, rows);
  grow_to(s.kind, rows);
}

void reserve_segment_rows(ColoredSegmentColumns& s, std::size_t extra) {
  const std::size_t rows = s.size() + extra;
  auto grow = [](auto& v, std::size_t need) {
    if (v.capacity() < need) grow_to(v, std::max(need, 2 * v.capacity()));
  };
  grow(s.xyrgb, kSegmentStride * rows);
  grow(s.layer, rows);
  grow(s.handle, rows);
  grow(s.block, rows);
  grow(s.linetype, rows);
  grow(s.alpha, rows);
  grow(s.kind, rows);
}

bool block_cache_skips_type(std::string_view dxf_type) {
  return std::find(kSkipTypes.begin(), kSkipTypes.end(), dxf_type) != kSkipTypes.end();
}

BlockGeometryCache::BlockGeometryCache(const dxf::Document& doc, double flatten_distance,
                                       BlockEntityDispatch dispatch)
    : doc_(doc), flatten_distance_(flatten_distance), dispatch_(std::move(dispatch)) {}

bool BlockGeometryCache::should_attempt(const dxf::Block* block) const {
  // Anonymous blocks (of dimensions, hatches, ...) are used once: caching them gains nothing.
  if (block == nullptr || block->name.empty() || block->name.front() == '*') return false;
  if (block->entities.empty()) return false;
  return std::none_of(block->entities.begin(), block->entities.end(),
                      [](const dxf::Entity& e) { return e.type.empty() || block_cache_skips_type(e.type); });
}

std::unique_ptr<BlockEntry> BlockGeometryCache::build(const dxf::Block& block, double sx, double sy) {
  ++builds_;
  // Keeps the chord error the same in drawing units once the content is scaled.
  const double local_d = flatten_distance_ / std::max({std::abs(sx), std::abs(sy), 1e-9});
  ColoredSegmentColumns cols;
  // One failing entity fails the whole build: a block is cached whole or not at all.
  for (const dxf::Entity& e : block.entities) dispatch_(e, local_d, cols);

  auto entry = std::make_unique<BlockEntry>();
  const std::size_t n = cols.size();
  if (n == 0) return entry;
  entry->x1.resize(n);
  entry->y1.resize(n);
  entry->x2.resize(n);
  entry->y2.resize(n);
  entry->r.resize(n);
  entry->g.resize(n);
  entry->b.resize(n);
  entry->is_byblock.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double* s = &cols.xyrgb[i * kSegmentStride];
    entry->x1[i] = s[kSegX1];
    entry->y1[i] = s[kSegY1];
    entry->x2[i] = s[kSegX2];
    entry->y2[i] = s[kSegY2];
    entry->r[i] = s[kSegR];
    entry->g[i] = s[kSegG];
    entry->b[i] = s[kSegB];
    entry->is_byblock[i] = s[kSegR] == BYBLOCK_SENTINEL.r && s[kSegG] == BYBLOCK_SENTINEL.g &&
                           s[kSegB] == BYBLOCK_SENTINEL.b;
  }
  entry->layer = cols.layer;
  entry->layer_names = cols.layers.table();
  entry->lt_ids = cols.linetype;
  entry->alphas = cols.alpha;
  entry->kinds = cols.kind;
  entry->lt_ids.resize(n, 0);
  entry->alphas.resize(n, 255);
  entry->kinds.resize(n, SEGMENT_LINE_WORK);
  return entry;
}

const BlockEntry* BlockGeometryCache::get_or_build(std::string_view block_name, double sx, double sy) {
  BlockCacheKey key{std::string(block_name), quantize_scale(sx), quantize_scale(sy)};
  if (auto it = entries_.find(key); it != entries_.end()) return it->second.get();
  std::unique_ptr<BlockEntry> entry;
  const dxf::Block* block = doc_.block(block_name);
  if (should_attempt(block)) {
    try {
      entry = build(*block, sx, sy);
    } catch (...) {
      entry.reset();  // remembered as not cacheable at this key
    }
  }
  return entries_.emplace(std::move(key), std::move(entry)).first->second.get();
}

bool BlockGeometryCache::try_emit(const dxf::Entity& ins, ColoredSegmentColumns& segments,
                                  const dxf::Rgb& ins_rgb, std::string_view ins_handle,
                                  std::string_view ins_block, std::optional<std::pair<int, int>> cell,
                                  const dxf::Matrix44* parent) {
  const auto* d = ins.as<dxf::InsertData>();
  if (d == nullptr || d->block_name.empty()) return false;
  const double sx = d->scale.x, sy = d->scale.y;
  if (!unit_scale(sx) || !unit_scale(sy) || !unrotated(d->rotation)) return false;
  const BlockEntry* entry = get_or_build(d->block_name, sx, sy);
  if (entry == nullptr) return false;
  if (entry->empty()) return true;

  const dxf::BlockPlacement p = dxf::block_placement(doc_, ins);
  dxf::Matrix44 m = cell ? dxf::block_cell_matrix(p, cell->first, cell->second) : dxf::block_reference_matrix(p);
  if (parent != nullptr) m = *parent * m;
  // The plane map of the block: the image of the origin and of the two unit vectors. A reference
  // in the layout itself takes them as differences of mapped points, as it always has (segment
  // coordinates are pinned data). A nested reference reads them off the matrix: a difference
  // rounds (1 + t - t) and would move its end points by an ulp from where the reader's expansion,
  // which served nested references before, puts them.
  const dxf::Vec3 t = m.apply({0, 0, 0});
  const dxf::Vec3 u = parent == nullptr ? m.apply({1, 0, 0}) - t : m.apply_vector({1, 0, 0});
  const dxf::Vec3 v = parent == nullptr ? m.apply({0, 1, 0}) - t : m.apply_vector({0, 1, 0});
  for (double c : {t.x, t.y, u.x, u.y, v.x, v.y})
    if (!std::isfinite(c)) return false;

  std::vector<std::uint32_t> layer_ids(entry->layer_names.size());
  for (std::size_t i = 0; i < layer_ids.size(); ++i) layer_ids[i] = segments.layers.intern(entry->layer_names[i]);
  const std::uint32_t handle_id = segments.handles.intern(ins_handle);
  const std::uint32_t block_id = segments.blocks.intern(ins_block);

  const std::size_t n = entry->size();
  reserve_segment_rows(segments, n);
  // Column-wise bulk append of the mapped end points and the resolved colours.
  auto& xy = segments.xyrgb;
  for (std::size_t i = 0; i < n; ++i) {
    const double bx1 = entry->x1[i], by1 = entry->y1[i], bx2 = entry->x2[i], by2 = entry->y2[i];
    xy.push_back(u.x * bx1 + v.x * by1 + t.x);
    xy.push_back(u.y * bx1 + v.y * by1 + t.y);
    xy.push_back(u.x * bx2 + v.x * by2 + t.x);
    xy.push_back(u.y * bx2 + v.y * by2 + t.y);
    const bool bb = entry->is_byblock[i] != 0;
    xy.push_back(bb ? ins_rgb.r : entry->r[i]);
    xy.push_back(bb ? ins_rgb.g : entry->g[i]);
    xy.push_back(bb ? ins_rgb.b : entry->b[i]);
    segments.layer.push_back(layer_ids[entry->layer[i]]);
  }
  segments.handle.insert(segments.handle.end(), n, handle_id);
  segments.block.insert(segments.block.end(), n, block_id);
  segments.linetype.insert(segments.linetype.end(), entry->lt_ids.begin(), entry->lt_ids.end());
  segments.alpha.insert(segments.alpha.end(), entry->alphas.begin(), entry->alphas.end());
  segments.kind.insert(segments.kind.end(), entry->kinds.begin(), entry->kinds.end());
  return true;
}

}  // namespace velkora
