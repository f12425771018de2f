// The extraction's dispatcher and entry operation.
#include "cad_engine/drawing/load/geometry_path.h"
#include "platform/ascii_text.h"
#include "platform/log_ignored.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "cad_engine/drawing/load/load_stopped.h"
#include "cad_engine/drawing/shapes/block_cache.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/drawing/shapes/text_path.h"
#include "cad_engine/dxf/geom_entity_path.h"
#include "cad_engine/dxf/geom_flatten.h"

namespace velkora {

namespace {

// Fall-backs that run per entity of drawings of millions log only their first time.
void log_first_ignored(std::atomic<bool>& said, const char* where) {
  if (!said.exchange(true)) platform::log_ignored(where);
}
std::atomic<bool> g_path_failed{false}, g_subpath_failed{false}, g_curve_fallback_failed{false};

const dxf::Matrix44& identity_matrix() {
  static const dxf::Matrix44 m = dxf::Matrix44::identity();
  return m;
}

// Drops every row from `n` on, after an attempt that has to be undone.
void truncate_columns(ColoredSegmentColumns& out, std::size_t n) {
  if (out.size() <= n) return;
  out.xyrgb.resize(kSegmentStride * n);
  out.layer.resize(n);
  out.handle.resize(n);
  out.block.resize(n);
  out.linetype.resize(std::min(out.linetype.size(), n));
  out.alpha.resize(std::min(out.alpha.size(), n));
  out.kind.resize(std::min(out.kind.size(), n));
}

// The kind of the segments an entity draws itself (text has its own path, see text_path).
// Filled areas give their outline: a takeoff must not measure a hatch's boundary as cable.
std::uint8_t segment_kind_of(dxf::EntityKind k) {
  switch (k) {
    case dxf::EntityKind::Point:
      return SEGMENT_POINT;
    case dxf::EntityKind::Hatch:
    case dxf::EntityKind::Solid:
    case dxf::EntityKind::Trace:
    case dxf::EntityKind::Face3d:
    case dxf::EntityKind::Wipeout:
      return SEGMENT_FILL;
    default:
      return SEGMENT_LINE_WORK;
  }
}

// Everything one entity's segments share, resolved once per entity.
struct SegmentStyle {
  double r = 1.0, g = 1.0, b = 1.0;
  std::uint32_t layer = 0;
  std::uint32_t handle = 0;
  std::uint32_t block = 0;
  std::uint8_t linetype = 0;
  std::uint8_t alpha = 255;
  std::uint8_t kind = SEGMENT_LINE_WORK;
};

// Remembers the id of the last text interned, since consecutive entities mostly share their
// layer and producer; saves a hash lookup per entity on large drawings.
struct InternSlot {
  std::string text;
  std::uint32_t id = 0;
  bool valid = false;

  std::uint32_t get(StringInterner& interner, std::string_view s) {
    if (valid && s == text) return id;
    id = interner.intern(s);
    text.assign(s);
    valid = true;
    return id;
  }
};

}  // namespace

struct EntityDispatcher::Impl {
  const dxf::Document& doc;
  ColoredSegmentColumns& out;
  GeometryLoadStats* stats;
  double flatten_distance;
  double chord;  // flatten_distance made usable for the flattener
  BlockGeometryCache* block_cache;
  bool include_text;
  std::optional<bool> glyph_text;
  TextFonts* fonts = nullptr;
  dxf::ExpansionBudget own_budget;

  // Per stored layer name: the colour BYLAYER resolves to and the layer's linetype id; layer
  // lookups fold case through ICU, too slow to repeat for every entity.
  struct LayerInfo {
    bool found = false;
    dxf::Rgb rgb;
    std::uint8_t linetype = 0;
  };
  std::unordered_map<std::string, LayerInfo> layer_info;
  InternSlot layer_slot, handle_slot, block_slot;
  std::vector<dxf::Vec2> points;  // flattening scratch
  dxf::Path path;                 // path scratch

  Impl(const dxf::Document& d, ColoredSegmentColumns& o, GeometryLoadStats* s, double fd,
       BlockGeometryCache* bc, bool text)
      : doc(d), out(o), stats(s), flatten_distance(fd),
        chord(dxf::sanitize_chord_distance(fd).value), block_cache(bc), include_text(text) {}

  void warn(const std::string& text) {
    if (stats) stats->add_warning(text);
  }

