#pragma once
// Text templates composed from flattened glyphs: a label is mostly made of a few dozen distinct
// characters, so each glyph is flattened once per height and chord distance and the text's
// template is laid out from those pieces along the baseline.
#include <vector>

#include "cad_engine/dxf/document.h"

namespace velkora::text_detail {

// Appends to `out` (four values x1 y1 x2 y2 per segment) the flattened glyph outlines of the
// free-standing, left-aligned TEXT `t`, laid from (0, 0) along the baseline. False when the text
// is laid out in a way the composition does not cover (nothing appended then): the caller
// flattens the whole outline instead.
bool compose_text_template(const dxf::Document& doc, const dxf::Entity& t, double glyph_d,
                           std::vector<double>& out);

// Drops every flattened glyph (with the text templates, before each extraction).
void clear_glyph_pieces();

}  // namespace velkora::text_detail
