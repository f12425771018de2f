#include "cad_engine/drawing/shapes/text_path.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include <fast_float/fast_float.h>

#include "cad_engine/drawing/shapes/block_cache.h"  // reserve_segment_rows
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/drawing/shapes/text_path_glyphs.h"
#include "cad_engine/drawing/shapes/text_path_outline.h"
#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/text_layout.h"
#include "platform/env.h"

namespace velkora {
namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string env_trimmed(const char* name, std::string_view fallback) {
  const auto v = platform::env_get(name);
  return std::string(trim(v ? std::string_view(*v) : fallback));
}

// -1: follow the environment; 0 or 1: the shell's setting. Written by the GUI thread, read by the
// load worker without a lock.
std::atomic<int> g_runtime_glyph{-1};

// Templates: the flattened glyph outlines of one text at one height, laid from (0, 0) with
// rotation 0. A text composed from glyphs keeps only its glyphs and their offsets: the segments
// are made as it is placed, so a label met once costs no copy of its outlines and the cache stays
// small. A text drawn from its whole outline keeps the segments, four values (x1 y1 x2 y2) each.
struct Template {
  std::vector<text_detail::PlacedGlyph> glyphs;
  std::vector<double> outline;
  std::size_t segments = 0;
  double width = 0.0;  // advance width along the baseline: what alignment measures

