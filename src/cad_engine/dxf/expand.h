#pragma once
// Expansion of block references, multiple inserts and annotation entities into their parts.
//
// Nothing is copied for block references: the block's stored entities are handed out with the
// composed matrix (block -> world) of the reference, so the caller builds their paths directly
// in world coordinates (entity_path(part, m, ...)). Annotation entities (DIMENSION,
// ARC_DIMENSION, LEADER, MULTILEADER/MLEADER, MLINE) hand out their geometry block's entities in
// the same way, plus small parts made on the fly (leader lines, arrowheads, multiline elements),
// which live only during the call.
//
// A work budget per load bounds branching expansion (a block that references itself twice, a
// 32767 x 32767 multiple insert): once spent, the expansion functions stop handing out parts,
// and the budget keeps a counter and a warning for the load report.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/transform.h"

namespace velkora::dxf {

// An expansion that cannot be done (its block is missing, its data unusable). The caller turns
// the text into a load warning and keeps the parts already handed out.
class ExpandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parts (entities) an expansion may hand out per load by default.
inline constexpr std::size_t kDefaultExpansionBudget = 20'000'000;

class ExpansionBudget {
 public:
  explicit ExpansionBudget(std::size_t limit = kDefaultExpansionBudget) : left_(limit), limit_(limit) {}
  // Takes one unit of work; false once the budget is spent (each refusal is counted).
  bool take() {
    if (left_ == 0) {
      ++refused_;
      return false;
    }
    --left_;
    return true;
  }
  bool exhausted() const { return left_ == 0 && refused_ > 0; }
  // Parts and cells refused after the budget ran out.
  std::size_t refused() const { return refused_; }
  std::size_t limit() const { return limit_; }
  // The load-report warning for a spent budget; empty while it is not.
  std::string warning() const;

 private:
  std::size_t left_;
  std::size_t limit_;
  std::size_t refused_ = 0;
};

// Receives the parts of an expansion: an entity and the matrix from its coordinates to the world.
class PartSink {
 public:
  virtual ~PartSink() = default;
  virtual void part(const Entity& e, const Matrix44& m) = 0;
};

// The placement of a block reference as stored, with the block's base point looked up
// (missing block: base point 0).
BlockPlacement block_placement(const Document& doc, const Entity& insert);

// One placement of a block reference: cell k = row * columns + column of a multiple insert
// (k = 0 and the reference's own handle for a single reference).
struct InsertCell {
  std::int64_t index = 0;
  int row = 0;
  int column = 0;
  Matrix44 matrix;     // block coordinates -> world (parent matrix included)
  std::string handle;  // "<handle>#<k>" for multiple inserts, the reference's handle otherwise
};

// Number of placements: rows x columns (at least 1 each) of a multiple insert, 1 otherwise.
std::int64_t insert_cell_count(const Entity& insert);

// Calls `fn` for each cell in row-major order, taking one budget unit per cell; stops early when
// `fn` returns false or the budget is spent. `parent` maps the reference's own coordinates to the
// world (identity at top level). Returns the number of cells handed out.
std::int64_t for_each_insert_cell(const Document& doc, const Entity& insert, const Matrix44& parent,
                                  ExpansionBudget& budget,
                                  const std::function<bool(const InsertCell&)>& fn);

// The content of one cell: every entity of the block in stored order with the cell matrix, then
// the reference's attributes (ATTRIB, stored in the reference's own coordinates) moved to the
// cell. One budget unit per part. Throws ExpandError when the block does not exist.
void expand_block_cell(const Document& doc, const Entity& insert, const InsertCell& cell,
                       const Matrix44& parent, PartSink& sink, ExpansionBudget& budget);

// True for the types expanded through expand_annotation.
bool is_expandable_annotation(EntityKind kind);

// The parts of an annotation entity, `parent` mapping its coordinates to the world:
// DIMENSION / ARC_DIMENSION: the geometry block's entities placed at the dimension's insert
// point (missing block: ExpandError); LEADER: its vertex path (or a spline through the vertices)
// and an arrowhead from the dimension style when the leader asks for one; MULTILEADER / MLEADER:
// leader lines, doglegs, and the MTEXT or the block content with the content's matrix; MLINE: the
// element lines offset along the miter vectors, with caps and closing as its style says.
// Parts whose colour or linetype is BYBLOCK take the annotation's own; parts made on the fly
// carry the annotation's layer, colour and linetype. Throws ExpandError for data it cannot expand.
void expand_annotation(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                       ExpansionBudget& budget);

}  // namespace velkora::dxf
