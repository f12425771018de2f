/*
 * Turns characters into curve outlines through FreeType and caches the shapes. Control runs from
 * the entity functions through outline_lines, which gets placed lines from the layout code, to
 * text_line_outline, which fetches each character from glyph_shape and sets it at the pen. Cached
 * shapes are in cap-height units, so one shape serves text of different heights. glyph_shape and
 * clear_glyph_shapes take the lock themselves; load_font and make_glyph expect their caller to
 * hold it exclusively.
 */
#include "cad_engine/dxf/text_outline.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/text_layout.h"

namespace velkora::dxf {

namespace {

struct Font {
  FT_Face face = nullptr;
  double cap_units = 0.0;  // cap height in font units: glyph coordinates are divided by it
};

// Everything FreeType holds. FreeType objects are not safe for concurrent use, so they are only
// touched under the unique lock; finished glyph shapes are immutable and read under the shared
// lock.
struct GlyphStore {
  std::shared_mutex mutex;
  FT_Library library = nullptr;
  std::map<std::string, Font> fonts;  // by file name; face null when the file failed to load
  // The shapes sit behind unique_ptr in a map, so a pointer given out stays valid while others are
  // added, until reset(). A null entry records a glyph that failed to load.
  std::map<std::pair<std::string, char32_t>, std::unique_ptr<GlyphShape>> glyphs;

  ~GlyphStore() { reset(); }
  void reset() {
    glyphs.clear();
    // Faces go before the library, because FT_Done_FreeType also destroys the faces it still owns
    // and they would be released twice.
    for (auto& [name, f] : fonts)
      if (f.face) FT_Done_Face(f.face);
    fonts.clear();
    if (library) FT_Done_FreeType(library);
    library = nullptr;
  }
};

GlyphStore& store() {
  static GlyphStore s;
  return s;
}

Font* load_font(GlyphStore& s, const std::string& file) {
  auto it = s.fonts.find(file);
  // A failed load is remembered with a null face, so the file is not tried again until reset().
  if (it != s.fonts.end()) return it->second.face ? &it->second : nullptr;
  Font f;
  if (!s.library && FT_Init_FreeType(&s.library) != 0) s.library = nullptr;
  if (s.library) {
    std::string path = (font_folder() / file).string();
    if (FT_New_Face(s.library, path.c_str(), 0, &f.face) != 0) f.face = nullptr;
  }
  if (f.face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
    // The sCapHeight field exists only from version 2 of the OS/2 table.
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0) f.cap_units = os2->sCapHeight;
    if (f.cap_units <= 0) {
      // Older fonts: measure the capital H.
      FT_UInt gi = FT_Get_Char_Index(f.face, 'H');
      if (gi && FT_Load_Glyph(f.face, gi, FT_LOAD_NO_SCALE) == 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&f.face->glyph->outline, &box);
        f.cap_units = static_cast<double>(box.yMax);
      }
    }
    // Last resort: an em of 1000 units gives a cap height of 700. make_glyph divides by this
    // value, so it must not stay at zero.
    if (f.cap_units <= 0) f.cap_units = 0.7 * f.face->units_per_EM;
  }
  auto [pos, ok] = s.fonts.emplace(file, f);
  return pos->second.face ? &pos->second : nullptr;
}

struct Decompose {
  Path* path;
  double scale;
  // FreeType passes only control and end points, while a SplinePiece needs its start too, so each
  // callback leaves the end of its segment here.
  Vec2 current;
  Vec2 p(const FT_Vector* v) const { return {v->x * scale, v->y * scale}; }
};

int move_cb(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  d->current = d->p(to);
  d->path->move_to(d->current);
  // FreeType has no callback for the end of a contour, so the close is given here, before the
  // segments arrive.
  d->path->close();
  return 0;
}
int line_cb(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  d->current = d->p(to);
  d->path->line_to(d->current);
  return 0;
}
int conic_cb(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  Vec2 end = d->p(to);
  // Three control points with the knots 0 and 1 each repeated three times make a single quadratic
  // Bézier curve; the cubic below does the same with four. Returning 0 tells FreeType to go on.
  d->path->spline(SplinePiece{2, {d->current, d->p(c), end}, {}, {0, 0, 0, 1, 1, 1}});
  d->current = end;
  return 0;
}
int cubic_cb(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  Vec2 end = d->p(to);
  d->path->spline(SplinePiece{3, {d->current, d->p(c1), d->p(c2), end}, {}, {0, 0, 0, 0, 1, 1, 1, 1}});
  d->current = end;
  return 0;
}