  bool empty() const { return segments == 0; }
  void clear() {
    glyphs.clear();
    outline.clear();
    segments = 0;
    width = 0.0;
  }
  // Calls emit(x1, y1, x2, y2) for every segment, in order.
  template <class Emit>
  void for_each_segment(Emit&& emit) const {
    for (const auto& g : glyphs) {
      const std::vector<double>& s = g.piece->segments;
      for (std::size_t i = 0; i + 3 < s.size(); i += 4)
        emit(s[i] + g.dx, s[i + 1] + g.dy, s[i + 2] + g.dx, s[i + 3] + g.dy);
    }
    for (std::size_t i = 0; i + 3 < outline.size(); i += 4)
      emit(outline[i], outline[i + 1], outline[i + 2], outline[i + 3]);
  }
};

struct TemplateKey {
  std::string text;
  std::string style;
  std::int64_t height = 0;
  bool operator==(const TemplateKey&) const = default;
};

struct TemplateKeyHash {
  std::size_t operator()(const TemplateKey& k) const {
    const std::size_t h1 = std::hash<std::string>{}(k.text);
    const std::size_t h2 = std::hash<std::string>{}(k.style);
    return h1 ^ (h2 * 0x9e3779b97f4a7c15ull) ^ (std::hash<std::int64_t>{}(k.height) << 1);
  }
};

// One load uses the cache at a time, but the batch analysis may draw texts on another thread,
// so the map is guarded; a lookup costs one uncontended lock.
struct TemplateCache {
  std::mutex mutex;
  std::unordered_map<TemplateKey, std::shared_ptr<const Template>, TemplateKeyHash> map;
  std::int64_t hits = 0;
  std::int64_t misses = 0;
};

TemplateCache& cache() {
  static TemplateCache c;
  return c;
}

// Flattens outline paths into segments, each sub-path on its own so that no chord joins two
// glyph contours; `emit(x1, y1, x2, y2)` receives each segment.
template <class Emit>
void flatten_outline(const dxf::Path& path, double glyph_d, Emit&& emit) {
  for (const auto& pts : dxf::flatten_path_to_lists(path, glyph_d)) {
    if (pts.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) emit(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
  }
}

struct Appender {
  ColoredSegmentColumns& out;
  std::uint32_t layer, handle, block;
  const TextSegmentContext& ctx;

  Appender(ColoredSegmentColumns& o, const TextSegmentContext& c)
      : out(o), layer(o.layers.intern(c.layer)), handle(o.handles.intern(c.ins_handle)),
        block(o.blocks.intern(c.ins_block)), ctx(c) {}

  void operator()(double x1, double y1, double x2, double y2) {
    out.push(x1, y1, x2, y2, ctx.rgb.r, ctx.rgb.g, ctx.rgb.b, layer, handle, block, 0, ctx.alpha, SEGMENT_TEXT);
  }
};

// Withdraws what a failed attempt appended (the interned texts may stay: they are only names).
void segments_truncate(ColoredSegmentColumns& s, std::size_t n) {
  if (s.size() <= n) return;
  s.xyrgb.resize(n * kSegmentStride);
  s.layer.resize(n);
  s.handle.resize(n);
  s.block.resize(n);
  s.linetype.resize(n);
  s.alpha.resize(n);
  s.kind.resize(n);
}

const dxf::Matrix44& placement_of(const TextSegmentContext& ctx) {
  static const dxf::Matrix44 identity = dxf::Matrix44::identity();
  return ctx.placement ? *ctx.placement : identity;
}

// The reader's outlines of the entity itself, flattened; the number of segments appended.
std::size_t append_entity_outline(const dxf::Document& doc, const dxf::Entity& e,
                                  ColoredSegmentColumns& out, const TextSegmentContext& ctx) {
  const dxf::Path path = text_detail::entity_outline(doc, e, placement_of(ctx));
  const std::size_t before = out.size();
  Appender emit(out, ctx);
  flatten_outline(path, glyph_flatten_distance(ctx.flatten_distance), emit);
  return out.size() - before;
}

// The placeholder: the four sides of the world bounding box, nothing when it is flat. Without
// the text's font the box is measured from its character count: a missing font folder must not
// make every text vanish.
bool append_box(const dxf::Document& doc, const dxf::Entity& e, ColoredSegmentColumns& out,
                const TextSegmentContext& ctx, bool font_missing) {
  try {
    const auto box = font_missing ? text_detail::estimated_entity_box(doc, e, placement_of(ctx))
                                  : text_detail::entity_box(doc, e, placement_of(ctx));
    if (!box) return false;
    const double w = box->x2 - box->x1, h = box->y2 - box->y1;
    if (!(w >= 1e-9) || !(h >= 1e-9)) return false;
    Appender emit(out, ctx);
    emit(box->x1, box->y1, box->x2, box->y1);
    emit(box->x2, box->y1, box->x2, box->y2);
    emit(box->x2, box->y2, box->x1, box->y2);
    emit(box->x1, box->y2, box->x1, box->y1);
    return true;
  } catch (...) {
    return false;
  }
}

// Entity plane -> world: the text's OCS followed by the block placement.
dxf::Affine2 plane_to_world(const dxf::Entity& e, double elevation, const TextSegmentContext& ctx) {
  dxf::Matrix44 m = placement_of(ctx);
  if (!dxf::is_world_z(e.extrusion)) m = m * dxf::ocs_matrix(e.extrusion);
  return m.plane_to_xy(elevation);
}

std::shared_ptr<const Template> make_template(const dxf::Document& doc, std::string_view text,
                                              std::string_view style, double height,
                                              const TextSegmentContext& ctx) {
  // A free-standing, left-aligned TEXT at the origin: no alignment, width factor, oblique angle
  // or mirroring, so the glyphs run along the baseline from (0, 0).
  dxf::Entity t;
  t.kind = dxf::EntityKind::Text;
  t.type = "TEXT";
  t.layer = std::string(ctx.layer);
  dxf::TextData d;
  d.text = std::string(text);
  d.height = height;
  if (!style.empty()) d.style = std::string(style);
  t.data = std::move(d);
  auto tpl = std::make_shared<Template>();
  const double glyph_d = glyph_flatten_distance(ctx.flatten_distance);
  try {
    if (text_detail::compose_text_glyphs(doc, t, glyph_d, tpl->glyphs, tpl->width)) {
      for (const auto& g : tpl->glyphs) tpl->segments += g.piece->segments.size() / 4;
      return tpl;
    }
    tpl->clear();
    const dxf::Path path = text_detail::entity_outline(doc, t, dxf::Matrix44::identity());
    flatten_outline(path, glyph_d, [&](double x1, double y1, double x2, double y2) {
      tpl->outline.insert(tpl->outline.end(), {x1, y1, x2, y2});
    });
    tpl->segments = tpl->outline.size() / 4;
    const auto lines = dxf::layout_text_entity(doc, t, dxf::Matrix44::identity());
    if (!lines.empty()) tpl->width = lines.front().width;
  } catch (...) {
    tpl->clear();
  }
  return tpl;
}

}  // namespace

bool text_path_enabled() {
  const int rt = g_runtime_glyph.load(std::memory_order_relaxed);
  if (rt >= 0) return rt == 1;
  const std::string v = env_trimmed("TOMREL_TEXT_PATH", "1");
  return v == "1" || v == "true" || v == "True" || v == "yes" || v == "on";
}

void set_runtime_glyph(std::optional<bool> enabled) {
  g_runtime_glyph.store(enabled ? (*enabled ? 1 : 0) : -1, std::memory_order_relaxed);
}

std::optional<bool> runtime_glyph() {
  const int rt = g_runtime_glyph.load(std::memory_order_relaxed);
  if (rt < 0) return std::nullopt;
  return rt == 1;
}

bool glyph_cache_enabled() {
  const std::string v = env_trimmed("TOMREL_GLYPH_CACHE", "1");
  return !(v == "0" || v == "false" || v == "False" || v == "no" || v == "off");
}

double glyph_flatten_distance(double flatten_distance) {
  if (const auto v = platform::env_get("TOMREL_TEXT_FLATTEN")) {
    const std::string_view s = trim(*v);
    double d = 0.0;
    const auto res = fast_float::from_chars(s.data(), s.data() + s.size(), d);
    // "nan" and "inf" parse as numbers but are none: they fall back like any other text.
    if (!s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(d))
      return std::max(d, 0.1);
  }
  return std::max(5.0 * flatten_distance, 1.5);
}

nlohmann::ordered_json GlyphCacheStats::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["size"] = size;
  j["hits"] = hits;
  j["misses"] = misses;
  return j;
}

