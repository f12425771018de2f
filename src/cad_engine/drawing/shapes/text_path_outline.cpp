/*
 * Supplies the geometry for drawing a text: its glyph outline, or a world-axis box around it. The
 * box comes either from the reader's own measurement or, when the font cannot be loaded, from a
 * character count run through the same line placement. The functions keep no state of their own
 * between calls.
 */
#include "cad_engine/drawing/shapes/text_path_outline.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cad_engine/dxf/text_bbox.h"
#include "cad_engine/dxf/text_layout.h"
#include "cad_engine/dxf/text_outline.h"
#include "cad_engine/dxf/text_plain.h"

namespace velkora::text_detail {

dxf::Path entity_outline(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m) {
  dxf::Path path;
  const bool drawn = e.kind == dxf::EntityKind::MText ? dxf::mtext_entity_outline(doc, e, m, path)
                                                      : dxf::text_entity_outline(doc, e, m, path);
  // A false result may leave subpaths already appended, so they are dropped and the caller gets an
  // empty path rather than half a text.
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

bool font_available(const std::string& font_file) {
  // The glyph store loads a font once and remembers a failure as well, so this costs a lookup.
  return dxf::glyph_shape(font_file, U'0') != nullptr;
}

namespace {

void add_corners(std::optional<Box>& box, const dxf::Matrix44& m, double x0, double y0, double x1, double y1) {
  // All four corners are mapped because under rotation any of them can be an extreme: a 10 x 2 box
  // turned 45 degrees reaches x = -1.41 only through its upper left corner.
  for (const dxf::Vec3 c : {dxf::Vec3{x0, y0, 0}, dxf::Vec3{x1, y0, 0}, dxf::Vec3{x1, y1, 0}, dxf::Vec3{x0, y1, 0}}) {
    const dxf::Vec3 w = m.apply(c);
    if (!box) {
      box = Box{w.x, w.y, w.x, w.y};
      continue;
    }
    box->x1 = std::min(box->x1, w.x);
    box->y1 = std::min(box->y1, w.y);
    box->x2 = std::max(box->x2, w.x);
    box->y2 = std::max(box->y2, w.y);
  }
}

double estimated_advance(std::string_view plain_text) {
  // Counts code points, not UTF-8 bytes, so an accented letter stored in two bytes still adds 0.8
  // once.
  return static_cast<double>(dxf::utf8_to_u32(plain_text).size()) * kFallbackCharAdvance;
}

}  // namespace

std::optional<Box> estimated_entity_box(const dxf::Document& doc, const dxf::Entity& e, const dxf::Matrix44& m) {
  const dxf::Matrix44 frame = dxf::is_world_z(e.extrusion) ? m : m * dxf::ocs_matrix(e.extrusion);
  std::optional<Box> box;
  if (const auto* t = e.as<dxf::TextData>()) {
    double h = t->height;
    // Written as a negation so that NaN also falls back to the style's height; the check after it
    // rejects what is still unusable.
    if (!(h > 0)) {
      if (const dxf::TextStyle* style = doc.style(t->style)) h = style->height;
    }
    if (!(h > 0) || !std::isfinite(h)) return std::nullopt;
    const std::string plain = dxf::text_plain(t->text);
    if (plain.empty()) return std::nullopt;
    // Five characters at height 2.5 are passed on as 5 x 0.8 x 2.5 = 10 units wide.
    const dxf::TextLine line = dxf::place_text_line(*t, h, estimated_advance(plain) * h);
    add_corners(box, frame * line.to_world, 0, 0, line.width, line.height);
  } else if (const auto* mt = e.as<dxf::MTextData>()) {
    const double h = dxf::mtext_char_height(doc, *mt);
    std::vector<double> widths;
    bool any = false;
    for (const std::string& l : dxf::mtext_lines(mt->text)) {
      // Empty lines keep an entry of width 0, so the lines below them hold their place; only a
      // text whose lines are all empty gives no box.
      widths.push_back(estimated_advance(l) * h);
      any |= !l.empty();
    }
    if (!any) return std::nullopt;
    // The MTEXT frame already holds the entity's own axes (extrusion and direction).
    const dxf::MTextLayout lay = dxf::place_mtext_lines(e, m, h, widths);
    add_corners(box, lay.frame, lay.box_left, lay.box_top - lay.box_height, lay.box_left + lay.box_width, lay.box_top);
  }
  return box;
}

}  // namespace velkora::text_detail
