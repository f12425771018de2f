#pragma once
// Text as glyph outlines: TEXT, ATTRIB, ATTDEF and MTEXT entities become curve paths of their
// glyph shapes (FreeType outlines of the shipped fonts), placed as the entity says: alignment
// (ALIGNED and FIT between their two points included), width factor, oblique angle, mirroring,
// rotation, OCS; MTEXT lines, direction and attachment point.
//
// Thread-safe: glyph shapes are loaded once per (font, character) under a lock and then shared
// read-only, so the load worker and the batch analysis may convert text at the same time.
#include <string>
#include <string_view>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/geom_path.h"

namespace velkora::dxf {

// One glyph in units of the font's cap height (cap height 1), baseline at y = 0.
struct GlyphShape {
  Path outline;          // closed contours (quadratic and cubic pieces as splines)
  double advance = 0.0;  // horizontal advance
};

// The glyph of `cp` in the shipped font `font_file` (a file name in font_folder()); the font's
// replacement glyph when it has none. Null when the font cannot be loaded. The shape lives as
// long as the process.
const GlyphShape* glyph_shape(const std::string& font_file, char32_t cp);

// Width of one line of text in cap-height units (sum of advances).
double text_advance(const std::string& font_file, std::u32string_view text);

// The outline of one line of plain text, left-aligned on its baseline from (0, 0), cap height
// `height`, width factor and oblique angle (degrees) applied. Returns false when nothing could
// be drawn (empty text, zero height, no font).
bool text_line_outline(std::u32string_view text, const std::string& font_file, double height,
                       double width_factor, double oblique_deg, Path& out, double* width = nullptr);

// The glyph outlines of a TEXT / ATTRIB / ATTDEF entity in world XY, `m` mapping its
// coordinates to the world. False when it draws nothing.
bool text_entity_outline(const Document& doc, const Entity& e, const Matrix44& m, Path& out);
// The same for MTEXT: one line per \P or line feed, line pitch from the line spacing factor.
bool mtext_entity_outline(const Document& doc, const Entity& e, const Matrix44& m, Path& out);

// Drops every loaded font and glyph (tests that switch the font folder).
void clear_glyph_shapes();

}  // namespace velkora::dxf