  const LayerInfo& layer_for(const std::string& stored_name) {
    auto it = layer_info.find(stored_name);
    if (it != layer_info.end()) return it->second;
    LayerInfo info;
    const std::string_view lookup = stored_name.empty() ? std::string_view("0") : std::string_view(stored_name);
    if (const dxf::Layer* layer = doc.layer(lookup)) {
      info.found = true;
      info.rgb = rgb_for_layer(doc, lookup);
      std::string lt(platform::trim_ascii_space(layer->linetype));
      for (char& c : lt)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      info.linetype = linetype_id_for_name(lt);
    } else {
      info.rgb = dxf::resolve_layer_rgb(nullptr);
    }
    return layer_info.emplace(stored_name, info).first->second;
  }

  dxf::Rgb entity_rgb(const dxf::Entity& e, const std::optional<dxf::Rgb>& block_rgb) {
    if (!e.true_color && e.color == dxf::kAciByLayer) return layer_for(e.layer).rgb;
    return rgb_for_entity(doc, e, block_rgb);
  }

  std::uint8_t entity_linetype(const dxf::Entity& e) {
    const std::string_view own = platform::trim_ascii_space(e.linetype);
    if (own.empty() || (own.size() == 7 && platform::to_lower_ascii(own) == "bylayer")) {
      // The layer is looked up by its trimmed name here, as the linetype rule asks.
      const std::string name(platform::trim_ascii_space(e.layer));
      const LayerInfo& info = layer_for(name);
      return info.found ? info.linetype : std::uint8_t{LINETYPE_CONTINUOUS};
    }
    return resolve_linetype_id(e, doc);
  }

  SegmentStyle style_for(const dxf::Entity& e, const ProducerContext& ctx) {
    SegmentStyle st;
    const dxf::Rgb c = entity_rgb(e, ctx.block_rgb);
    st.r = c.r;
    st.g = c.g;
    st.b = c.b;
    const std::string_view layer = platform::trim_ascii_space(e.layer);
    st.layer = layer_slot.get(out.layers, layer.empty() ? std::string_view("0") : layer);
    st.handle = handle_slot.get(out.handles, ctx.ins_handle);
    st.block = block_slot.get(out.blocks, ctx.ins_block);
    st.linetype = entity_linetype(e);
    st.alpha = resolve_alpha(e);
    st.kind = segment_kind_of(e.kind);
    return st;
  }

  void push(const SegmentStyle& st, dxf::Vec2 a, dxf::Vec2 b) {
    out.push(a.x, a.y, b.x, b.y, st.r, st.g, st.b, st.layer, st.handle, st.block, st.linetype,
             st.alpha, st.kind);
  }

  void push_polyline(const SegmentStyle& st, const std::vector<dxf::Vec2>& pts) {
    for (std::size_t i = 1; i < pts.size(); ++i) push(st, pts[i - 1], pts[i]);
  }

  // Outline of SOLID, TRACE (stored order 1, 2, 4, 3 around the shape) or 3DFACE (cyclic).
  void outline(const SegmentStyle& st, const std::vector<dxf::Vec2>& c, bool solid_order) {
    static constexpr std::array<std::array<int, 2>, 4> kSolid = {{{0, 1}, {1, 3}, {3, 2}, {2, 0}}};
    static constexpr std::array<std::array<int, 2>, 4> kFace = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};
    const auto& edges = solid_order ? kSolid : kFace;
    for (const auto& [i, j] : edges) {
      const dxf::Vec2 a = c[static_cast<std::size_t>(i)];
      const dxf::Vec2 b = c[static_cast<std::size_t>(j)];
      if (std::fabs(a.x - b.x) < ZERO_EDGE && std::fabs(a.y - b.y) < ZERO_EDGE) continue;
      push(st, a, b);
    }
  }

  bool line_fast(const dxf::Entity& e, const SegmentStyle& st, const dxf::Matrix44* m) {
    const auto* line = e.as<dxf::LineData>();
    if (!line) return false;
    dxf::Vec3 a{line->start.x, line->start.y, line->start.z};
    dxf::Vec3 b{line->end.x, line->end.y, line->end.z};
    if (m) {
      a = m->apply(a);
      b = m->apply(b);
    }
    push(st, {a.x, a.y}, {b.x, b.y});
    if (stats) ++stats->line_fast;
    return true;
  }

