#include "app/drawing/scene_analysis.h"

#include <algorithm>
#include <functional>
#include <future>
#include <set>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "cad_engine/takeoff/symbol_picking.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

// Distinct layer names by character code, numbered from 0, and each segment's number. A column
// whose table is already in that order (as a worker load makes it) has those numbers as its ids.
void number_layers(const StringColumnPtr& layers, SceneAnalysis& a) {
  const StringColumn& col = *layers;
  if (std::adjacent_find(col.table.begin(), col.table.end(), std::greater_equal<>()) == col.table.end()) {
    for (std::size_t t = 0; t < col.table.size(); ++t) a.layer_id_map.emplace(col.table[t], static_cast<std::int32_t>(t));
    a.layer_id_per_seg = LayerIdArray(layers, &col.ids);  // shares the column's memory
    return;
  }
  std::set<std::string> distinct(col.table.begin(), col.table.end());
  std::int32_t next = 0;
  for (const auto& name : distinct) a.layer_id_map.emplace(name, next++);
  std::vector<std::uint32_t> table_ids(col.table.size());
  for (std::size_t t = 0; t < col.table.size(); ++t)
    table_ids[t] = static_cast<std::uint32_t>(a.layer_id_map.at(col.table[t]));
  // The numbers stay below the table size, so they fit the column's own width.
  auto per_seg = std::make_shared<TextIds>(TextIds::with_bound(col.table.size()));
  per_seg->reserve(col.ids.size());
  col.ids.visit([&](auto ids) {
    for (auto id : ids) per_seg->push_back(table_ids[id]);
  });
  a.layer_id_per_seg = std::move(per_seg);
}

ClustersPtr clusters_of(const SceneInput& in, const SceneAnalysis& a) {
  if (in.clusters_prebuilt && !in.clusters_prebuilt->clusters.empty()) return in.clusters_prebuilt;
  try {
    const std::vector<InsertRef> none;
    return std::make_shared<const takeoff::SymbolClusters>(takeoff::build_symbol_clusters(
        in.inserts ? *in.inserts : none, a.fp_by_handle, nullptr, takeoff::kClusterSimilarityThreshold, true));
  } catch (const std::exception& e) {
    platform::log_ignored("scene analyses: shape clusters, none", e);
    return std::make_shared<const takeoff::SymbolClusters>();
  }
}

// The loose-line components (a cache entry's own when they fit the scene, else built over the
// loose segments without noise layers and cable or wall runs) and their signatures.
void loose_line_components(const SceneInput& in, const F64Array& buf, const StringColumnPtr& layers,
                           const StringColumnPtr& handles, std::size_t n, SceneAnalysis& a) {
  if (in.exploded_prebuilt && !in.exploded_prebuilt->components.empty() && takeoff::components_fit_scene(*in.exploded_prebuilt, n)) {
    a.exploded = in.exploded_prebuilt;
  } else {
    try {
      const std::vector<InsertRef> none;
      takeoff::ExplodedComponents e =
          takeoff::build_loose_line_components(buf, handles, layers, in.inserts ? *in.inserts : none, in.segment_kinds);
      e.components.ids.shrink_to_fit();
      e.components.offsets.shrink_to_fit();
      e.components.segments.shrink_to_fit();
      a.exploded = std::make_shared<const takeoff::ExplodedComponents>(std::move(e));
    } catch (const std::exception& e) {
      platform::log_ignored("scene analyses: loose-line components, none", e);
      a.exploded = nullptr;
    }
  }
  a.exploded_cid_per_seg = a.exploded ? a.exploded->cid_per_seg : nullptr;
  if (a.exploded && !a.exploded->components.empty()) {
    try {
      a.exploded_signatures = takeoff::precompute_component_signatures(a.exploded->components, buf);
    } catch (const std::exception& e) {
      platform::log_ignored("scene analyses: component signatures, none", e);
      a.exploded_signatures = {};
    }
  }
}

// The symbol matcher over the analysis's own maps; null when it cannot be built (the symbol tools
// then try again at the first pick).
std::shared_ptr<takeoff::TemplateMatcher> matcher_of(const F64Array& buf, const SceneAnalysis& a) {
  takeoff::SymbolSceneView view;
  view.insert_refs = a.insert_refs;
  view.fp_by_handle = &a.fp_by_handle;
  view.cluster_by_handle = &a.clusters->handle_to_cluster;
  view.cluster_members = &a.clusters->clusters;
  view.line_buffer = buf;
  view.handle_to_seg_indices = &a.handle_to_seg_indices;
  try {
    return std::make_shared<takeoff::TemplateMatcher>(view);
  } catch (const std::exception& e) {
    platform::log_ignored("scene analyses: symbol matcher, built when first needed", e);
    return nullptr;
  }
}

}  // namespace

