#pragma once
// The JSON texts of the per-segment text columns (layer names, and the handle and block-name tags)
// as the geometry caches keep them, written and read without a JSON tree of one string per
// segment. A large plan has tens of millions of segments but only a few thousand distinct texts,
// so the writer quotes each distinct text once and the reader interns while it reads.
//
// The texts are exactly those platform::json_dump writes for the same values on one line, and the
// reader gives exactly what platform::json_parse followed by a conversion of the tree gives, the
// same errors included: whatever the fast path does not handle is handed to the general parser.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/text_pieces.h"
#include "platform/json_text.h"

namespace velkora {

// The column as a JSON list of its texts: json_dump(list, -1), i.e. "[" items joined by ", " "]",
// non-ASCII kept, bytes that are not UTF-8 as U+FFFD. Throws std::out_of_range for an id outside
// the table.
std::string string_column_json(const StringColumn& col);

// {"handles": [...], "blocks": [...]} exactly as json_dump writes that object on one line.
// Throws std::out_of_range for an id outside its table.
std::string segment_tags_json(const StringColumn& handles, const StringColumn& blocks);

// string_column_json and segment_tags_json of the same columns, byte for byte, as pieces. The
// columns must outlive the pieces. Throws std::out_of_range for an id outside its table.
TextPieces string_column_json_pieces(const StringColumn& col);
TextPieces segment_tags_json_pieces(const StringColumn& handles, const StringColumn& blocks);

// Fills the record's layer and tag texts from the columns, the two side by side: the layer text
// when `layers` is set, the tag text when both tag columns are set. A text that cannot be made
// (an id outside its table) is left null.
void write_segment_texts(CachedDxf& record, const StringColumnPtr& layers, const SegmentTags& tags);

// Turns a list item that is not a JSON string into its row's text.
using JsonItemText = std::string (*)(const nlohmann::ordered_json& item);

// The default rule: null gives "", any other value its compact JSON text.
std::string json_item_text(const nlohmann::ordered_json& item);

// The column of a JSON list's items: strings as they are, other items through `item_text`;
// distinct texts numbered in order of first occurrence. Null when `list` is not an array.
StringColumnPtr string_column_from_json_list(const nlohmann::ordered_json& list,
                                             JsonItemText item_text = json_item_text);

// The column of the JSON text of a list, as string_column_from_json_list(json_parse(text)).
// Null for valid JSON that is not a list; throws platform::JsonParseError (the general parser's
// own error) for text that is not JSON.
StringColumnPtr read_string_column_json(std::string_view text,
                                        JsonItemText item_text = json_item_text,
                                        const platform::JsonSplit& split = {});

// The columns of the JSON text of the tags object: each of "handles" and "blocks" as a column when
// that member is a list, else null; both null when the text is valid JSON but not an object. A
// repeated key counts with its last value. Throws platform::JsonParseError for text that is not
// JSON.
//
// Both readers cut a large text (see platform::JsonSplit) into slices interned on threads of
// their own and merged in order: the ids are exactly those of one reader going through the text,
// and every thread has ended when they return or throw.
SegmentTags read_segment_tags_json(std::string_view text, JsonItemText item_text = json_item_text,
                                   const platform::JsonSplit& split = {});

}  // namespace velkora
