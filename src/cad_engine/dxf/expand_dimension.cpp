/*
 * Builds the small parts shared by the annotation expansions and expands dimensions. The helpers
 * give a new entity its owner's appearance, resolve BYBLOCK and raw colours, and make arrowheads,
 * while expand_dimension replays a stored geometry block under one matrix. Parts made here are
 * locals, so a sink must finish with them before part() returns.
 */
#include <cmath>

#include "cad_engine/dxf/expand_parts.h"

namespace velkora::dxf {

// The owner's handle is copied too, so parts of one annotation share it. Geometry and extrusion
// are not copied: the caller fills `data`, and sets `extrusion` where the part needs its own
// normal.
Entity make_part(const Entity& owner, EntityKind kind, const char* type) {
  Entity p;
  p.kind = kind;
  p.type = type;
  p.handle = owner.handle;
  p.layer = owner.layer;
  p.linetype = owner.linetype;
  p.color = owner.color;
  p.true_color = owner.true_color;
  p.transparency_raw = owner.transparency_raw;
  p.linetype_scale = owner.linetype_scale;
  p.lineweight = owner.lineweight;
  p.paperspace = owner.paperspace;
  return p;
}

Entity make_line(const Entity& owner, Vec3 a, Vec3 b) {
  Entity p = make_part(owner, EntityKind::Line, "LINE");
  p.data = LineData{a, b, 0.0};
  return p;
}

void inherit_byblock(Entity& part, const Entity& owner) {
  // A true colour counts as the part's own colour even when the index says BYBLOCK. Index and true
  // colour are taken over together so they stay a matching pair.
  if (part.color == kColorByBlock && !part.true_color) {
    part.color = owner.color;
    part.true_color = owner.true_color;
  }
  if (part.linetype == "BYBLOCK" || part.linetype == "ByBlock") part.linetype = owner.linetype;
}

void apply_raw_color(Entity& part, std::int64_t raw) {
  // Narrowing to 32 bits makes signed and unsigned storage agree: -1023410175 and 0xC3000001 both
  // select index 1. The value -1 becomes 0xFFFFFFFF and falls to the default case.
  const auto v = static_cast<std::uint32_t>(raw);
  switch (v >> 24) {
    case 0xC0: part.color = kColorByLayer; part.true_color.reset(); break;
    case 0xC1: break;  // BYBLOCK: the owner's colour, which the part already has
    case 0xC2: part.true_color = static_cast<std::int32_t>(v & 0xFFFFFF); break;
    case 0xC3: part.color = static_cast<int>(v & 0xFF); part.true_color.reset(); break;
    default: break;
  }
}

void emit_arrowhead(const Document& doc, const Entity& owner, Vec3 tip, Vec3 from, double size,
                    const std::string& arrow_block, const Matrix44& parent, PartSink& sink,
                    ExpansionBudget& budget) {
  // Written as a negated test so that NaN is rejected as well as zero and negative sizes.
  if (!(size > 0) || !std::isfinite(size)) return;
  Vec3 dir = tip - from;
  double len = length(dir);
  if (!(len > 0)) return;
  dir = dir * (1.0 / len);
  // An unknown block name falls through to the filled triangle instead of failing.
  if (!arrow_block.empty() && arrow_block != "_CLOSEDFILLED" && doc.block(arrow_block)) {
    // Arrow blocks are drawn pointing along -x with their tip at the origin, one unit long.
    Entity ins = make_part(owner, EntityKind::Insert, "INSERT");
    InsertData d;
    d.block_name = arrow_block;
    d.insert = tip;
    d.scale = {size, size, size};
    // The half turn makes up for the -x drawing direction: a tip to the right of `from` gives 0 +
    // 180 = 180 degrees.
    d.rotation = std::atan2(dir.y, dir.x) * 180.0 / 3.14159265358979323846 + 180.0;
    ins.data = std::move(d);
    if (budget.take()) sink.part(ins, parent);
    return;
  }
  Vec3 back = tip - dir * size;
  // Half the base is a sixth of the length. Size 3 with its tip at the origin, pointing along +x,
  // gives corners (0, 0), (-3, 0.5) and (-3, -0.5).
  Vec3 side{-dir.y * size / 6.0, dir.x * size / 6.0, 0.0};
  Entity s = make_part(owner, EntityKind::Solid, "SOLID");
  CornersData c;
  c.corners = {tip, back + side, back - side, back - side};
  c.corner_count = 3;
  s.data = c;
  if (budget.take()) sink.part(s, parent);
}

void expand_dimension(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                      ExpansionBudget& budget) {
  const auto* d = e.as<DimensionData>();
  if (!d) throw ExpandError("dimension without data");
  const Block* block = d->block_name.empty() ? nullptr : doc.block(d->block_name);
  if (!block) throw ExpandError("no geometry block '" + d->block_name + "'");
  // The geometry block is drawn in the dimension's own coordinates, placed at its insert point.
  Matrix44 m = parent;
  if (!is_world_z(e.extrusion)) m = m * ocs_matrix(e.extrusion);
  // The rightmost matrix acts first: the insert point is added in the dimension's own coordinates,
  // then the extrusion and `parent` apply. Swapping the steps would misplace tilted dimensions.
  if (d->has_insert && !(d->insert == Vec3{})) m = m * Matrix44::translation(d->insert);
  for (const Entity& part : block->entities) {
    if (!budget.take()) return;
    if (part.color == kColorByBlock || part.linetype == "BYBLOCK") {
      // The block's entity is shared by whatever else refers to the block, so the owner's colour
      // and linetype go into a copy.
      Entity copy = part;
      inherit_byblock(copy, e);
      sink.part(copy, m);
    } else {
      sink.part(part, m);
    }
  }
}

}  // namespace velkora::dxf
