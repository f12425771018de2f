#pragma once
// The scene that one drawing load delivers, as it crosses from the load thread to the GUI thread.
//
// Every array is shared and immutable once made: the scene, both geometry caches, the view filter
// and the view read the same memory without copies. Per-segment texts (layer, producing block
// reference handle, its block name) are interned: one id per segment into a table of distinct texts.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/text_ids.h"
#include "platform/shared_array.h"

namespace velkora {

// Shared immutable arrays; a scene read from the disk cache may keep its arrays in a read-only
// mapping of the cache file rather than in vectors.
using F64Array = platform::SharedArray<double>;
using U8Array = platform::SharedArray<std::uint8_t>;

// One text per row, stored as ids into a table of distinct texts.
struct StringColumn {
  std::vector<std::string> table;  // id -> text, each text once
  TextIds ids;                     // one id per row, as narrow as the table allows

  std::size_t size() const { return ids.size(); }
  const std::string& at(std::size_t row) const { return table[ids[row]]; }
};
using StringColumnPtr = std::shared_ptr<const StringColumn>;

// Producing block-reference handle and block name per segment ("" for none), parallel to the
// line buffer.
struct SegmentTags {
  StringColumnPtr handles;
  StringColumnPtr blocks;
};

// One top-level model-space block reference (one per cell of a multiple insert); x and y are the
// insertion point minus the load origin.
struct InsertRef {
  std::string handle;
  std::string block;
  double x = 0.0;
  double y = 0.0;
};
using InsertRefList = std::shared_ptr<const std::vector<InsertRef>>;

using JsonPtr = std::shared_ptr<const nlohmann::ordered_json>;

// InsertFingerprintMap with one fingerprint per block: the handles in the order of the block
// references (a handle that comes again keeps its place and takes the later value), each naming
// the JSON form of its block's fingerprint, which all references to that block share. A plan
// with a hundred thousand references to a few blocks holds a few fingerprints, not a hundred
// thousand copies.
struct InsertFingerprintMap {
  std::vector<std::pair<std::string, JsonPtr>> entries;
  // The JSON object form (one copy of a fingerprint per handle).
  nlohmann::ordered_json to_json() const;
};
using InsertFingerprintMapPtr = std::shared_ptr<const InsertFingerprintMap>;
// Handle -> its block's fingerprint, never null; the references of one block share one.
using FingerprintsByHandle = std::unordered_map<std::string, JsonPtr>;

// The values of a finished load, in their order.
struct DxfLoadResult {
  F64Array line_buf;          // 1: Flat7Buffer, x1 y1 x2 y2 r g b per segment, origin-shifted
  double origin_x = 0.0;      // 2
  double origin_y = 0.0;      // 3
  std::string file_name;      // 4: last path component
  JsonPtr load_report;        // 5: GeometryLoadReport (an ordered JSON object)
  StringColumnPtr layers;     // 6: layer name per segment
  std::string unit_label;     // 7
  InsertRefList inserts;      // 8
  SegmentTags tags;           // 9
  // 10: InsertFingerprintMap, handle -> fingerprint JSON: as that JSON object, or with its
  // fingerprints shared (what a worker load delivers). Readers take whichever is set.
  JsonPtr fingerprints;
  InsertFingerprintMapPtr fingerprint_map;
  F64Array fill_buf;          // 11: Flat9Buffer, origin-shifted
  U8Array linetypes;          // 12: linetype id per segment
  U8Array alphas;             // 13: alpha per segment, 255 opaque
  // 14: SegmentKind per segment (segment_kind.h): which segments are line work and which are
  // text, points or fill outlines. Null: every segment counts as line work.
  U8Array kinds;
};

}  // namespace velkora