void build_handle_indexes(const F64Array& buffer, const StringColumn& handles,
                          std::unordered_map<std::string, SegIndexList>& by_handle,
                          std::unordered_map<std::string, Point>& centres) {
  by_handle.clear();
  centres.clear();
  const std::size_t n = std::min(handles.size(), buffer ? buffer->size() / kSegmentStride : 0);
  // Gathered per entry of the column's table (no text is hashed per segment), then named.
  const std::size_t ids = handles.table.size();
  std::vector<SegIndexList> segments(ids);
  std::vector<Rect> boxes(ids);
  std::vector<char> skip(ids);
  for (std::size_t t = 0; t < ids; ++t) skip[t] = handles.table[t].empty();
  // Counted first, so that every list is made at its size: millions of indices leave no slack.
  std::vector<std::size_t> count(ids, 0);
  handles.ids.visit([&](auto seg_ids) { for (std::size_t i = 0; i < n; ++i) ++count[seg_ids[i]]; });
  for (std::size_t t = 0; t < ids; ++t)
    if (!skip[t]) segments[t].reserve(count[t]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t id = handles.ids[i];
    if (skip[id]) continue;
    const double* v = buffer->data() + i * kSegmentStride;
    const Rect b = _norm_rect(v[kSegX1], v[kSegY1], v[kSegX2], v[kSegY2]);
    SegIndexList& list = segments[id];
    if (list.empty()) {
      boxes[id] = b;
    } else {
      Rect& u = boxes[id];
      u = {std::min(u[0], b[0]), std::min(u[1], b[1]), std::max(u[2], b[2]), std::max(u[3], b[3])};
    }
    list.push_back(static_cast<SegIndex>(i));
  }
  std::unordered_map<std::string, Rect> union_box;
  for (std::size_t t = 0; t < ids; ++t) {
    if (segments[t].empty()) continue;
    auto [it, added] = by_handle.try_emplace(handles.table[t], std::move(segments[t]));
    if (added) {
      union_box.emplace(handles.table[t], boxes[t]);
      continue;
    }
    // A table that names one text twice: the two lists are one handle's.
    SegIndexList merged;
    std::merge(it->second.begin(), it->second.end(), segments[t].begin(), segments[t].end(), std::back_inserter(merged));
    it->second = std::move(merged);
    Rect& u = union_box[handles.table[t]];
    const Rect& b = boxes[t];
    u = {std::min(u[0], b[0]), std::min(u[1], b[1]), std::max(u[2], b[2]), std::max(u[3], b[3])};
  }
  centres.reserve(union_box.size());
  for (const auto& [h, u] : union_box) centres.emplace(h, Point{(u[0] + u[2]) * 0.5, (u[1] + u[3]) * 0.5});
}

SceneAnalysis analyse_scene(const SceneInput& in, bool keep_copy) {
  SceneAnalysis a;
  a.clusters = std::make_shared<const takeoff::SymbolClusters>();
  const F64Array buf = in.arr ? in.arr : std::make_shared<const std::vector<double>>();
  const std::size_t n = buf->size() / kSegmentStride;
  a.segments = n;
  const StringColumnPtr layers = (in.layers && in.layers->size() > 0) ? in.layers : nullptr;
  a.insert_refs = in.inserts ? in.inserts : std::make_shared<const std::vector<InsertRef>>();

  // Tags: both columns or neither, one entry per segment.
  const auto& tags = in.segment_tags;
  if (tags.handles && tags.handles->size() == n && (!tags.blocks || tags.blocks->size() == n)) {
    a.seg_handles = tags.handles;
    a.seg_blocks = tags.blocks ? tags.blocks : empty_string_column(n);
  } else {
    a.seg_handles = empty_string_column(n);
    a.seg_blocks = empty_string_column(n);
  }

  // The parts depend on each other only as written here; they run side by side, and every one
  // has ended before this function returns (also when one throws).
  auto fingerprints_and_clusters = std::async(std::launch::async, [&] {
    if (in.fingerprint_map) {
      a.fp_by_handle = _parse_fingerprints_map(*in.fingerprint_map);
    } else if (in.fingerprints) {
      a.fp_by_handle = _parse_fingerprints_map(*in.fingerprints);
    }
    a.clusters = clusters_of(in, a);
  });
  auto handle_indexes = std::async(std::launch::async, [&] {
    build_handle_indexes(buf, *a.seg_handles, a.handle_to_seg_indices, a.handle_to_bbox_center);
  });
  auto cable_index = std::async(std::launch::async, [&] {
    if (!layers) return;
    try {
      takeoff::CableIndex index = takeoff::build_cable_index(buf, layers, a.seg_handles, in.segment_kinds);
      // Built by appending: the lists are trimmed to their size before the scene keeps them.
      for (auto& [key, list] : index) list.shrink_to_fit();
      a.cable_index = std::make_shared<const takeoff::CableIndex>(std::move(index));
    } catch (const std::exception& e) {
      platform::log_ignored("scene analyses: cable index, none", e);
      a.cable_index = nullptr;
    }
  });
  auto components = std::async(std::launch::async, [&] { loose_line_components(in, buf, layers, a.seg_handles, n, a); });

  // The view's pick data needs the references alone.
  auto pick_data = std::async(std::launch::async, [&] { a.insert_pick_data = view::insert_pick_data(*a.insert_refs); });

  std::exception_ptr failure;
  try {
    if (layers) number_layers(layers, a);
  } catch (...) {
    failure = std::current_exception();
  }
  const auto join = [&failure](std::future<void>& task) {
    try {
      task.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  join(fingerprints_and_clusters);
  join(handle_indexes);
  // The matcher and the symbol centres read the fingerprints, clusters and handle indexes: they
  // start once those are made, beside whatever else still runs.
  std::future<void> symbols;
  if (!failure) {
    symbols = std::async(std::launch::async, [&] {
      a.insert_symbol_centres = takeoff::symbol_centres(*a.insert_refs, a.handle_to_bbox_center);
      a.matcher = matcher_of(buf, a);
    });
  }
  for (auto* task : {&cable_index, &components, &pick_data, &symbols})
    if (task->valid()) join(*task);
  if (failure) std::rethrow_exception(failure);
  if (keep_copy)
    a.kept = std::make_shared<const KeptAnalyses>(
        KeptAnalyses{a.clusters, a.exploded ? a.exploded : std::make_shared<const takeoff::ExplodedComponents>()});
  return a;
}

}  // namespace velkora::app
