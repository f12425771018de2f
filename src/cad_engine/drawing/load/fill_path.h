#pragma once
// Filled areas of a drawing (SOLID, TRACE, HATCH) as coloured triangles in world coordinates,
// independent of the line extraction. The load worker turns the result into the fill buffer.
#include <string>
#include <vector>

#include "cad_engine/drawing/shapes/fill_buffer.h"  // FillTriangle9

namespace velkora::dxf {
class Document;
}

namespace velkora {

// Chord distance for flattening hatch boundaries, in drawing units (independent of the curve
// flattening distance of the line geometry).
inline constexpr double FILL_HATCH_FLATTEN = 0.5;
// Deepest block-reference nesting whose content is still filled (top level is 0).
inline constexpr int FILL_MAX_INSERT_DEPTH = 64;

// Walks model space in drawing order, expanding block references (multiple inserts cell by
// cell) down to FILL_MAX_INSERT_DEPTH, and returns the triangles of every SOLID, TRACE and
// HATCH in the order the entities are met; the triangles of one entity are consecutive. Every
// hatch is filled solid in its resolved colour, whatever its pattern. Never throws: an entity
// (or a block reference) whose fill cannot be made is skipped, and the reason is appended to
// `failures` when given, one text per skipped entity, for the load worker's "fill collect: "
// warning.
std::vector<FillTriangle9> fill_triangles_from_doc(const dxf::Document& doc,
                                                   std::vector<std::string>* failures = nullptr);

}  // namespace velkora
