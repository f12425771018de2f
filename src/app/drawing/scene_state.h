#pragma once
// The drawing on screen as the main window holds it: buffers, per-segment columns, block
// references, lookup indexes, the load report and summary values, and the takeoff state that a
// new drawing empties. Plain data plus the pure helpers that build and read it; no widgets.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/takeoff/selection_group_list.h"
#include "cad_engine/drawing/cache/cache_members.h"
#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/drawing/shapes/seg_index.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/exploded_clusters.h"
#include "cad_engine/takeoff/region_def.h"
#include "cad_engine/takeoff/symbol_clusters.h"

namespace velkora::takeoff {
class TemplateMatcher;
}

namespace velkora::app {

using Rect = std::array<double, 4>;  // min x, min y, max x, max y (normalized coordinates)
using Point = std::pair<double, double>;
using I64Array = std::shared_ptr<const std::vector<std::int64_t>>;
using IndexArray = std::shared_ptr<const std::vector<int>>;  // global segment indices
using I32Array = std::shared_ptr<const std::vector<std::int32_t>>;
// Layer number per segment, as narrow as the layer count allows; may share the memory of the
// layer column's own ids.
using LayerIdArray = std::shared_ptr<const TextIds>;

// Shape clusters, shared between the scene and the in-memory cache's record.
using ClustersPtr = std::shared_ptr<const takeoff::SymbolClusters>;
// A block shape fingerprint in its JSON form (nested lists of numbers), as the load delivers it.
using Fingerprint = nlohmann::ordered_json;

// A named rectangle of the drawing (a storey) with its multipliers; the region tools fill the list.
using RegionDef = takeoff::RegionDef;

// Key of the view filter's memo: segment count, visible layer names (sorted), active region
// rectangle, number of values in the fill buffer.
struct FilterKey {
  std::size_t segment_count = 0;
  std::vector<std::string> visible_layers;
  std::optional<Rect> region;
  std::size_t fill_values = 0;
  bool operator==(const FilterKey&) const = default;
};

// What the view shows: the kept segments with their pick data. A null `global_indices` means
// every segment is kept (indices 0..n-1) and no index array was made.
struct FilterOutput {
  F64Array lines;
  StringColumnPtr handles;
  StringColumnPtr blocks;
  IndexArray global_indices;
  F64Array fill;
  U8Array linetypes;
  U8Array alphas;
  std::size_t kept = 0;
};

// Key of the active-region lookup set: active index, its rectangle and the identities of the
// scene's handle column and block-reference list.
struct RegionCacheKey {
  int active_idx = -1;
  std::optional<Rect> rect;
  const void* handles_id = nullptr;
  const void* inserts_id = nullptr;
  bool operator==(const RegionCacheKey&) const = default;
};

struct SceneState {
  // Geometry of the scene.
  F64Array _norm_buf_full;
  F64Array _fill_buf_full;
  U8Array _linetype_per_seg_full;
  U8Array _alpha_per_seg_full;
  // SegmentKind per segment (text, point and fill outlines are no cable); null: all line work.
  U8Array _segment_kind_full;
  StringColumnPtr _layer_per_segment;
  std::map<std::string, std::int32_t> _layer_id_map;
  LayerIdArray _layer_id_per_seg;
  std::map<std::string, bool> _layer_visible;
  InsertRefList _insert_refs = std::make_shared<const std::vector<InsertRef>>();
  StringColumnPtr _seg_handles_full = std::make_shared<const StringColumn>();
  StringColumnPtr _seg_blocks_full = std::make_shared<const StringColumn>();
  // Hand-over slots from the open flow to the next install, emptied by the install.
  U8Array _pending_linetype_arr;
  U8Array _pending_alpha_arr;
  FingerprintsByHandle _fp_by_handle;

  // Lookup indexes.
  std::unordered_map<std::string, SegIndexList> _handle_to_seg_indices;
  std::unordered_map<std::string, Point> _handle_to_bbox_center;
  // The symbol matcher over this scene's references, fingerprints, segments and shape clusters,
  // which it reads in place; it holds the scene's cache of geometric fingerprints (failures
  // included). Built by the install; null without a scene.
  std::shared_ptr<takeoff::TemplateMatcher> _template_matcher;
  // The symbol centre of each block reference, parallel to `_insert_refs`: its segments' box
  // centre, else its insertion point. Box picks test these; built by the install.
  std::vector<Point> _insert_symbol_centres;
  std::optional<RegionCacheKey> _region_filter_key;
  std::shared_ptr<const std::unordered_set<std::string>> _region_insert_handle_set;

