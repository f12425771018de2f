#pragma once
// The record in which both geometry caches hold a loaded scene, and the in-memory cache of the
// most recently used scenes.
#include <any>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/text_pieces.h"

namespace velkora {

// The scene values behind a record's JSON texts, exactly as the load that made the record
// delivered them (shared, immutable).
struct CachedSceneValues {
  JsonPtr stats;            // load report
  StringColumnPtr layers;   // layer per segment
  InsertRefList inserts;    // block references
  SegmentTags tags;         // handle and block per segment
  JsonPtr fingerprints;     // handle -> block shape fingerprint (or, shared, in the map below)
  InsertFingerprintMapPtr fingerprint_map;
  // What the window computed from the scene when it installed it (opaque to the caches), so that
  // a hit need not read those analyses back from their texts either; empty when not kept.
  std::any analyses;
};

// One loaded scene as the caches keep it. Records are shared as CachedDxfPtr (pointer to const),
// so nothing changes once a record is made; the arrays are shared with the scene that reads them.
// The JSON texts are made and read back beside the caches (cache_members.h, and for the
// takeoff analyses cad_engine/takeoff/cached_scene.h); the caches themselves never parse them.
struct CachedDxf {
  std::int64_t mtime_ns = 0;  // drawing's modification time the record is valid for
  F64Array buf;               // line buffer, 7 doubles per segment
  double origin_x = 0.0;
  double origin_y = 0.0;
  std::string name;                                // file name shown for the scene
  std::optional<std::string> stats_json;           // load report
  std::optional<std::string> layers_json;          // per-segment layer names
  std::optional<std::string> inserts_json;         // block references
  std::optional<std::string> segment_tags_json;    // {"handles": [...], "blocks": [...]}
  std::optional<std::string> fingerprints_json;    // handle -> block shape fingerprint
  std::string ins_units = "—";                     // unit label
  F64Array fill_buf;                               // fill buffer, 9 doubles per triangle, or null
  std::optional<std::string> clusters_json;        // shape clusters
  std::optional<std::string> exploded_json;        // loose-line components
  // Texts the disk cache writes piece by piece, by member name ("exploded_json", say), for the
  // members whose text the record does not hold; each call starts the text afresh.
  std::map<std::string, std::function<TextPieces()>> text_pieces;
  U8Array linetype_per_seg;                        // linetype id per segment, or null
  U8Array alpha_per_seg;                           // alpha per segment, or null
  // SegmentKind per segment (segment_kind.h), or null: every segment counts as line work.
  U8Array kind_per_seg;
  // For a record made from a finished load, the values its texts were made from, so that a hit
  // installs them without parsing the texts again; null for a record read from the disk cache.
  std::shared_ptr<const CachedSceneValues> values;
};
using CachedDxfPtr = std::shared_ptr<const CachedDxf>;

// The record of a finished worker load, as the open flow files it in both caches: the line and
// fill buffers and per-segment arrays shared, the report, layers, block references, tags and
// fingerprints as compact JSON texts (non-ASCII kept), an empty unit label as "—", an empty fill
// buffer or per-segment array as null. A part whose JSON text cannot be made is left null.
// The clusters and loose-line texts come from the installed scene. `values` holds the result's
// report, layers, block references, tags and fingerprints themselves.
CachedDxf cached_dxf_from_load_result(const DxfLoadResult& result, std::int64_t mtime_ns,
                                      std::optional<std::string> clusters_json = std::nullopt,
                                      std::optional<std::string> exploded_json = std::nullopt);

// The same record without its JSON texts: the arrays and the result's values, shared with the
// scene, so that the in-memory cache keeps no second copy of anything. The texts are made when
// the record is written to disk (with_value_texts).
CachedDxf cached_dxf_values_only(const DxfLoadResult& result, std::int64_t mtime_ns);

// The record with each of the report, layer, block-reference, tag and fingerprint texts it lacks
// made from its values, exactly as cached_dxf_from_load_result makes them (side by side; a text
// that cannot be made stays null). Without `per_segment`, the layer and tag texts are left to
// the disk cache, which writes them piece by piece from the values. A record without values is
// returned as it is.
CachedDxf with_value_texts(const CachedDxf& record, bool per_segment = true);
// The same for a disk save: the report's text made now, the block-reference and fingerprint
// texts left as text pieces made only when the save reaches them (so that they are held while
// their own member is written, not for the whole save); a text that cannot be made then fails
// the save. The layer and tag texts are left to the disk cache as above.
CachedDxf with_value_texts_later(const CachedDxf& record);

// The drawing file could not be examined when a scene was to be stored.
class DrawingFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Most recently used scenes, keyed by the drawing's resolved path (links followed) and the render
// mode key. An entry counts only while the drawing's modification time equals the record's.
// For the GUI thread only; no lock.
class DxfGeometryCache {
 public:
  // Holds at most max(1, max_entries) scenes.
  explicit DxfGeometryCache(std::size_t max_entries = 16);

  // The record for (path, mode key), made the most recent; null when absent, when the drawing's
  // modification time cannot be read (the entry stays), or when the drawing changed since (the
  // entry is dropped).
  CachedDxfPtr get(const std::filesystem::path& path, std::string_view mode_key = {});

  // Stores `scene` under (path, mode key) with the drawing's current modification time (the
  // record's own mtime_ns is replaced), replacing an entry of the same key and evicting the least
  // recently used beyond the limit. A null line buffer is stored as an empty one. The arrays are
  // shared, not copied: they are immutable. Throws DrawingFileError, storing nothing, when the
  // drawing's modification time cannot be read.
  void put(const std::filesystem::path& path, CachedDxf scene, std::string_view mode_key = {});

  // Stores the given record itself, its mtime_ns unchanged; recency and eviction as put.
  void put_cached(const std::filesystem::path& path, CachedDxfPtr record,
                  std::string_view mode_key = {});

  std::size_t size() const { return lru_.size(); }
  std::size_t limit() const { return limit_; }

 private:
  using Key = std::pair<std::string, std::string>;
  using Entry = std::pair<Key, CachedDxfPtr>;

  static Key make_key(const std::filesystem::path& path, std::string_view mode_key);
  void store(Key key, CachedDxfPtr record);

  std::size_t limit_;
  std::list<Entry> lru_;  // least recently used first
  std::map<Key, std::list<Entry>::iterator> index_;
};

}  // namespace velkora
