#pragma once
// Bounding boxes of text entities in world coordinates, from the font's advances and the
// entity's placement (alignment, rotation, width factor; MTEXT width, line count, attachment).
#include <optional>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/transform.h"

namespace velkora::dxf {

struct Box2 {
  Vec2 min;
  Vec2 max;
  double width() const { return max.x - min.x; }
  double height() const { return max.y - min.y; }
};

// The world box of a TEXT, ATTRIB, ATTDEF or MTEXT entity, `m` mapping its coordinates to the
// world. Nullopt for other entities and for text without characters or height.
std::optional<Box2> text_bounding_box(const Document& doc, const Entity& e, const Matrix44& m);

}  // namespace velkora::dxf