std::unique_ptr<GlyphShape> make_glyph(Font& f, char32_t cp) {
  // A character the font lacks gives index 0, which loads the font's replacement glyph instead of
  // failing.
  FT_UInt gi = FT_Get_Char_Index(f.face, cp);
  if (FT_Load_Glyph(f.face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  auto g = std::make_unique<GlyphShape>();
  const double scale = 1.0 / f.cap_units;
  // FT_LOAD_NO_SCALE leaves metrics in font units: an advance of 1050 at a cap height of 1400
  // becomes 0.75.
  g->advance = static_cast<double>(f.face->glyph->metrics.horiAdvance) * scale;
  if (f.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Funcs funcs{move_cb, line_cb, conic_cb, cubic_cb, 0, 0};
    Decompose d{&g->outline, scale, {}};
    FT_Outline_Decompose(&f.face->glyph->outline, &funcs, &d);
  }
  return g;
}

}  // namespace

const GlyphShape* glyph_shape(const std::string& font_file, char32_t cp) {
  GlyphStore& s = store();
  auto key = std::make_pair(font_file, cp);
  {
    std::shared_lock lock(s.mutex);
    auto it = s.glyphs.find(key);
    if (it != s.glyphs.end()) return it->second.get();
  }
  std::unique_lock lock(s.mutex);
  // Another thread may have added the glyph between the two locks, so the search is repeated
  // before loading.
  auto it = s.glyphs.find(key);
  if (it != s.glyphs.end()) return it->second.get();
  Font* f = load_font(s, font_file);
  if (!f) return nullptr;
  auto g = make_glyph(*f, cp);
  const GlyphShape* out = g.get();
  s.glyphs.emplace(std::move(key), std::move(g));
  return out;
}

double text_advance(const std::string& font_file, std::u32string_view text) {
  double w = 0;
  for (char32_t cp : text)
    if (const GlyphShape* g = glyph_shape(font_file, cp)) w += g->advance;
  return w;
}

// Appends to `out` without clearing it. Text made only of spaces returns false, yet still sets
// `width`.
bool text_line_outline(std::u32string_view text, const std::string& font_file, double height,
                       double width_factor, double oblique_deg, Path& out, double* width) {
  if (text.empty() || !(height > 0) || !std::isfinite(height)) return false;
  if (!(width_factor > 0) || !std::isfinite(width_factor)) width_factor = 1.0;
  // The shear is the sideways shift per unit of height: 15 degrees moves a point at cap height by
  // about 0.27 of that height.
  const double shear = std::isfinite(oblique_deg) ? std::tan(oblique_deg * 3.14159265358979323846 / 180.0) : 0.0;
  // The pen adds up unscaled advances; with advance 0.8, height 5 and width factor 0.5 the second
  // glyph starts at 2.
  double pen = 0;
  bool any = false;
  for (char32_t cp : text) {
    const GlyphShape* g = glyph_shape(font_file, cp);
    // A missing glyph ends the line here: contours already added stay in `out` and `width` is left
    // unset.
    if (!g) return any;
    // Glyph units -> text units: slant, then stretch by the width factor, then move to the pen.
    Affine2 m{height * width_factor, 0, height * width_factor * shear, height, pen * height * width_factor, 0};
    for (const auto& sp : g->outline.subpaths) {
      // The cached shape is shared between threads, so the transform works on a copy.
      SubPath copy = sp;
      Path one;
      one.subpaths.push_back(std::move(copy));
      transform_path(one, m);
      out.subpaths.push_back(std::move(one.subpaths.front()));
      any = true;
    }
    pen += g->advance;
  }
  if (width) *width = pen * height * width_factor;
  return any;
}

namespace {

bool outline_lines(const Document& doc, const std::vector<TextLine>& lines, const std::string& style, Path& out) {
  out.subpaths.clear();
  const std::string font = shipped_font_for_style(doc.style(style));
  bool any = false;
  for (const auto& line : lines) {
    // Each line has its own matrix, so it is built apart and transformed before joining the rest.
    Path local;
    if (!text_line_outline(line.text, font, line.glyph_height, line.x_scale, line.oblique_deg, local)) continue;
    transform_path(local, line.to_world.plane_to_xy(0.0));
    for (auto& sp : local.subpaths) out.subpaths.push_back(std::move(sp));
    any = true;
  }
  return any;
}

}  // namespace

bool text_entity_outline(const Document& doc, const Entity& e, const Matrix44& m, Path& out) {
  const auto* t = e.as<TextData>();
  if (!t) return false;
  return outline_lines(doc, layout_text_entity(doc, e, m), t->style, out);
}

bool mtext_entity_outline(const Document& doc, const Entity& e, const Matrix44& m, Path& out) {
  const auto* t = e.as<MTextData>();
  if (!t) return false;
  return outline_lines(doc, layout_mtext_entity(doc, e, m), t->style, out);
}

// Pointers obtained from glyph_shape dangle after this call, so no other thread may be converting
// text meanwhile.
void clear_glyph_shapes() {
  GlyphStore& s = store();
  std::unique_lock lock(s.mutex);
  s.reset();
}

}  // namespace velkora::dxf