  bool lwpolyline_fast(const dxf::Entity& e, const SegmentStyle& st, const dxf::Matrix44* m) {
    const auto* pl = e.as<dxf::LwPolylineData>();
    if (!pl || pl->vertices.size() < 2) return false;
    for (const auto& v : pl->vertices)
      if (!(std::fabs(v.bulge) <= LWPOLY_BULGE_EPS)) return false;
    const std::vector<dxf::Vec2> pts = dxf::lwpolyline_world_points(e, m ? *m : identity_matrix());
    if (pts.size() < 2) return false;
    push_polyline(st, pts);
    if (pl->closed() && pts.size() > 2) push(st, pts.back(), pts.front());
    if (stats) ++stats->lwpolyline_fast;
    return true;
  }

  // Curves and everything else the reader can turn into a path. Each sub-path is flattened on
  // its own: a chord never joins two loops of one entity.
  void general_path(const dxf::Entity& e, const SegmentStyle& st, const dxf::Matrix44* m) {
    if (stats) ++stats->flatten_entities;
    const dxf::Matrix44& mm = m ? *m : identity_matrix();
    std::size_t total_points = 0;
    std::size_t max_run = 0;
    bool built = false;
    try {
      built = dxf::entity_path(e, mm, path);
    } catch (const std::exception&) {
      log_first_ignored(g_path_failed, "extraction: entity path not built, curve fall-back tried");
      built = false;
    }
    if (built) {
      for (const auto& sp : path.subpaths) {
        points.clear();
        try {
          dxf::flatten_subpath(sp, chord, points);
        } catch (const std::exception&) {
          log_first_ignored(g_subpath_failed, "extraction: sub-path not flattened, left out");
          points.clear();
        }
        total_points += points.size();
        max_run = std::max(max_run, points.size());
        if (points.size() >= 2) push_polyline(st, points);
      }
    }
    if (max_run < 2 && (e.kind == dxf::EntityKind::Spline || e.kind == dxf::EntityKind::Ellipse)) {
      std::vector<dxf::Vec2> fallback;
      try {
        fallback = dxf::flatten_entity_fallback(e, mm, std::max(flatten_distance, 1e-06));
      } catch (const std::exception&) {
        log_first_ignored(g_curve_fallback_failed, "extraction: curve fall-back failed, entity left out");
        fallback.clear();
      }
      if (fallback.size() >= 2) {
        push_polyline(st, fallback);
        return;
      }
      total_points = std::max(total_points, fallback.size());
    }
    if (max_run >= 2) return;
    if (!stats) return;
    if (total_points == 0) {
      ++stats->make_path_fail;
      stats->make_path_fail_by_type.add(e.type);
    } else {
      ++stats->make_path_short_pts;
    }
  }

  void text(const dxf::Entity& e, const ProducerContext& ctx) {
    if (!include_text) return;
    const SegmentStyle st = style_for(e, ctx);
    TextSegmentContext tc;
    tc.rgb = {st.r, st.g, st.b};
    const std::string layer = out.layers.table()[st.layer];
    tc.layer = layer;
    tc.ins_handle = ctx.ins_handle;
    tc.ins_block = ctx.ins_block;
    tc.alpha = st.alpha;
    tc.flatten_distance = flatten_distance;
    tc.placement = ctx.m;
    tc.glyph_text = glyph_text;
    tc.fonts = fonts;
    if (e.kind == dxf::EntityKind::MText) {
      append_mtext_entity(doc, e, out, tc);
    } else {
      append_text_entity(doc, e, out, tc);
    }
  }
};

namespace {

// Hands the parts of an expansion back to the dispatcher one level deeper.
class DispatchSink : public dxf::PartSink {
 public:
  DispatchSink(EntityDispatcher& d, const ProducerContext& parent, std::optional<dxf::Rgb> block_rgb,
               std::string_view handle, std::string_view block)
      : d_(d), parent_(parent), block_rgb_(block_rgb), handle_(handle), block_(block) {}

  void part(const dxf::Entity& e, const dxf::Matrix44& m) override {
    ProducerContext ctx;
    ctx.depth = parent_.depth + 1;
    ctx.block_rgb = block_rgb_;
    ctx.ins_handle = handle_;
    ctx.ins_block = block_;
    ctx.m = &m;
    d_.process_entity(e, ctx);
  }

 private:
  EntityDispatcher& d_;
  const ProducerContext& parent_;
  std::optional<dxf::Rgb> block_rgb_;
  std::string_view handle_;
  std::string_view block_;
};

// True when `m` moves the plane without turning, scaling or tilting it: the x and y axes map to
// themselves (mirroring allowed) and z does not reach x or y. Block content placed under such a
// map keeps its chord error, so a nested reference may be served from the block geometry cache
// just like one in the layout itself.
bool axis_aligned_unit(const dxf::Matrix44& m) {
  constexpr double eps = 1e-9;
  auto unit = [](double v) { return std::fabs(std::fabs(v) - 1.0) <= eps; };
  auto zero = [](double v) { return std::fabs(v) <= eps; };
  return unit(m.at(0, 0)) && unit(m.at(1, 1)) && zero(m.at(0, 1)) && zero(m.at(1, 0)) &&
         zero(m.at(0, 2)) && zero(m.at(1, 2));
}

}  // namespace

