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

}  // namespace velkora::text_detail
