#pragma once
// Where the lines of a text entity go: the matrix from a line's own coordinates (x along the
// baseline in drawing units from the line's start, y up from the baseline) to the world.
// Shared by the glyph outlines and the bounding boxes so that both agree.
#include <string>
#include <vector>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/transform.h"

namespace velkora::dxf {

struct TextLine {
  std::u32string text;
  Matrix44 to_world;  // line coordinates -> world
  double width = 0.0;   // drawing units along the baseline (after width factor and fitting)
  double height = 0.0;  // cap height in drawing units (after fitting)
  double x_scale = 1.0; // horizontal stretch of the glyphs (width factor, FIT/ALIGNED stretch)
  double glyph_height = 0.0;  // vertical size the glyphs are drawn at
  double oblique_deg = 0.0;
};

// Descender depth of the shipped fonts as a fraction of the cap height (BOTTOM alignment).
inline constexpr double kTextDescentRatio = 0.3;
// MTEXT line pitch per unit of character height at line spacing factor 1.
inline constexpr double kMTextLinePitch = 5.0 / 3.0;

// The single line of a TEXT / ATTRIB / ATTDEF entity (plain text, alignment applied); empty
// when the entity has no characters or no height.
std::vector<TextLine> layout_text_entity(const Document& doc, const Entity& e, const Matrix44& m);
// The same line placed from its advance width (drawing units along the baseline at `height`,
// before the text's width factor), for callers that measured the text themselves: alignment about
// the alignment point, ALIGNED/FIT stretch, rotation and mirroring. `to_world` maps the line's
// coordinates to the entity's own plane (OCS, at its elevation); the text is left empty.
TextLine place_text_line(const TextData& t, double height, double advance_width);
// The lines of an MTEXT entity (empty lines keep their place but are not returned), and the
// text's frame: box_* in the MTEXT's own axes relative to its insertion point.
struct MTextLayout {
  std::vector<TextLine> lines;
  Matrix44 frame;  // MTEXT axes (x along its direction) -> world
  double box_left = 0.0, box_top = 0.0, box_width = 0.0, box_height = 0.0;
};
MTextLayout layout_mtext(const Document& doc, const Entity& e, const Matrix44& m);
// The character height an MTEXT is laid out at: its own, else its style's fixed height, else 1.
double mtext_char_height(const Document& doc, const MTextData& t);
// The frame and one line per entry of `widths` (the natural widths of the MTEXT's lines at
// `height`, empty lines included), for callers that measured the lines themselves; the texts
// are left empty.
MTextLayout place_mtext_lines(const Entity& e, const Matrix44& m, double height, const std::vector<double>& widths);
std::vector<TextLine> layout_mtext_entity(const Document& doc, const Entity& e, const Matrix44& m);

}  // namespace velkora::dxf