EntityDispatcher::EntityDispatcher(const dxf::Document& doc, ColoredSegmentColumns& out,
                                   GeometryLoadStats* stats, double flatten_distance,
                                   BlockGeometryCache* block_cache, bool include_text,
                                   dxf::ExpansionBudget* budget)
    : impl_(std::make_unique<Impl>(doc, out, stats, flatten_distance, block_cache, include_text)),
      budget_(budget ? budget : &impl_->own_budget) {}

EntityDispatcher::~EntityDispatcher() = default;

void EntityDispatcher::set_glyph_text(bool on) { impl_->glyph_text = on; }

void EntityDispatcher::set_text_fonts(TextFonts* fonts) { impl_->fonts = fonts; }

void EntityDispatcher::process_entity(const dxf::Entity& e, const ProducerContext& ctx) {
  Impl& im = *impl_;
  GeometryLoadStats* stats = im.stats;
  if (ctx.depth > MAX_INSERT_DEPTH) {
    if (stats) ++stats->insert_depth_truncated;
    return;
  }
  if (e.kind == dxf::EntityKind::Attdef) return;
  if (stats) {
    ++stats->entities_visited;
    stats->by_dxftype.add(e.type);
  }

  switch (e.kind) {
    case dxf::EntityKind::Text:
    case dxf::EntityKind::MText:
    case dxf::EntityKind::Attrib:
      im.text(e, ctx);
      return;
    case dxf::EntityKind::Insert:
      expand_insert(e, ctx);
      return;
    default:
      break;
  }
  if (dxf::is_expandable_annotation(e.kind)) {
    expand_annotation(e, ctx);
    return;
  }

  const SegmentStyle st = im.style_for(e, ctx);
  const dxf::Matrix44& mm = ctx.m ? *ctx.m : identity_matrix();
  switch (e.kind) {
    case dxf::EntityKind::Face3d: {
      const auto corners = dxf::corner_world_points(e, mm);
      if (corners.size() == 4) im.outline(st, corners, false);
      return;
    }
    case dxf::EntityKind::Point: {
      const auto* p = e.as<dxf::PointData>();
      if (!p) return;
      const dxf::Vec3 w = mm.apply(dxf::Vec3{p->location.x, p->location.y, p->location.z});
      im.push(st, {w.x - POINT_TICK, w.y}, {w.x + POINT_TICK, w.y});
      im.push(st, {w.x, w.y - POINT_TICK}, {w.x, w.y + POINT_TICK});
      return;
    }
    case dxf::EntityKind::Solid:
    case dxf::EntityKind::Trace: {
      const auto corners = dxf::corner_world_points(e, mm);
      if (corners.size() == 4) {
        im.outline(st, corners, true);
        if (stats) ++stats->solid_trace_outline_edges;
        return;
      }
      break;
    }
    default:
      break;
  }
  if (im.line_fast(e, st, ctx.m)) return;
  if (e.kind == dxf::EntityKind::LwPolyline && im.lwpolyline_fast(e, st, ctx.m)) return;
  im.general_path(e, st, ctx.m);
}

void EntityDispatcher::expand_annotation(const dxf::Entity& e, const ProducerContext& ctx) {
  Impl& im = *impl_;
  const std::string handle = ctx.ins_handle.empty() ? e.handle : std::string(ctx.ins_handle);
  const std::string block = !ctx.ins_block.empty() ? std::string(ctx.ins_block) : e.type;
  // The parts of an annotation take its own colour where they say BYBLOCK, as the parts of a
  // block reference take the reference's: a red dimension at top level has red arrows.
  const dxf::Rgb own = im.entity_rgb(e, ctx.block_rgb);
  DispatchSink sink(*this, ctx, own, handle, block);
  try {
    dxf::expand_annotation(im.doc, e, ctx.m ? *ctx.m : identity_matrix(), sink, *budget_);
  } catch (const std::exception& ex) {
    im.warn(e.type + " expand: " + ex.what());
  }
}

