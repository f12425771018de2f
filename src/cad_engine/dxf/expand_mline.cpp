/*
 * Expands a multiline into one run of line segments per element, then adds end caps for open ones.
 * Vertex miter vectors and element offsets give the corner points, and the style supplies element
 * colours, linetypes and cap flags. Without a style the elements keep the entity's own look and no
 * caps are drawn. Parts refused by the budget are dropped one by one while the loops go on.
 */
#include <cmath>
#include <vector>

#include "cad_engine/dxf/expand_parts.h"

namespace velkora::dxf {

namespace {

void emit(PartSink& sink, ExpansionBudget& budget, const Entity& part, const Matrix44& m) {
  if (budget.take()) sink.part(part, m);
}

// A half-circle cap from a to b bulging away from the line (direction `out`).
void emit_round_cap(const Entity& owner, Vec3 a, Vec3 b, Vec3 out, const Matrix44& m, PartSink& sink,
                    ExpansionBudget& budget) {
  Vec3 c = (a + b) * 0.5;
  double r = length(b - a) / 2;
  if (!(r > 0)) return;
  double ang_a = std::atan2(a.y - c.y, a.x - c.x) * 180.0 / 3.14159265358979323846;
  // Run counter-clockwise from whichever end makes the arc pass through c + out * r.
  Vec3 mid_ccw{c.x + r * std::cos((ang_a + 90) * 3.14159265358979323846 / 180),
               c.y + r * std::sin((ang_a + 90) * 3.14159265358979323846 / 180), c.z};
  // With a = (0, 0), b = (0, 2) and out = (-1, 0), the angle of a is -90 and the counter-clockwise
  // midpoint is (1, 1), on the wrong side. The arc therefore starts at b and runs from 90 to 270
  // through (-1, 1).
  bool from_a = dot(mid_ccw - c, out) > 0;
  double start = from_a ? ang_a : ang_a + 180.0;
  Entity arc = make_part(owner, EntityKind::Arc, "ARC");
  arc.data = ArcData{c, r, start, start + 180.0, 0.0};
  emit(sink, budget, arc, m);
}

}  // namespace

void expand_mline(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                  ExpansionBudget& budget) {
  const auto* d = e.as<MLineData>();
  if (!d) throw ExpandError("multiline without data");
  if (d->vertices.size() < 2) throw ExpandError("multiline with fewer than two vertices");
  // The handle is tried first, and the name serves when it is empty or finds nothing.
  const MLineStyle* style = d->style_handle.empty() ? nullptr : doc.mlinestyle_by_handle(d->style_handle);
  if (!style) style = doc.mlinestyle(d->style_name);
  // The first vertex decides the number of elements; a later vertex with fewer parameters uses
  // offset 0 for the rest.
  std::size_t elements = d->vertices.front().element_params.size();
  if (elements == 0) throw ExpandError("multiline without elements");
  const std::size_t nv = d->vertices.size();
  // Each element's point at vertex i lies along the miter by the element's first parameter.
  auto point = [&](std::size_t i, std::size_t j) {
    const auto& v = d->vertices[i];
    double off = j < v.element_params.size() && !v.element_params[j].empty() ? v.element_params[j][0] : 0.0;
    return v.location + v.miter * off;
  };
  for (std::size_t j = 0; j < elements; ++j) {
    Entity owner = e;
    if (style && j < style->elements.size()) {
      owner.color = style->elements[j].color;
      // A true colour left over from the entity would override the style's index, so it is
      // cleared.
      owner.true_color.reset();
      const std::string& lt = style->elements[j].linetype;
      owner.linetype = (lt.empty() || lt == "BYLAYER" || lt == "ByLayer") ? e.linetype : lt;
      // Must follow the style's values, since these may themselves be BYBLOCK and then resolve to
      // the entity's.
      inherit_byblock(owner, e);
    }
    for (std::size_t i = 1; i < nv; ++i) emit(sink, budget, make_line(owner, point(i - 1, j), point(i, j)), parent);
    if (d->closed()) emit(sink, budget, make_line(owner, point(nv - 1, j), point(0, j)), parent);
  }
  // A closed multiline has no ends, and a single element has nothing to join.
  if (d->closed() || !style || elements < 2) return;
  // Caps join the outermost elements (smallest and largest offset) at the ends.
  std::size_t lo = 0, hi = 0;
  // Offsets are read at the first vertex and used for both ends: 0.5, 0, -0.5 gives lo = 2 and hi
  // = 0.
  for (std::size_t j = 1; j < elements; ++j) {
    auto off = [&](std::size_t k) {
      const auto& p = d->vertices[0].element_params[k];
      return p.empty() ? 0.0 : p[0];
    };
    if (off(j) < off(lo)) lo = j;
    if (off(j) > off(hi)) hi = j;
  }
  // These bits on the entity suppress caps that the style asks for.
  const bool start_caps = !(d->flags & 4), end_caps = !(d->flags & 8);
  Vec3 dir0 = normalized(d->vertices[0].direction), dir1 = normalized(d->vertices[nv - 1].direction);
  if (start_caps) {
    // Straight and round caps are tested separately, so a style may produce both. Caps are made
    // from `e`, not from an element's colour.
    if (style->flags & 16) emit(sink, budget, make_line(e, point(0, lo), point(0, hi)), parent);
    // The direction is reversed at the start so that the arc bulges away from the line; at the far
    // end it is used as it is.
    if (style->flags & 64) emit_round_cap(e, point(0, lo), point(0, hi), dir0 * -1.0, parent, sink, budget);
  }
  if (end_caps) {
    if (style->flags & 256) emit(sink, budget, make_line(e, point(nv - 1, lo), point(nv - 1, hi)), parent);
    if (style->flags & 1024) emit_round_cap(e, point(nv - 1, lo), point(nv - 1, hi), dir1, parent, sink, budget);
  }
}

}  // namespace velkora::dxf
