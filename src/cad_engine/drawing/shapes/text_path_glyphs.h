#pragma once
// Text templates composed from flattened glyphs: a label is mostly made of a few dozen distinct
// characters, so each glyph is flattened once per height and chord distance and the text's
// template is laid out from those pieces along the baseline.
#include <memory>
#include <vector>

#include "cad_engine/dxf/document.h"

namespace velkora::text_detail {

// One glyph flattened at one height: four values x1 y1 x2 y2 per segment at pen position 0.
struct GlyphPiece {
  std::vector<double> segments;
  double advance = 0.0;  // in drawing units
};

// A glyph of a composed text: its piece and the offset it is laid at. Segment i of the glyph runs
// from (s[4i] + dx, s[4i+1] + dy) to (s[4i+2] + dx, s[4i+3] + dy), s being the piece's segments.
struct PlacedGlyph {
  std::shared_ptr<const GlyphPiece> piece;
  double dx = 0.0;
  double dy = 0.0;
};

// Appends to `out` the glyphs of the free-standing, left-aligned TEXT `t`, laid from (0, 0)
// along the baseline, and sets `width` to the text's advance width. False when the text is laid
// out in a way the composition does not cover (nothing appended then): the caller flattens the
// whole outline instead.
bool compose_text_glyphs(const dxf::Document& doc, const dxf::Entity& t, double glyph_d,
                         std::vector<PlacedGlyph>& out, double& width);

// Drops every flattened glyph (with the text templates, before each extraction).
void clear_glyph_pieces();

}  // namespace velkora::text_detail
