/*
 * Builds an axis-aligned box by carrying the corners of text rectangles through their matrices and
 * growing a box over the results. TEXT gives one rectangle from baseline to cap height, so
 * descenders are not counted. MTEXT gives its whole frame box, including a reference width wider
 * than its lines.
 */
#include "cad_engine/dxf/text_bbox.h"

#include <algorithm>

#include "cad_engine/dxf/text_layout.h"

namespace velkora::dxf {

namespace {

void add(std::optional<Box2>& box, Vec2 p) {
  if (!box) {
    box = Box2{p, p};
    return;
  }
  box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y)};
  box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y)};
}

void add_rect(std::optional<Box2>& box, const Matrix44& m, double x0, double y0, double x1, double y1) {
  // Under a rotation the extremes can lie on any corner, so two opposite ones would not do.
  for (Vec3 c : {Vec3{x0, y0, 0}, Vec3{x1, y0, 0}, Vec3{x1, y1, 0}, Vec3{x0, y1, 0}}) add(box, xy(m.apply(c)));
}

}  // namespace

std::optional<Box2> text_bounding_box(const Document& doc, const Entity& e, const Matrix44& m) {
  std::optional<Box2> box;
  if (e.as<TextData>()) {
    for (const auto& line : layout_text_entity(doc, e, m))
      add_rect(box, line.to_world, 0, 0, line.width, line.height);
  } else if (e.as<MTextData>()) {
    MTextLayout lay = layout_mtext(doc, e, m);
    // The layout has a box even when all its lines are blank, hence the test on drawn lines.
    if (lay.lines.empty()) return std::nullopt;
    add_rect(box, lay.frame, lay.box_left, lay.box_top - lay.box_height, lay.box_left + lay.box_width, lay.box_top);
  }
  return box;
}

}  // namespace velkora::dxf