  // Analyses of the takeoff tools. A null cable index means none could be built.
  std::shared_ptr<const takeoff::CableIndex> _cable_index;
  // Shared with the in-memory cache's record of the drawing; never null.
  ClustersPtr _clusters = std::make_shared<const takeoff::SymbolClusters>();
  I32Array _exploded_cid_per_seg;
  // Shared with the in-memory cache's record of the drawing; never null.
  std::shared_ptr<const takeoff::ComponentMap> _exploded_components = std::make_shared<const takeoff::ComponentMap>();
  takeoff::ComponentSignatures _exploded_signatures;

  // Summary of the scene.
  std::string _last_display_name;
  Point _last_origin{0.0, 0.0};
  std::string _last_source;
  JsonPtr _last_stats;
  std::string _last_ins_units = "—";
  std::optional<FilterKey> _last_filter_key;
  std::shared_ptr<const FilterOutput> _last_filter_out;

  // Takeoff state emptied with the scene: the groups with their duplicate guard
  // (`_selection_groups._seen_magic_groups()`) and palette counter (`_magic_palette_i`).
  SelectionGroupList _selection_groups;
  std::vector<RegionDef> _region_defs;
  int _region_active_idx = -1;
  bool _region_mode_on = false;
  bool _box_pick_mode_on = false;
  bool _cable_pick_mode_on = false;
  bool _cable_single_line_mode = false;
  std::optional<Point> _region_drag_start, _region_drag_end, _box_drag_start, _box_drag_end;
  JsonPtr _calculated_results;

  // Kept across drawings.
  int _general_floor_mult = 1;
  int _general_apartment_mult = 1;

  // Number of segments of the installed line buffer (0 without a scene).
  std::size_t segment_count() const { return _norm_buf_full ? _norm_buf_full->size() / kSegmentStride : 0; }
};

// Empties every per-drawing field and the takeoff state, as before a new drawing is opened;
// load fields, the general multipliers and the project fields live elsewhere and stay.
void clear_scene_fields(SceneState& s);

// The rectangle spanned by two corners in any order.
Rect _norm_rect(double x1, double y1, double x2, double y2);

// The readers of the cache record's per-segment and block-reference texts, which the scene's
// own builders share.
using velkora::_parse_inserts_norm_list;
using velkora::_parse_segment_tags_payload;
using velkora::_parse_segment_tags_text;
using velkora::empty_string_column;
using velkora::string_column_from_json;
using velkora::string_column_from_json_text;

// True for a fingerprint that describes no geometry (or cannot be read).
bool _is_degenerate_fingerprint(const Fingerprint& fp);

// Handle -> fingerprint, keeping only readable, non-degenerate ones; a non-object gives {}.
// Fingerprints of the same text are shared by their handles.
FingerprintsByHandle _parse_fingerprints_map(const nlohmann::ordered_json& raw);
// The same from a map of shared fingerprints (each looked at once, and shared, not copied).
FingerprintsByHandle _parse_fingerprints_map(const InsertFingerprintMap& map);

// " | QA: <hint>" for a load report whose hint is not the clean one; "" otherwise.
std::string _qa_status_suffix(const JsonPtr& stats);

// Builds the handle -> segments and handle -> centre indexes from the handle column and the
// segments' bounding boxes (taken from the line buffer).
void _rebuild_handle_indexes(SceneState& s);

// The active region's rectangle, or none for the whole drawing (also for an index out of range).
std::optional<Rect> _active_region_rect(const SceneState& s);
// The region a group committed now belongs to: the active index while it names a region of the
// list, else none (the whole drawing).
takeoff::RegionIndex _active_region_index(const SceneState& s);

// Rebuilds the handle set of the active region unless its key is unchanged.
void _ensure_region_caches(SceneState& s);

}  // namespace velkora::app
