#include "cad_engine/drawing/shapes/text_path_glyphs.h"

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

using Piece = GlyphPiece;

// The shipped font of each (font file, TrueType family) met so far: the mapping folds names
// through ICU, too slow to repeat for every text.
struct FontKey {
  std::string file;
  std::string family;
  bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const {
    return std::hash<std::string>{}(k.file) ^ (std::hash<std::string>{}(k.family) * 0x9e3779b97f4a7c15ull);
  }
};

struct PieceStore {
  std::mutex mutex;
  std::unordered_map<PieceKey, std::shared_ptr<const Piece>, PieceKeyHash> map;
  std::unordered_map<FontKey, std::string, FontKeyHash> fonts;
};

PieceStore& store() {
  static PieceStore s;
  return s;
}

std::string font_for_style(const dxf::TextStyle* style) {
  if (style == nullptr) return dxf::shipped_font_for_style(nullptr);
  FontKey key{style->font_file, style->truetype_family};
  PieceStore& s = store();
  {
    std::lock_guard lock(s.mutex);
    if (auto it = s.fonts.find(key); it != s.fonts.end()) return it->second;
  }
  std::string font = dxf::shipped_font_for_style(style);
  std::lock_guard lock(s.mutex);
  s.fonts.emplace(std::move(key), font);
  return font;
}

// The glyph `key.cp` of `key.font` scaled to `height` and flattened, each contour on its own; null
// when the font has no shape for it. `key` carries the font, height and chord distance.
std::shared_ptr<const Piece> piece(const PieceKey& key, double height, double d) {
  PieceStore& s = store();
  {
    std::lock_guard lock(s.mutex);
    if (auto it = s.map.find(key); it != s.map.end()) return it->second;
  }
  const dxf::GlyphShape* g = dxf::glyph_shape(key.font, key.cp);
  if (g == nullptr) return nullptr;
  auto p = std::make_shared<Piece>();
  p->advance = g->advance * height;
  dxf::Path path = g->outline;
  dxf::transform_path(path, dxf::Affine2::scaling(height, height));
  for (const auto& pts : dxf::flatten_path_to_lists(path, d))
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
      p->segments.insert(p->segments.end(), {pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
  std::lock_guard lock(s.mutex);
  return s.map.emplace(key, std::move(p)).first->second;
}

bool plain_translation(const dxf::Affine2& a) { return a.a == 1.0 && a.b == 0.0 && a.c == 0.0 && a.d == 1.0; }

}  // namespace

bool compose_text_glyphs(const dxf::Document& doc, const dxf::Entity& t, double glyph_d,
                         std::vector<PlacedGlyph>& out, double& width) {
  const auto* data = t.as<dxf::TextData>();
  if (data == nullptr) return false;
  const auto lines = dxf::layout_text_entity(doc, t, dxf::Matrix44::identity());
  if (lines.size() != 1) return false;
  const dxf::TextLine& line = lines.front();
  const dxf::Affine2 place = line.to_world.plane_to_xy(0.0);
  if (!plain_translation(place) || line.x_scale != 1.0 || line.oblique_deg != 0.0) return false;
  width = line.width;
  const dxf::ChordDistance d = dxf::sanitize_chord_distance(glyph_d);
  // One key for the whole text; only the code point changes from glyph to glyph.
  PieceKey key{font_for_style(doc.style(data->style)), 0, std::bit_cast<std::uint64_t>(line.glyph_height),
               std::bit_cast<std::uint64_t>(d.value)};
  out.reserve(out.size() + line.text.size());
  double pen = 0.0;
  for (char32_t cp : line.text) {
    key.cp = cp;
    auto p = piece(key, line.glyph_height, d.value);
    if (!p) break;  // the font cannot be read: the glyphs so far stand, as for the whole outline
    const double advance = p->advance;
    out.push_back({std::move(p), pen + place.e, place.f});
    pen += advance;
  }
  return true;
}

void clear_glyph_pieces() {
  PieceStore& s = store();
  std::lock_guard lock(s.mutex);
  s.map.clear();
  s.fonts.clear();
}

}  // namespace velkora::text_detail
