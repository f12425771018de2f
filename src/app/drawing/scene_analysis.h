#pragma once
// What the scene install works out from a loaded drawing before any field of the window
// changes: the layer numbers, the parsed fingerprints and tags, the handle indexes, and the
// analyses of the takeoff tools (cable index, shape clusters, loose-line components and their
// signatures). It reads the drawing's shared, immutable arrays and nothing else, so it can run on
// a thread of its own while the window keeps painting; its parts run side by side.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/drawing/scene_install.h"
#include "app/drawing/scene_state.h"
#include "cad_engine/takeoff/cached_scene.h"
#include "cad_engine/takeoff/template_matching.h"
#include "cad_engine/view/picking.h"

namespace velkora::app {

// The analyses a record of the in-memory cache keeps with the scene's values, so that a hit
// need not make them again.
using KeptAnalyses = takeoff::KeptAnalyses;

struct SceneAnalysis {
  std::size_t segments = 0;
  std::map<std::string, std::int32_t> layer_id_map;
  LayerIdArray layer_id_per_seg;
  FingerprintsByHandle fp_by_handle;
  StringColumnPtr seg_handles;  // one per segment (empty texts when the tags did not fit)
  StringColumnPtr seg_blocks;
  std::unordered_map<std::string, SegIndexList> handle_to_seg_indices;
  std::unordered_map<std::string, Point> handle_to_bbox_center;
  std::shared_ptr<const takeoff::CableIndex> cable_index;  // null: none could be built
  ClustersPtr clusters;  // never null once made; shared with the cache record
  // The loose-line components with their id per segment, shared with the cache record (null:
  // none); the scene takes `exploded_cid_per_seg` and the components from it.
  std::shared_ptr<const takeoff::ExplodedComponents> exploded;
  I32Array exploded_cid_per_seg;
  takeoff::ComponentSignatures exploded_signatures;
  // The symbol picks' own indexes, made here so that the install costs the window nothing: the
  // matcher over the references, fingerprints, clusters and handle indexes above (it reads those
  // maps where they are; the install rebinds it to them once they have moved into the scene;
  // null when it could not be built), the references it was built over, their symbol centres
  // and the view's pick data of them.
  std::shared_ptr<takeoff::TemplateMatcher> matcher;
  InsertRefList insert_refs;
  std::vector<Point> insert_symbol_centres;
  view::InsertPickData insert_pick_data;
  // The shared clusters and components for the cache record (made with the rest,
  // off the window's thread); null unless asked for.
  std::shared_ptr<const KeptAnalyses> kept;
};

// Everything above for `in` (`kept` too when `keep_copy`). Each analysis that fails is left
// empty, as the install does; only exhausted memory and the like escape.
SceneAnalysis analyse_scene(const SceneInput& in, bool keep_copy = false);

// The handle -> segment indices and handle -> centre indexes of a line buffer and its handle
// column: each handle's segments in ascending order, and the midpoint of the union of their
// bounding boxes. Segments beyond the shorter of the two are left out.
void build_handle_indexes(const F64Array& buffer, const StringColumn& handles,
                          std::unordered_map<std::string, SegIndexList>& by_handle,
                          std::unordered_map<std::string, Point>& centres);

}  // namespace velkora::app
