#pragma once
// Turns one loaded drawing, from the load worker or from a geometry cache, into the window's
// scene: every scene field, the lookup indexes, the view upload with a camera fit, the drawing's
// labels and the tool buttons. Also the layout combo's refill and the file/source/unit labels.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/drawing/scene_state.h"
#include "cad_engine/takeoff/exploded_clusters.h"
#include "cad_engine/takeoff/symbol_clusters.h"

namespace velkora::app {

class MainWindow;
struct SceneAnalysis;

// One drawing as the install takes it. Columns and lists may be null where the load had none.
struct SceneInput {
  F64Array arr;                 // Flat7Buffer
  StringColumnPtr layers;       // layer name per segment, or null
  std::string name;             // file name
  std::string source;           // "RAM önbellek", "disk önbellek" or "disk (worker)"
  double origin_x = 0.0;
  double origin_y = 0.0;
  JsonPtr stats_d;              // load report, or null
  std::string ins_units = "—";
  InsertRefList inserts;        // already parsed
  SegmentTags segment_tags;     // handle and block columns (either may be null)
  JsonPtr fingerprints;         // raw handle -> fingerprint JSON, or null
  InsertFingerprintMapPtr fingerprint_map;  // the same with shared fingerprints (taken first)
  F64Array fill_buf;            // Flat9Buffer, or null
  U8Array segment_kinds;        // SegmentKind per segment, or null (all line work)
  // Analyses that came with a cache entry; built afresh when absent or empty.
  ClustersPtr clusters_prebuilt;  // null: none
  std::shared_ptr<const takeoff::ExplodedComponents> exploded_prebuilt;  // shared, never copied
};

class SceneInstall {
 public:
  explicit SceneInstall(MainWindow& w) : w_(w) {}

  // Replaces the whole scene with `in` and shows it framed; reads the pending linetype and alpha
  // slots and empties them. No status line here: the open flow writes it after the regions.
  void _set_loaded_scene(const SceneInput& in);
  // The same with the analyses of `in` worked out already (analyse_scene). With `framed`, the
  // view already shows this line buffer with a camera fit (the worker load puts it up while the
  // analyses run), and the filter keeps the camera the user may have moved since.
  void _set_loaded_scene(const SceneInput& in, SceneAnalysis analysis, bool framed = false);

  // Refills the layout combo from the report's (name, count) pairs without triggering a reload;
  // a layout chosen before stays chosen when the new list has it.
  void _refresh_layout_combo(const nlohmann::ordered_json& layouts);

  // File, source and unit labels, the report lines and the cable unit combo's automatic item.
  void _apply_summary_file_type(const std::string& name, const std::string& source,
                                const std::string& ins_units = "—");

 private:
  // The steps of _set_loaded_scene, in their order.
  void take_line_work(const SceneInput& in);
  void take_layers(const SceneInput& in, SceneAnalysis& analysis);
  void take_summary(const SceneInput& in);
  void reset_symbol_state(SceneAnalysis& analysis);
  void take_block_references(const SceneInput& in, SceneAnalysis& analysis);
  void take_analyses(SceneAnalysis& analysis);
  void bind_symbol_matcher(SceneAnalysis& analysis);
  void reset_region_memo();
  void hand_references_to_view(SceneAnalysis& analysis);
  void clear_previous_takeoff();
  void turn_symbol_pick_off();
  void show_every_layer();
  void enable_scene_buttons(bool has_segments);

  MainWindow& w_;
};

}  // namespace velkora::app
