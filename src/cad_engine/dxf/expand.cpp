/*
 * Turns block references and annotation entities into parts delivered to a PartSink. For a
 * reference, for_each_insert_cell works out one matrix per grid cell and passes it to a callback;
 * expand_block_cell then takes such a cell and hands out the block's entities and the reference's
 * attributes. Annotations go through expand_annotation, which picks a function by kind. The
 * caller's ExpansionBudget runs through all of these, and a refusal from take() ends the loops
 * here early while parts already delivered stay delivered.
 */
#include "cad_engine/dxf/expand.h"

#include <cmath>
#include <vector>

#include "cad_engine/dxf/expand_parts.h"
#include "platform/text_forms.h"

namespace velkora::dxf {

namespace {

std::string count_text(std::size_t n) { return platform::format_uint(n); }

}  // namespace

std::string ExpansionBudget::warning() const {
  // Spending the last unit is not enough: a limit of 5 with exactly 5 takes gives no text, and a
  // sixth take makes it report 1 refused.
  if (!exhausted()) return {};
  return "expansion budget of " + count_text(limit_) + " parts spent; " + count_text(refused_) +
         " parts and cells left out";
}

BlockPlacement block_placement(const Document& doc, const Entity& insert) {
  BlockPlacement p;
  const auto* d = insert.as<InsertData>();
  if (!d) return p;
  if (const Block* b = doc.block(d->block_name)) p.base_point = b->base_point;
  p.insertion_point = d->insert;
  p.scale = d->scale;
  p.rotation_deg = d->rotation;
  p.extrusion = insert.extrusion;
  // Stored counts of zero or below become 1, so the cell loops run at least once.
  p.rows = std::max(1, d->row_count);
  p.columns = std::max(1, d->column_count);
  p.row_spacing = d->row_spacing;
  p.column_spacing = d->column_spacing;
  return p;
}

std::int64_t insert_cell_count(const Entity& insert) {
  const auto* d = insert.as<InsertData>();
  if (!d) return 1;
  // The cast comes before the multiplication so the product is 64-bit: 100000 x 100000 would
  // overflow a 32-bit int.
  return static_cast<std::int64_t>(std::max(1, d->row_count)) * std::max(1, d->column_count);
}

std::int64_t for_each_insert_cell(const Document& doc, const Entity& insert, const Matrix44& parent,
                                  ExpansionBudget& budget, const std::function<bool(const InsertCell&)>& fn) {
  const BlockPlacement p = block_placement(doc, insert);
  const bool multiple = insert_cell_count(insert) > 1;
  std::int64_t done = 0;
  InsertCell cell;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.columns; ++c) {
      // A cell costs a unit besides its parts, so a huge grid of an empty block is bounded too.
      if (!budget.take()) return done;
      // Row 1, column 2 in a grid of 3 columns gives 1 * 3 + 2 = 5.
      cell.index = static_cast<std::int64_t>(r) * p.columns + c;
      cell.row = r;
      cell.column = c;
      cell.matrix = parent * block_cell_matrix(p, r, c);
      cell.handle = multiple ? cell_handle(insert.handle, cell.index) : insert.handle;
      // Counted before the callback, so the cell on which `fn` returns false is included in the
      // result.
      ++done;
      if (!fn(cell)) return done;
    }
  }
  return done;
}

void expand_block_cell(const Document& doc, const Entity& insert, const InsertCell& cell, const Matrix44& parent,
                       PartSink& sink, ExpansionBudget& budget) {
  const auto* d = insert.as<InsertData>();
  if (!d) throw ExpandError("not a block reference");
  const Block* block = doc.block(d->block_name);
  if (!block) throw ExpandError("no block named '" + d->block_name + "'");
  for (const Entity& e : block->entities) {
    if (!budget.take()) return;
    // A nested reference is passed on as it is; following it is up to the sink.
    sink.part(e, cell.matrix);
  }
  if (d->attribs.empty()) return;
  // Attributes are stored where they stand for the reference itself; a cell of a multiple insert
  // shows them moved by the cell's offset.
  Matrix44 am = parent;
  if (cell.index != 0) {
    const BlockPlacement p = block_placement(doc, insert);
    Matrix44 first = parent * block_reference_matrix(p);
    // Both matrices map the same base point, so the difference is the cell's shift in world units.
    // That is why the translation below stands to the left of `parent`.
    Vec3 off = cell.matrix.apply(p.base_point) - first.apply(p.base_point);
    am = Matrix44::translation(off) * parent;
  }
  for (const Entity& a : d->attribs) {
    const auto* t = a.as<TextData>();
    // Hidden attributes are skipped before take() and cost no budget.
    if (a.invisible || (t && t->invisible())) continue;
    if (!budget.take()) return;
    sink.part(a, am);
  }
}

// Keep this list in step with the switch in expand_annotation, which throws for a kind it does not
// handle.
bool is_expandable_annotation(EntityKind kind) {
  switch (kind) {
    case EntityKind::Dimension:
    case EntityKind::ArcDimension:
    case EntityKind::Leader:
    case EntityKind::MLeader:
    case EntityKind::MLine:
      return true;
    default:
      return false;
  }
}

void expand_annotation(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                       ExpansionBudget& budget) {
  switch (e.kind) {
    case EntityKind::Dimension:
    case EntityKind::ArcDimension:
      expand_dimension(doc, e, parent, sink, budget);
      return;
    case EntityKind::Leader:
      expand_leader(doc, e, parent, sink, budget);
      return;
    case EntityKind::MLeader:
      expand_mleader(doc, e, parent, sink, budget);
      return;
    case EntityKind::MLine:
      expand_mline(doc, e, parent, sink, budget);
      return;
    default:
      throw ExpandError("no expansion for " + e.type);
  }
}

}  // namespace velkora::dxf
