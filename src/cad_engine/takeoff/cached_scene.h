#pragma once
// One cache record turned into the scene data the window installs, and back: the drawing's own
// members (cache_members.h) together with the takeoff analyses the record carries (shape
// clusters, loose-line components), which spare the install their computation.
#include <memory>
#include <string>

#include "cad_engine/drawing/cache/cache_members.h"
#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/exploded_clusters.h"
#include "cad_engine/takeoff/symbol_clusters.h"

namespace velkora::takeoff {

// The analyses a record of the in-memory cache keeps with the scene's values (in
// CachedSceneValues::analyses, as std::shared_ptr<const KeptAnalyses>), so that a hit need not
// make them again.
struct KeptAnalyses {
  std::shared_ptr<const SymbolClusters> clusters;       // the scene's own, shared
  std::shared_ptr<const ExplodedComponents> exploded;  // the scene's own, shared
};

// The analyses `record` keeps, or null (a record read from disk, or one made without them).
std::shared_ptr<const KeptAnalyses> kept_analyses(const CachedDxf& record);

// Everything a cache hit installs, typed; nothing of it is parsed again.
struct CachedScene {
  F64Array line_buf;  // 7 doubles per segment (shared with the record)
  std::string name;
  double origin_x = 0.0;
  double origin_y = 0.0;
  std::string ins_units;
  F64Array fill_buf;       // or null
  U8Array segment_kinds;   // or null
  U8Array linetypes;       // non-empty, or null
  U8Array alphas;          // non-empty, or null
  CachedDrawingMembers members;
  // Null: none came with the record (absent, unreadable, or without a cluster or component).
  std::shared_ptr<const SymbolClusters> clusters;
  std::shared_ptr<const ExplodedComponents> exploded;
};

// The one way from a cache record to its scene. The kept analyses when the record has them;
// else the clusters and components are read from their texts, the components (a hundred
// megabytes for a large plan) beside the drawing's members. A member that is absent or
// unreadable is none (logged once per member). Every task started here has ended when it
// returns or throws; what it throws is decode_drawing_members's.
CachedScene decode_cached_scene(const CachedDxf& record);

// The record as the disk cache writes it: every text made from its values (with_value_texts_later),
// the clusters and components from the analyses it keeps; a part is left out when the scene has
// none of it (or its text cannot be made). The components' text is written piece by piece.
CachedDxf record_with_texts(const CachedDxf& record);

}  // namespace velkora::takeoff
