#pragma once
// The members of a cache record that describe the drawing itself (load report, layer per
// segment, block references, segment tags, fingerprints) as the scene takes them, and the
// readers of their JSON texts. The takeoff analyses a record carries are read one layer up
// (cad_engine/takeoff/cached_scene.h).
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/load_result.h"

namespace velkora {

// A column whose every row is the empty text.
StringColumnPtr empty_string_column(std::size_t rows);

// A column of texts from a JSON list (items as text); none when `raw` is not a list.
StringColumnPtr string_column_from_json(const nlohmann::ordered_json& raw);

// The same column read straight from the JSON text of a list; none for JSON that is not a list.
// Throws platform::JsonParseError for text that is not JSON.
StringColumnPtr string_column_from_json_text(std::string_view text);

// Handle and block-name columns from the JSON form {"handles": [...], "blocks": [...]}. Anything
// else gives two empty columns; "blocks" of another length than "handles" gives empty names.
std::pair<StringColumnPtr, StringColumnPtr> _parse_segment_tags_payload(const nlohmann::ordered_json& raw);

// The same columns read straight from the JSON text of the tags object, without a tree of one
// string per segment. Throws platform::JsonParseError for text that is not JSON.
std::pair<StringColumnPtr, StringColumnPtr> _parse_segment_tags_text(std::string_view text);

// Block references from their JSON list; items that are not objects or lack numeric "x"/"y"
// are skipped, the order kept.
InsertRefList _parse_inserts_norm_list(const nlohmann::ordered_json& raw);

// The drawing's own members of one cache record, typed.
struct CachedDrawingMembers {
  JsonPtr stats;           // load report (an object), or null
  StringColumnPtr layers;  // layer name per segment, or null
  InsertRefList inserts;   // block references
  SegmentTags tags;        // handle and block columns (either may be null)
  JsonPtr fingerprints;    // raw handle -> fingerprint JSON, or null
  InsertFingerprintMapPtr fingerprint_map;  // the same with shared fingerprints, or null
};

// The members of `record`: the values themselves when the record carries them (a record kept
// from a worker load), else read from its texts. The texts run to hundreds of megabytes for a
// large plan, so all five are read side by side (each on threads of its own where it is large),
// the per-segment ones straight into their columns. A member that is absent or unreadable is
// none (logged once per member); a report that is not an object counts as none. Anything else
// that fails (threads not to be had, memory) is thrown once every task has ended.
CachedDrawingMembers decode_drawing_members(const CachedDxf& record);

}  // namespace velkora
