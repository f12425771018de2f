/*
 * Gives a recovered document its layer "0" before assembly; a document that already has one passes
 * through unchanged.
 */
#include "cad_engine/dxf/recover.h"

#include <algorithm>

#include "cad_engine/dxf/doc_casefold.h"
#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

void repair_document(ParseContext& ctx) {
  Document& doc = ctx.doc;
  const bool has_layer0 = std::any_of(doc.layers.begin(), doc.layers.end(),
                                      [](const Layer& l) { return l.name == "0"; });
  if (!has_layer0) {
    Layer zero;
    zero.name = "0";
    // Goes in front; layers already read keep their order.
    doc.layers.insert(doc.layers.begin(), std::move(zero));
    ctx.log.fix("layer \"0\" was missing and has been added");
  }
}

}  // namespace velkora::dxf
