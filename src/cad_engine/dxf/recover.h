#pragma once
// Repairs the recovering read makes once everything is read (internal to the reader).
namespace velkora::dxf {

class ParseContext;

// Adds what a drawing cannot do without (layer "0") and logs each repair.
void repair_document(ParseContext& ctx);

}  // namespace velkora::dxf
