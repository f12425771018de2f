#pragma once
// Inside the annotation expansion: one function per annotation kind, and the small parts they
// make (lines, arrowheads) carrying the annotation's own attributes.
#include "cad_engine/dxf/expand.h"

namespace velkora::dxf {

void expand_dimension(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                      ExpansionBudget& budget);
void expand_leader(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                   ExpansionBudget& budget);
void expand_mleader(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                    ExpansionBudget& budget);
void expand_mline(const Document& doc, const Entity& e, const Matrix44& parent, PartSink& sink,
                  ExpansionBudget& budget);

// A new part of kind `kind` with the owner's layer, linetype, colour and transparency.
Entity make_part(const Entity& owner, EntityKind kind, const char* type);
Entity make_line(const Entity& owner, Vec3 a, Vec3 b);
// The owner's colour for parts whose own colour is BYBLOCK.
void inherit_byblock(Entity& part, const Entity& owner);
// Applies a raw colour value of the multileader kind (0xC2RRGGBB true colour, 0xC3 index,
// 0xC1 BYBLOCK, 0xC0 BYLAYER; -1 and anything else keep the part's colour).
void apply_raw_color(Entity& part, std::int64_t raw);
// A closed filled arrowhead (SOLID) with its tip at `tip` pointing away from `from`, or the
// dimension style's arrow block as a reference when it names one; nothing for size <= 0.
void emit_arrowhead(const Document& doc, const Entity& owner, Vec3 tip, Vec3 from, double size,
                    const std::string& arrow_block, const Matrix44& parent, PartSink& sink,
                    ExpansionBudget& budget);

}  // namespace velkora::dxf
