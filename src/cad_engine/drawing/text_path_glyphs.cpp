/*
 * Builds the line segments of a single-line text by copying cached, already flattened glyphs side
 * by side. The composing function first checks that the layout is one unrotated, unstretched line,
 * then fetches a piece per character and shifts it by the running pen position. Pieces live in one
 * process-wide map behind a mutex, shared by all callers until it is cleared.
 */
#include "cad_engine/drawing/text_path_glyphs.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/text_layout.h"
#include "cad_engine/dxf/text_outline.h"

namespace velkora::text_detail {
namespace {

struct PieceKey {
  std::string font;
  char32_t cp = 0;
  // Heights and chord distances are compared by bit pattern, so equality and hash agree exactly;
  // 2.5 and the next double above it are two entries.
  std::uint64_t height_bits = 0;
  std::uint64_t chord_bits = 0;
  bool operator==(const PieceKey&) const = default;
};

struct PieceKeyHash {
  std::size_t operator()(const PieceKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.font);
    for (std::uint64_t v : {static_cast<std::uint64_t>(k.cp), k.height_bits, k.chord_bits})
      h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  }
};

struct Piece {
  std::vector<double> segments;  // x1 y1 x2 y2 at pen position 0
  double advance = 0.0;          // in drawing units
};

struct PieceStore {
  std::mutex mutex;
  // Shared ownership lets a caller go on reading a piece after the map has been cleared.
  std::unordered_map<PieceKey, std::shared_ptr<const Piece>, PieceKeyHash> map;
};

PieceStore& store() {
  static PieceStore s;
  return s;
}

// The glyph scaled to `height` and flattened, each contour on its own; null when the font has
// no shape for it.
std::shared_ptr<const Piece> piece(const std::string& font, char32_t cp, double height, double d) {
  PieceKey key{font, cp, std::bit_cast<std::uint64_t>(height), std::bit_cast<std::uint64_t>(d)};
  PieceStore& s = store();
  {
    // The lock covers just the lookup, so other threads are not held up while a glyph is
    // flattened.
    std::lock_guard lock(s.mutex);
    if (auto it = s.map.find(key); it != s.map.end()) return it->second;
  }
  const dxf::GlyphShape* g = dxf::glyph_shape(font, cp);
  if (g == nullptr) return nullptr;
  auto p = std::make_shared<Piece>();
  // A glyph advance of 0.6 at height 2.5 moves the pen by 1.5.
  p->advance = g->advance * height;
  dxf::Path path = g->outline;
  dxf::transform_path(path, dxf::Affine2::scaling(height, height));
  // A contour of 4 points gives 3 segments, 12 values; no segment joins one contour to the next.
  for (const auto& pts : dxf::flatten_path_to_lists(path, d))
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
      p->segments.insert(p->segments.end(), {pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
  std::lock_guard lock(s.mutex);
  // If another thread stored the same key meanwhile, emplace keeps that entry and both callers
  // share it.
  return s.map.emplace(std::move(key), std::move(p)).first->second;
}

// Exact comparison on purpose: pieces are only shifted, so the slightest rotation or scale must be
// refused.
bool plain_translation(const dxf::Affine2& a) { return a.a == 1.0 && a.b == 0.0 && a.c == 0.0 && a.d == 1.0; }

}  // namespace

bool compose_text_template(const dxf::Document& doc, const dxf::Entity& t, double glyph_d,
                           std::vector<double>& out) {
  const auto* data = t.as<dxf::TextData>();
  if (data == nullptr) return false;
  const auto lines = dxf::layout_text_entity(doc, t, dxf::Matrix44::identity());
  if (lines.size() != 1) return false;
  const dxf::TextLine& line = lines.front();
  const dxf::Affine2 place = line.to_world.plane_to_xy(0.0);
  if (!plain_translation(place) || line.x_scale != 1.0 || line.oblique_deg != 0.0) return false;
  const std::string font = dxf::shipped_font_for_style(doc.style(data->style));
  const dxf::ChordDistance d = dxf::sanitize_chord_distance(glyph_d);
  double pen = 0.0;
  for (char32_t cp : line.text) {
    const auto p = piece(font, cp, line.glyph_height, d.value);
    if (!p) break;  // the font cannot be read: the glyphs so far stand, as for the whole outline
    // The pen runs along x only, which holds because the placement was checked to be a pure
    // translation.
    const double dx = pen + place.e, dy = place.f;
    const std::vector<double>& s = p->segments;
    for (std::size_t i = 0; i + 3 < s.size(); i += 4)
      out.insert(out.end(), {s[i] + dx, s[i + 1] + dy, s[i + 2] + dx, s[i + 3] + dy});
    pen += p->advance;
  }
  return true;
}

void clear_glyph_pieces() {
  PieceStore& s = store();
  std::lock_guard lock(s.mutex);
  s.map.clear();
}

}  // namespace velkora::text_detail
