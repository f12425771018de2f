/*
 * Adapts the reader's text geometry for drawing: each call takes one entity, plus a placement
 * matrix where coordinates matter, and hands back a path, plain lines or a box.
 */
#include "cad_engine/drawing/text_path_outline.h"

#include "cad_engine/dxf/text_bbox.h"
#include "cad_engine/dxf/text_outline.h"
#include "cad_engine/dxf/text_plain.h"

namespace velkora::text_detail {

dxf::Path entity_outline(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m) {
  dxf::Path path;
  const bool drawn = e.kind == dxf::EntityKind::MText ? dxf::mtext_entity_outline(doc, e, m, path)
                                                      : dxf::text_entity_outline(doc, e, m, path);
  // Whatever the outline call put into the path before reporting false is dropped, so a failure
  // leaves a path without subpaths.
  if (!drawn) path.subpaths.clear();
  return path;
}

std::vector<std::string> mtext_lines(const dxf::Entity& e) {
  const auto* mt = e.as<dxf::MTextData>();
  if (mt == nullptr) return {};
  return dxf::mtext_lines(mt->text);
}

std::optional<Box> entity_box(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m) {
  const auto b = dxf::text_bounding_box(doc, e, m);
  if (!b) return std::nullopt;
  return Box{b->min.x, b->min.y, b->max.x, b->max.y};
}

}  // namespace velkora::text_detail