void EntityDispatcher::expand_insert(const dxf::Entity& e, const ProducerContext& ctx) {
  Impl& im = *impl_;
  GeometryLoadStats* stats = im.stats;
  const auto* ins = e.as<dxf::InsertData>();
  if (stats) ++stats->insert_count;
  const dxf::Rgb ref_rgb = im.entity_rgb(e, ctx.block_rgb);
  const std::string stored_name = ins ? ins->block_name : std::string();
  const std::string_view trimmed_name = platform::trim_ascii_space(stored_name);
  const std::string name = trimmed_name.empty() ? std::string("?") : std::string(trimmed_name);
  const std::int64_t cells = ins ? std::max<std::int64_t>(1, dxf::insert_cell_count(e)) : 1;
  if (stats) stats->insert_by_block_name.add(name, cells);

  const bool top = ctx.ins_handle.empty();
  const std::string own_handle = top ? e.handle : std::string(ctx.ins_handle);
  const std::string own_block = top ? name : std::string(ctx.ins_block);

  // The block geometry cache serves references in the layout itself and nested references whose
  // enclosing placement neither turns nor scales them; anything else goes through the reader.
  if (im.block_cache && ins && (ctx.m == nullptr || axis_aligned_unit(*ctx.m))) {
    const std::size_t before = im.out.size();
    // The cache places the block's content only; the reference's own attributes follow it, as
    // the reader's expansion hands them out, so that a label does not vanish from a reference
    // just because the cache could serve it. A cell shows them moved by its offset.
    std::optional<dxf::BlockPlacement> placement;
    auto emit_attribs = [&](std::string_view cell_handle, int row, int col) {
      if (ins->attribs.empty()) return;
      dxf::Matrix44 am = dxf::Matrix44::identity();
      if (row != 0 || col != 0) {
        if (!placement) placement = dxf::block_placement(im.doc, e);
        const dxf::Vec3 off = dxf::block_cell_matrix(*placement, row, col).apply(placement->base_point) -
                              dxf::block_reference_matrix(*placement).apply(placement->base_point);
        am = dxf::Matrix44::translation(off);
      }
      // A nested reference's attributes lie in its parent's coordinates.
      if (ctx.m != nullptr) am = *ctx.m * am;
      ProducerContext actx;
      actx.depth = ctx.depth + 1;
      actx.block_rgb = ref_rgb;
      actx.ins_handle = cell_handle;
      actx.ins_block = own_block;
      actx.m = am.is_identity() ? nullptr : &am;
      for (const dxf::Entity& a : ins->attribs) {
        const auto* t = a.as<dxf::TextData>();
        if (a.invisible || (t && t->invisible())) continue;
        if (!budget_->take()) return;
        process_entity(a, actx);
      }
    };
    try {
      bool all = true;
      if (cells <= 1) {
        all = im.block_cache->try_emit(e, im.out, ref_rgb, own_handle, own_block, std::nullopt, ctx.m);
        if (all) emit_attribs(own_handle, 0, 0);
      } else {
        const int rows = std::max(1, ins->row_count);
        const int cols = std::max(1, ins->column_count);
        auto place_cells = [&]() {
          for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
              // A spent budget stops the placement; what was placed stays.
              if (!budget_->take()) return true;
              const std::int64_t k = static_cast<std::int64_t>(r) * cols + c;
              const std::string cell_handle = top ? dxf::cell_handle(e.handle, k) : own_handle;
              if (!im.block_cache->try_emit(e, im.out, ref_rgb, cell_handle, own_block,
                                            std::make_pair(r, c), ctx.m))
                return false;
              emit_attribs(cell_handle, r, c);
            }
          }
          return true;
        };
        all = place_cells();
      }
      if (all) return;
      truncate_columns(im.out, before);
    } catch (const std::exception& ex) {
      truncate_columns(im.out, before);
      im.warn("INSERT cache " + stored_name + ": " + ex.what());
    }
  }

  const dxf::Matrix44& parent = ctx.m ? *ctx.m : identity_matrix();
  try {
    if (!ins) throw dxf::ExpandError("not a block reference");
    dxf::for_each_insert_cell(im.doc, e, parent, *budget_, [&](const dxf::InsertCell& cell) {
      const std::string cell_handle = (top && cells > 1) ? cell.handle : own_handle;
      DispatchSink sink(*this, ctx, ref_rgb, cell_handle, own_block);
      dxf::expand_block_cell(im.doc, e, cell, parent, sink, *budget_);
      return true;
    });
  } catch (const std::exception& ex) {
    if (stats) ++stats->insert_virtual_expand_fail;
    im.warn("INSERT " + stored_name + ": " + ex.what());
  }
}

