/*
 * Expands leaders and multileaders into lines or splines, arrowheads, doglegs and text or block
 * content. Both functions take geometry in the annotation's coordinates and pass `parent` through
 * unchanged as each part's matrix. Overrides are applied to copies of the entity, which then serve
 * as owner for make_part and make_line. When the budget is spent, emit drops the part and the
 * expansion carries on, so later parts are counted as refused too.
 */
#include <cmath>
#include <vector>

#include "cad_engine/dxf/expand_parts.h"

namespace velkora::dxf {

namespace {

constexpr double kDefaultArrowSize = 0.18;

void emit(PartSink& sink, ExpansionBudget& budget, const Entity& part, const Matrix44& m) {
  if (budget.take()) sink.part(part, m);
}

void emit_polyline(const Entity& owner, const std::vector<Vec3>& pts, const Matrix44& m, PartSink& sink,
                   ExpansionBudget& budget) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    // Repeated points would give zero-length lines: A, A, B yields the single line A-B.
    if (pts[i] == pts[i - 1]) continue;
    emit(sink, budget, make_line(owner, pts[i - 1], pts[i]), m);
  }
}

}  // namespace

void expand_leader(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                   ExpansionBudget& budget) {
  const auto* d = e.as<LeaderData>();
  if (!d) throw ExpandError("leader without data");
  if (d->vertices.size() < 2) throw ExpandError("leader with fewer than two vertices");
  // With only two vertices a spline leader is drawn as a straight line.
  if (d->path_type == 1 && d->vertices.size() > 2) {
    // A spline leader runs smoothly through its vertices.
    Entity s = make_part(e, EntityKind::Spline, "SPLINE");
    SplineData sd;
    sd.degree = 3;
    sd.fit_points = d->vertices;
    s.data = std::move(sd);
    emit(sink, budget, s, parent);
  } else {
    emit_polyline(e, d->vertices, parent, sink, budget);
  }
  if (!d->arrowhead) return;
  const DimStyle* ds = doc.dimstyle(d->style);
  if (!ds) return;  // no style, no arrow definition
  // A dimscale of zero or less counts as 1; dimasz 0.18 with dimscale 2 gives 0.36.
  double size = ds->dimasz * (ds->dimscale > 0 ? ds->dimscale : 1.0);
  // A leader block handle rules out dimblk even if it cannot be resolved; the name then stays
  // empty and emit_arrowhead draws the filled triangle. The conditional yields a temporary string,
  // which this reference keeps alive.
  const std::string& blk = !ds->dimldrblk_handle.empty() ? std::string{} : ds->dimblk;
  std::string arrow_block = blk;
  if (!ds->dimldrblk_handle.empty())
    if (const Block* b = doc.block_by_record_handle(ds->dimldrblk_handle)) arrow_block = b->name;
  // The first vertex is the tip, and the second only sets the direction.
  emit_arrowhead(doc, e, d->vertices[0], d->vertices[1], size, arrow_block, parent, sink, budget);
}

void expand_mleader(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                    ExpansionBudget& budget) {
  const auto* d = e.as<MLeaderData>();
  if (!d) throw ExpandError("multileader without data");
  const MLeaderContext& ctx = d->context;
  // A separate copy, so the leader colour does not reach the text or block content, which are made
  // from `e`.
  Entity line_owner = e;
  if (d->leader_color != -1) apply_raw_color(line_owner, d->leader_color);
  // The context's size is used as it stands, while the entity's own is multiplied by the context
  // scale: 0 in the context, 4 on the entity and scale 2.5 give 10.
  double arrow = ctx.arrow_size > 0 ? ctx.arrow_size : (d->arrow_size > 0 ? d->arrow_size * ctx.scale : kDefaultArrowSize);
  std::string arrow_block;
  if (!d->arrow_head_handle.empty())
    if (const Block* b = doc.block_by_record_handle(d->arrow_head_handle)) arrow_block = b->name;

  // Type 0 skips lines, arrowheads and doglegs, but the content below is still handed out.
  if (d->leader_type != 0) {
    for (const auto& leader : ctx.leaders) {
      for (const auto& line : leader.lines) {
        std::vector<Vec3> pts = line.vertices;
        // The lines of one leader share this end point, so a line with a single stored vertex
        // still becomes a segment.
        if (leader.last_leader_point) pts.push_back(*leader.last_leader_point);
        if (pts.size() < 2) continue;
        Entity owner = line_owner;
        // Applied after the leader colour, so a line's own colour wins.
        if (line.color != -1) apply_raw_color(owner, line.color);
        if (d->leader_type == 2 && pts.size() > 2) {
          Entity s = make_part(owner, EntityKind::Spline, "SPLINE");
          SplineData sd;
          sd.fit_points = pts;
          s.data = std::move(sd);
          emit(sink, budget, s, parent);
        } else {
          emit_polyline(owner, pts, parent, sink, budget);
        }
        emit_arrowhead(doc, owner, pts[0], pts[1], arrow, arrow_block, parent, sink, budget);
      }
      // The dogleg (landing) runs from the last leader point along the dogleg direction.
      if (d->dogleg_enabled && leader.last_leader_point && leader.dogleg_vector) {
        // The leader's own length comes first, then the entity's. From (10, 5) along (2, 0) with
        // length 3 the dogleg ends at (13, 5), since the vector gives only the direction.
        double len = leader.dogleg_length > 0 ? leader.dogleg_length : d->dogleg_length;
        Vec3 dir = normalized(*leader.dogleg_vector);
        if (len > 0 && !(dir == Vec3{}))
          emit(sink, budget, make_line(line_owner, *leader.last_leader_point, *leader.last_leader_point + dir * len),
               parent);
      }
    }
  }

  if (ctx.has_mtext && !ctx.text.empty()) {
    Entity t = make_part(e, EntityKind::MText, "MTEXT");
    if (d->text_color != -1) apply_raw_color(t, d->text_color);
    MTextData md;
    md.text = ctx.text;
    md.insert = ctx.text_location;
    md.char_height = ctx.text_height > 0 ? ctx.text_height : 1.0;
    md.reference_width = ctx.text_width;
    md.attachment = ctx.text_attachment;
    md.x_direction = ctx.text_direction;
    // The context's text style handle takes precedence over the entity's; if the chosen one is not
    // found, the style name is left at its default.
    if (const TextStyle* st = doc.style_by_handle(ctx.text_style_handle.empty() ? d->text_style_handle
                                                                                 : ctx.text_style_handle))
      md.style = st->name;
    // make_part does not copy a normal, so the text's plane has to be set here.
    t.extrusion = ctx.text_normal;
    t.data = std::move(md);
    emit(sink, budget, t, parent);
  }
  if (ctx.has_block) {
    const std::string& rec = ctx.block_record_handle.empty() ? d->block_record_handle : ctx.block_record_handle;
    const Block* b = doc.block_by_record_handle(rec);
    // Thrown after leaders and text have gone to the sink, so those parts remain.
    if (!b) throw ExpandError("multileader block content not found");
    Entity ins = make_part(e, EntityKind::Insert, "INSERT");
    if (d->block_color != -1) apply_raw_color(ins, d->block_color);
    InsertData id;
    id.block_name = b->name;
    id.insert = ctx.block_position;
    id.scale = ctx.block_scale;
    // The context angle is in radians and the reference takes degrees: pi / 2 becomes 90.
    id.rotation = ctx.block_rotation * 180.0 / 3.14159265358979323846;
    ins.extrusion = ctx.block_normal;
    ins.data = std::move(id);
    emit(sink, budget, ins, parent);
  }
}

}  // namespace velkora::dxf
