#pragma once
// What text drawing needs of the reader's text geometry: glyph outline paths, the plain lines of
// an MTEXT and text bounding boxes, all in the entity's world coordinates under a placement.
#include <optional>
#include <string>
#include <vector>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/geom_path.h"
#include "cad_engine/dxf/transform.h"

namespace velkora::text_detail {

// The glyph outlines of a TEXT or ATTRIB entity as the reader lays them out (its own alignment,
// width factor, oblique angle and mirroring applied), mapped by `m`. Throws when the outlines
// cannot be made.
dxf::Path entity_outline(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m);

// The lines of an MTEXT's plain text (formatting codes removed), untrimmed.
std::vector<std::string> mtext_lines(const dxf::Entity& e);

struct Box {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // minimum and maximum
};
// The world bounding box of a TEXT, ATTRIB or MTEXT under `m`; nullopt when it has no extent
// data.
std::optional<Box> entity_box(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m);

// Whether that font can be loaded from the font folder (loaded once, then remembered).
bool font_available(const std::string& font_file);

// Advance of one character, in cap heights, that a box is measured with when no font can be
// loaded: about the mean advance of letters and digits in the shipped sans-serif faces.
inline constexpr double kFallbackCharAdvance = 0.8;
// The box of a text as entity_box gives it, but with every character kFallbackCharAdvance cap
// heights wide instead of the font's advances, for when the font is missing: the text is placed
// the same way (alignment, rotation, width factor; MTEXT attachment and line pitch), so the box
// stands where the text would. Nullopt for text without characters or height.
std::optional<Box> estimated_entity_box(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m);

}  // namespace velkora::text_detail