// ---- the entry operation ---------------------------------------------------------------------------

const dxf::Layout& extraction_layout(const dxf::Document& doc,
                                     const std::optional<std::string>& layout_name) {
  if (!layout_name) return doc.modelspace();
  const std::string lower = platform::to_lower_ascii(*layout_name);
  if (lower == "model" || lower == "modelspace") return doc.modelspace();
  const dxf::Layout* layout = doc.layout(*layout_name);
  return layout ? *layout : doc.modelspace();
}

void colored_segments_from_doc(const dxf::Document& doc, ColoredSegmentColumns& out,
                               GeometryLoadStats& stats, const ExtractOptions& options) {
  const dxf::Layout& layout = extraction_layout(doc, options.layout_name);
  const auto& entities = layout.entities;
  const long long total = static_cast<long long>(entities.size());
  const double flatten = options.flatten_distance;
  const bool include_text = options.include_text;
  // One choice for every text of the call, block content included.
  const bool glyph_text = options.glyph_text ? *options.glyph_text : text_path_enabled();

  // The texts of block content built for the cache check their fonts with the rest.
  TextFonts fonts;
  std::unique_ptr<BlockGeometryCache> cache;
  if (options.use_block_cache && !block_cache_disabled()) {
    cache = std::make_unique<BlockGeometryCache>(
        doc, flatten,
        [&doc, include_text, glyph_text, &fonts](const dxf::Entity& e, double d, ColoredSegmentColumns& seg) {
          // A block is built in its own coordinates, BYBLOCK segments marked for placement.
          EntityDispatcher inner(doc, seg, nullptr, d, nullptr, include_text);
          inner.set_glyph_text(glyph_text);
          inner.set_text_fonts(&fonts);
          ProducerContext ctx;
          ctx.block_rgb = BYBLOCK_SENTINEL;
          inner.process_entity(e, ctx);
        });
  }

  // Reserving the columns once saves the rounds of regrowing them, each of which copies
  // everything so far and touches fresh memory: on a plan of ten million segments that is a
  // good part of the extraction time. Most entities give a handful of segments; the caller may
  // know better (the load worker guesses from the file size).
  const std::size_t guess =
      out.size() + std::max<std::size_t>(options.reserve_segments, 4 * static_cast<std::size_t>(total));
  try {
    reserve_segment_capacity(out, guess);
  } catch (const std::bad_alloc& e) {
    // A system that will not hand out the address space up front still grows the columns.
    platform::log_ignored("extraction: reserve the columns up front", e);
    reserve_segment_capacity(out, out.size() + 4 * static_cast<std::size_t>(total));
  }

  dxf::ExpansionBudget budget(options.expansion_budget);
  EntityDispatcher dispatcher(doc, out, &stats, flatten, cache.get(), include_text, &budget);
  dispatcher.set_glyph_text(glyph_text);
  dispatcher.set_text_fonts(&fonts);
  const long long step = total > 0 ? std::max<long long>(256, total / 50) : 0;
  long long number = 0;
  bool progress_failed = false;
  for (const auto& e : entities) {
    ++number;
    ++stats.modelspace_top_count;
    dispatcher.process_entity(e, ProducerContext{});
    if (options.progress && step > 0 && number % step == 0) {
      try {
        options.progress(number, total);
      } catch (const DxfLoadStopped&) {
        throw;
      } catch (...) {
        // A failing report is carried past; said once per extraction.
        if (!progress_failed) platform::log_ignored("extraction: progress report failed");
        progress_failed = true;
      }
    }
  }
  if (options.progress && total > 0) {
    try {
      options.progress(total, total);
    } catch (const DxfLoadStopped&) {
      throw;
    } catch (...) {
      if (!progress_failed) platform::log_ignored("extraction: progress report failed");
    }
  }
  if (budget.exhausted()) {
    // Branching expansion was cut short: say so in the report and in the QA hint.
    ++stats.insert_virtual_expand_fail;
    stats.add_warning(budget.warning());
  }
  // Texts whose font is missing (a program installed without its fonts folder) are boxes: said
  // once, not once per text.
  if (const std::string w = fonts.warning(); !w.empty()) stats.add_warning(w);
  out.linetype.resize(out.size(), LINETYPE_CONTINUOUS);
  out.alpha.resize(out.size(), 255);
  out.kind.resize(out.size(), SEGMENT_LINE_WORK);
}

}  // namespace velkora