GlyphCacheStats clear_glyph_cache() {
  TemplateCache& c = cache();
  std::lock_guard lock(c.mutex);
  GlyphCacheStats was{c.map.size(), c.hits, c.misses};
  c.map.clear();
  text_detail::clear_glyph_pieces();
  c.hits = 0;
  c.misses = 0;
  return was;
}

GlyphCacheStats glyph_cache_stats() {
  TemplateCache& c = cache();
  std::lock_guard lock(c.mutex);
  return {c.map.size(), c.hits, c.misses};
}

std::int64_t glyph_height_key(double height) {
  const double k = std::nearbyint(height * 1000.0);
  if (!std::isfinite(k) || std::abs(k) > 9e18) return 0;
  return static_cast<std::int64_t>(k);
}

namespace {

// The template of (text, style, height) from the cache, made and kept on a miss; null when the
// text has no outlines.
std::shared_ptr<const Template> template_for(const dxf::Document& doc, std::string_view text,
                                             std::string_view style, double height,
                                             const TextSegmentContext& ctx) {
  try {
    if (text.empty()) return nullptr;
    std::shared_ptr<const Template> tpl;
    const bool use_cache = glyph_cache_enabled();
    TemplateKey key;
    if (use_cache) {
      key = {std::string(text), std::string(style), glyph_height_key(height)};
      TemplateCache& c = cache();
      std::lock_guard lock(c.mutex);
      if (auto it = c.map.find(key); it != c.map.end()) {
        ++c.hits;
        return it->second;
      }
      ++c.misses;
    }
    tpl = make_template(doc, text, style, height, ctx);
    // An empty template is not kept: the text is tried again where it comes next.
    if (tpl->empty()) return nullptr;
    if (use_cache) {
      TemplateCache& c = cache();
      std::lock_guard lock(c.mutex);
      c.map.emplace(std::move(key), tpl);
    }
    return tpl;
  } catch (...) {
    return nullptr;
  }
}

// Appends the template's segments mapped by `m` (template coordinates -> world); their number.
std::size_t append_template(const Template& t, const dxf::Affine2& m, ColoredSegmentColumns& segments,
                            const TextSegmentContext& ctx) {
  try {
    const std::size_t n = t.segments;
    reserve_segment_rows(segments, n);
    // Column-wise bulk append: the per-row attributes are the same for the whole text.
    Appender ids(segments, ctx);
    auto& xy = segments.xyrgb;
    t.for_each_segment([&](double x1, double y1, double x2, double y2) {
      xy.push_back(m.a * x1 + m.c * y1 + m.e);
      xy.push_back(m.b * x1 + m.d * y1 + m.f);
      xy.push_back(m.a * x2 + m.c * y2 + m.e);
      xy.push_back(m.b * x2 + m.d * y2 + m.f);
      xy.push_back(ctx.rgb.r);
      xy.push_back(ctx.rgb.g);
      xy.push_back(ctx.rgb.b);
    });
    segments.layer.insert(segments.layer.end(), n, ids.layer);
    segments.handle.insert(segments.handle.end(), n, ids.handle);
    segments.block.insert(segments.block.end(), n, ids.block);
    segments.linetype.insert(segments.linetype.end(), n, std::uint8_t{0});
    segments.alpha.insert(segments.alpha.end(), n, ctx.alpha);
    segments.kind.insert(segments.kind.end(), n, std::uint8_t{SEGMENT_TEXT});
    return n;
  } catch (...) {
    return 0;
  }
}

// The template's coordinates -> the line's own: the template is laid at the text's height with
// no width factor or slant, the line may be drawn taller (ALIGNED), stretched (width factor, FIT)
// and slanted.
dxf::Affine2 template_to_line(const dxf::TextLine& line, double height) {
  const double sy = line.glyph_height / height;
  const double sx = sy * line.x_scale;
  const double shear =
      std::isfinite(line.oblique_deg) ? std::tan(line.oblique_deg * std::numbers::pi / 180.0) : 0.0;
  return {sx, 0.0, sx * shear, sy, 0.0, 0.0};
}

// Template -> the TEXT's own plane. A text left-aligned on its baseline without width factor,
// slant or mirroring is the template turned about its start and moved there (the common case,
// kept to the bit); any other is placed as the reader lays the text out, measured by the
// template's width, so that it stands about its alignment point and inside its placeholder box.
dxf::Affine2 text_template_placement(const dxf::TextData& t, double height, const Template& tpl) {
  const bool plain = t.halign == 0 && t.valign == 0 && (t.width_factor == 1.0 || !(t.width_factor > 0) ||
                                                        !std::isfinite(t.width_factor)) &&
                     t.oblique == 0.0 && (t.generation_flags & 6) == 0;
  if (plain) {
    const double th = t.rotation * std::numbers::pi / 180.0;
    const double cs = std::cos(th), sn = std::sin(th);
    return {cs, sn, -sn, cs, t.insert.x, t.insert.y};
  }
  const dxf::TextLine line = dxf::place_text_line(t, height, tpl.width);
  return line.to_world.plane_to_xy(0.0).after(template_to_line(line, height));
}

const std::string& style_of(const dxf::Entity& e) {
  static const std::string none;
  if (const auto* t = e.as<dxf::TextData>()) return t->style;
  if (const auto* mt = e.as<dxf::MTextData>()) return mt->style;
  return none;
}

// True when the text's font cannot be loaded.
bool font_missing_for(const dxf::Document& doc, const dxf::Entity& entity, const TextSegmentContext& ctx) {
  try {
    if (ctx.fonts) return ctx.fonts->font_missing(doc, style_of(entity));
    return !text_detail::font_available(dxf::shipped_font_for_style(doc.style(style_of(entity))));
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TextFonts::font_missing(const dxf::Document& doc, const std::string& style) {
  // Mapping a style to its font folds names through ICU: once per style, not once per text.
  if (const auto it = missing_by_style_.find(style); it != missing_by_style_.end()) return it->second;
  const std::string font = dxf::shipped_font_for_style(doc.style(style));
  const bool gone = !text_detail::font_available(font);
  if (gone && std::find(missing.begin(), missing.end(), font) == missing.end()) missing.push_back(font);
  missing_by_style_.emplace(style, gone);
  return gone;
}

std::string TextFonts::warning() const {
  if (missing.empty()) return {};
  std::string names;
  for (const std::string& f : missing) names += (names.empty() ? "" : ", ") + f;
  return "yazı: font dosyası bulunamadı (" + names + ") — yazılar yer tutucu kutu olarak çizildi.";
}

bool append_text_entity(const dxf::Document& doc, const dxf::Entity& entity,
                        ColoredSegmentColumns& segments, const TextSegmentContext& ctx) {
  const bool font_missing = font_missing_for(doc, entity, ctx);
  if (!font_missing && (ctx.glyph_text ? *ctx.glyph_text : text_path_enabled())) {
    const std::size_t before = segments.size();
    try {
      const auto* t = entity.as<dxf::TextData>();
      const std::string_view text = t ? std::string_view(t->text) : std::string_view();
      const double height = t ? t->height : 0.0;
      if (text.empty() || !(height > 0.0)) {
        if (append_entity_outline(doc, entity, segments, ctx) > 0) return true;
      } else if (const auto tpl = template_for(doc, text, t->style, height, ctx)) {
        const dxf::Affine2 to_world = plane_to_world(entity, t->insert.z, ctx);
        const dxf::Affine2 local = text_template_placement(*t, height, *tpl);
        const dxf::Affine2 m = to_world.is_identity() ? local : to_world.after(local);
        if (append_template(*tpl, m, segments, ctx) > 0) return true;
      }
    } catch (...) {
      segments_truncate(segments, before);
      try {
        if (append_entity_outline(doc, entity, segments, ctx) > 0) return true;
      } catch (...) {
        segments_truncate(segments, before);
      }
    }
  }
  return append_box(doc, entity, segments, ctx, font_missing);
}

bool append_mtext_entity(const dxf::Document& doc, const dxf::Entity& entity,
                         ColoredSegmentColumns& segments, const TextSegmentContext& ctx) {
  const bool font_missing = font_missing_for(doc, entity, ctx);
  if (!font_missing && (ctx.glyph_text ? *ctx.glyph_text : text_path_enabled())) {
    const std::size_t before = segments.size();
    try {
      if (const auto* mt = entity.as<dxf::MTextData>()) {
        const double h = dxf::mtext_char_height(doc, *mt);
        // Every line keeps its place in the text (an empty one too: the attachment point is
        // measured on the whole text); lines of blanks draw nothing.
        const std::vector<std::string> lines = text_detail::mtext_lines(entity);
        std::vector<std::shared_ptr<const Template>> tpls(lines.size());
        std::vector<double> widths(lines.size(), 0.0);
        for (std::size_t k = 0; k < lines.size(); ++k) {
          if (trim(lines[k]).empty()) continue;
          tpls[k] = template_for(doc, lines[k], mt->style, h, ctx);
          if (tpls[k]) widths[k] = tpls[k]->width;
        }
        const dxf::MTextLayout lay = dxf::place_mtext_lines(entity, placement_of(ctx), h, widths);
        bool any = false;
        for (std::size_t k = 0; k < lines.size(); ++k)
          if (tpls[k]) any |= append_template(*tpls[k], lay.lines[k].to_world.plane_to_xy(0.0), segments, ctx) > 0;
        if (any) return true;
      }
    } catch (...) {
      segments_truncate(segments, before);
    }
  }
  return append_box(doc, entity, segments, ctx, font_missing);
}

}  // namespace velkora
