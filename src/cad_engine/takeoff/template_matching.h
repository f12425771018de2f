#pragma once
// Template matching of block references: given the handles of one or more template references,
// every reference of the same symbol in the drawing (or the active region), found through five
// tiers in turn: the shape clusters, the block name, the similarity of block-shape fingerprints,
// the similarity of geometric fingerprints for references without a shape fingerprint, and the
// templates themselves as a last resort.
//
// A TemplateMatcher is built once per installed scene: it reads each distinct shape fingerprint
// (the scene keeps them as JSON, one per handle) once, indexes them by what bounds their
// distance, and caches geometric fingerprints as they are first needed. Each match then costs a
// pass over the references plus the work for the distinct fingerprints involved.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/seg_index.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/takeoff/fingerprint_bounds.h"
#include "cad_engine/takeoff/insert_geom_fingerprint.h"
#include "cad_engine/takeoff/region_def.h"
#include "cad_engine/takeoff/symbol_clusters.h"

namespace velkora::takeoff {

inline constexpr double kDefaultGeomMatchThreshold = 0.8;
// Tier 3 stops trying further templates for a candidate once one scores this much.
inline constexpr double kGeomEarlyStop = 0.999;

// One block reference as picking and matching pass it: handle, block name, insertion point
// (normalized coordinates).
struct InsertPickRef {
  std::string handle;
  std::string block_name;
  double x = 0.0;
  double y = 0.0;

  bool operator==(const InsertPickRef&) const = default;
};

// The active region for matching: its rectangle (normalized here, whatever order it was stored
// in) and the region's handle set (handles of the segments whose boxes meet the region and of
// the references inside it), which the scene keeps up to date.
struct MatchRegion {
  MatchRegion(const RegionRect& stored_rect, std::shared_ptr<const std::unordered_set<std::string>> handle_set)
      : rect(normalized_rect(stored_rect)), handles(std::move(handle_set)) {}
  RegionRect rect;
  std::shared_ptr<const std::unordered_set<std::string>> handles;
};

// True without a region; true when (x, y) lies in the rectangle (edges included); else whether
// the trimmed handle is in the region's handle set (false for an empty handle or no set).
bool _insert_in_region(std::string_view handle, double x, double y, const MatchRegion* region);

// What the matcher reads of the installed scene. The maps belong to the scene and must outlive
// the matcher; the window builds a new matcher with every scene install.
struct SymbolSceneView {
  InsertRefList insert_refs;
  const FingerprintsByHandle* fp_by_handle = nullptr;  // degenerate ones left out
  const std::unordered_map<std::string, int>* cluster_by_handle = nullptr;
  const std::vector<std::vector<std::string>>* cluster_members = nullptr;
  F64Array line_buffer;
  const std::unordered_map<std::string, SegIndexList>* handle_to_seg_indices = nullptr;
};

class TemplateMatcher {
 public:
  explicit TemplateMatcher(const SymbolSceneView& scene);

  // The maps it was built over, moved to another place (a moved map or list keeps its very
  // elements): the matcher reads them there from now on. This lets it be built beside the maps
  // off the window's thread and go with them into the scene. Throws std::invalid_argument when
  // `moved` is plainly not the same scene (other references, other sizes).
  void rebind(const SymbolSceneView& moved);

  // The references matched to the templates (trimmed; empty ones skipped), in the order the tiers
  // accepted them, each handle once; within a tier in catalogue order (the scene's reference
  // order, limited to the region). Empty only when no template lies in the catalogue and no
  // tier found anything.
  std::vector<InsertPickRef> match(const std::vector<std::string>& template_handles, const MatchRegion* region,
                                   double block_threshold = kDefaultSimilarityThreshold,
                                   double geom_threshold = kDefaultGeomMatchThreshold);

  // The geometric fingerprint of a reference from its segments, computed on first use and kept
  // for the scene, failures included; null without one.
  const InsertGeomFingerprint* geom_fingerprint(std::string_view handle);

  // The insertion point of the first reference with this (trimmed) handle.
  std::optional<PointXY> first_insertion_point(std::string_view handle) const;
  // The trimmed block name of the first reference with this handle; "" when there is none.
  std::string first_block_name(std::string_view handle) const;

  // Whether a picked reference lies in the region: the region test with the insertion point of
  // the first reference that has the handle (only the handle set when none has it).
  bool pick_in_region(std::string_view handle, const MatchRegion* region) const;

  // Distinct shape fingerprints among the references (each read once).
  std::size_t distinct_fingerprints() const { return fps_.size(); }

 private:
  struct Ref {
    const InsertRef* source;
    int handle_id;  // distinct trimmed handle
    int block_id;   // distinct trimmed block name (-1 for "" and "?")
    int fp_id;      // distinct shape fingerprint (-1 for none)
  };
  struct TemplateFacts;

  int fingerprint_id(const nlohmann::ordered_json& fp);
  int fingerprint_id_of_handle(std::string_view trimmed_handle);
  TemplateFacts template_facts(const std::vector<std::string>& template_handles);
  std::vector<char> accepted_fingerprints(const std::vector<int>& template_fps, double threshold) const;
  std::optional<InsertGeomFingerprint> compute_geom(const std::string& trimmed_handle) const;

  SymbolSceneView scene_;
  std::array<std::size_t, 4> map_sizes_{};  // of scene_'s maps when built
  std::vector<Ref> refs_;
  std::unordered_map<std::string, int> handle_ids_;    // trimmed handle -> id
  std::vector<std::size_t> first_ref_of_handle_;       // id -> first position in refs_
  std::unordered_map<std::string, int> block_ids_;     // trimmed block name -> id
  std::vector<std::int32_t> member_offsets_;           // handle id -> clusters listing it (CSR)
  std::vector<std::int32_t> member_clusters_;
  std::size_t cluster_count_ = 0;

  // Distinct fingerprints by id: first those of the references (indexed by `neighbours_`), then
  // any a template outside the references brings. A deque keeps them in place as it grows.
  std::deque<BlockShapeFingerprint> fps_;
  std::deque<nlohmann::ordered_json> fp_json_;
  std::size_t scene_fp_count_ = 0;
  std::unordered_multimap<std::size_t, int> fp_by_hash_;
  std::unordered_map<std::string, int> fp_id_by_handle_;  // templates outside the references
  std::unique_ptr<FingerprintNeighbours> neighbours_;

  std::vector<std::optional<InsertGeomFingerprint>> geom_;  // by handle id
  std::vector<char> geom_done_;
  std::unordered_map<std::string, std::optional<InsertGeomFingerprint>> geom_other_;  // handles outside the references
};

// The matcher under the name the pick code uses.
inline std::vector<InsertPickRef> _match_inserts_by_templates(TemplateMatcher& m,
                                                              const std::vector<std::string>& template_handles,
                                                              const MatchRegion* region) {
  return m.match(template_handles, region);
}

}  // namespace velkora::takeoff
