#include "app/scene_install.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/cable_tools.h"
#include "app/canvas_host.h"
#include "app/drawing_info.h"
#include "app/group_summary.h"
#include "app/highlight_overlay.h"
#include "app/layer_filter.h"
#include "app/main_window.h"
#include "app/region_tools.h"
#include "app/selection_rows.h"
#include "app/symbol_tools.h"
#include "app/text_util.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "cad_engine/view/gl_view.h"
#include "platform/unicode.h"

namespace velkora::app {

using nlohmann::ordered_json;

void SceneInstall::_set_loaded_scene(const SceneInput& in) {
  SceneState& s = w_.scene();
  FrameWidgets& ui = w_.widgets();

  // 1. Line buffer: shared, never written after this point.
  s._norm_buf_full = in.arr ? in.arr : std::make_shared<const std::vector<double>>();
  const std::size_t n = s._norm_buf_full->size() / 7;

  // 2. Per-segment linetypes and alphas only when they run parallel to the segments.
  s._linetype_per_seg_full =
      (s._pending_linetype_arr && s._pending_linetype_arr->size() == n) ? s._pending_linetype_arr : nullptr;
  s._alpha_per_seg_full =
      (s._pending_alpha_arr && s._pending_alpha_arr->size() == n) ? s._pending_alpha_arr : nullptr;
  s._pending_linetype_arr = nullptr;
  s._pending_alpha_arr = nullptr;

  // 3. Layer names and their numbers (distinct names by character code, from 0).
  s._layer_id_map.clear();
  s._layer_id_per_seg = nullptr;
  if (in.layers && in.layers->size() > 0) {
    s._layer_per_segment = in.layers;
    const StringColumn& col = *in.layers;
    std::set<std::string> distinct(col.table.begin(), col.table.end());
    std::int32_t next = 0;
    for (const auto& name : distinct) s._layer_id_map.emplace(name, next++);
    std::vector<std::int32_t> table_ids(col.table.size());
    for (std::size_t t = 0; t < col.table.size(); ++t) table_ids[t] = s._layer_id_map.at(col.table[t]);
    auto per_seg = std::make_shared<std::vector<std::int32_t>>(col.ids.size());
    for (std::size_t i = 0; i < col.ids.size(); ++i) (*per_seg)[i] = table_ids[col.ids[i]];
    s._layer_id_per_seg = std::move(per_seg);
  } else {
    s._layer_per_segment = nullptr;
  }

  // 4. Summary; the filter memo belongs to the previous scene.
  s._last_display_name = in.name;
  s._last_origin = {in.origin_x, in.origin_y};
  s._last_stats = in.stats_d;
  s._last_source = in.source;
  s._last_filter_key.reset();
  s._last_filter_out = nullptr;

  // 5. Symbol state; the duplicate guard goes with the groups (step 17).
  s._template_matcher = nullptr;
  s._fp_by_handle = in.fingerprints ? _parse_fingerprints_map(*in.fingerprints)
                                    : std::unordered_map<std::string, Fingerprint>{};
  s._selection_groups._magic_palette_i = 0;
  w_._reset_metraj_pick_labels();

  // 6. Block references.
  s._insert_refs = in.inserts ? in.inserts : std::make_shared<const std::vector<InsertRef>>();

  // 7. Segment boxes.
  s._seg_bboxes_full.clear();
  s._seg_bboxes_full.reserve(n);
  const auto& buf = *s._norm_buf_full;
  for (std::size_t i = 0; i < n; ++i) {
    const double* v = buf.data() + i * 7;
    s._seg_bboxes_full.push_back(_norm_rect(v[0], v[1], v[2], v[3]));
  }

  // 8. Tags: both columns or neither, one entry per segment.
  const auto& tags = in.segment_tags;
  if (tags.handles && tags.handles->size() == n && (!tags.blocks || tags.blocks->size() == n)) {
    s._seg_handles_full = tags.handles;
    s._seg_blocks_full = tags.blocks ? tags.blocks : empty_string_column(n);
  } else {
    s._seg_handles_full = empty_string_column(n);
    s._seg_blocks_full = empty_string_column(n);
  }

  // 9. Handle indexes.
  _rebuild_handle_indexes(s);

  // 10. Cable index: needs the layer names; any failure leaves none.
  s._cable_index = nullptr;
  if (s._layer_per_segment) {
    try {
      s._cable_index = std::make_shared<const takeoff::CableIndex>(
          takeoff::build_cable_index(s._norm_buf_full, s._layer_per_segment, s._seg_handles_full));
    } catch (const std::exception&) {
      s._cable_index = nullptr;
    }
  }

  // 11. Shape clusters: a cache entry's own, else built from the references' fingerprints.
  if (in.clusters_prebuilt && !in.clusters_prebuilt->clusters.empty()) {
    s._cluster_by_handle = in.clusters_prebuilt->handle_to_cluster;
    s._cluster_members = in.clusters_prebuilt->clusters;
    s._cluster_labels = in.clusters_prebuilt->labels;
  } else {
    try {
      takeoff::SymbolClusters c = takeoff::build_symbol_clusters(
          *s._insert_refs, s._fp_by_handle, nullptr, takeoff::kClusterSimilarityThreshold, true);
      s._cluster_by_handle = std::move(c.handle_to_cluster);
      s._cluster_members = std::move(c.clusters);
      s._cluster_labels = std::move(c.labels);
    } catch (const std::exception&) {
      s._cluster_by_handle.clear();
      s._cluster_members.clear();
      s._cluster_labels.clear();
    }
  }

  // 11b. The symbol matcher of this scene (each distinct fingerprint read once, here rather than
  // at the first pick; after a failure the symbol tools build it when first needed) and the
  // centres that box picks test.
  s._template_matcher = make_template_matcher(s);
  s._insert_symbol_centres = takeoff::symbol_centres(*s._insert_refs, s._handle_to_bbox_center);

  // 12. Loose-line components: a cache entry's own when they fit this scene (an entry of another
  // scene must not send the loose-line tools past the buffer), else built over the loose segments
  // without noise layers and cable or wall runs.
  s._exploded_cid_per_seg = nullptr;
  s._exploded_components = {};
  if (in.exploded_prebuilt && !in.exploded_prebuilt->components.empty() &&
      takeoff::components_fit_scene(*in.exploded_prebuilt, n)) {
    s._exploded_cid_per_seg = in.exploded_prebuilt->cid_per_seg;
    s._exploded_components = in.exploded_prebuilt->components;
  } else {
    try {
      takeoff::ExplodedComponents e = takeoff::build_loose_line_components(
          s._norm_buf_full, s._seg_handles_full, s._layer_per_segment, *s._insert_refs);
      s._exploded_cid_per_seg = std::move(e.cid_per_seg);
      s._exploded_components = std::move(e.components);
    } catch (const std::exception&) {
      s._exploded_cid_per_seg = nullptr;
      s._exploded_components = {};
    }
  }

  // 13. Signatures of all components, once per install.
  s._exploded_signatures = {};
  if (!s._exploded_components.empty()) {
    try {
      s._exploded_signatures = takeoff::precompute_component_signatures(s._exploded_components, s._norm_buf_full);
    } catch (const std::exception&) {
      s._exploded_signatures = {};
    }
  }

  // 14. Active-region memo.
  s._region_filter_key.reset();
  s._region_insert_handle_set = nullptr;

  // 15. Block references for the view's picking.
  BootstrapGLView* gl = w_._gl();
  gl->set_insert_refs_norm(s._insert_refs);

  // 16. Fill buffer.
  s._fill_buf_full = (in.fill_buf && !in.fill_buf->empty()) ? in.fill_buf : nullptr;

  // 17. Takeoff state of the previous drawing; regions wait for the open flow, the combo shows
  // them as they stand (and enables the region tools for this buffer).
  ui._canvas_host->overlay->clear();
  s._selection_groups.clear();
  w_.cable_tools()._prune_cable_line_undo_stack();
  w_.selection_rows()._rebuild_selection_rows();
  w_.group_summary()._refresh_total_summary();
  w_.region_tools()._rebuild_region_combo();

  // 18. Symbol pick off without running its handler.
  {
    QSignalBlocker block(ui.magic_btn);
    ui.magic_btn->setChecked(false);
  }
  gl->set_magic_pick_enabled(false);

  // 19. Every layer visible.
  s._layer_visible.clear();
  if (s._layer_per_segment) {
    for (const auto& [name, id] : s._layer_id_map) s._layer_visible[name] = true;
    ui._btn_layers->setEnabled(true);
  } else {
    ui._btn_layers->setEnabled(false);
  }

  // 20. Filter and upload, framing what is visible.
  w_.layer_filter()._apply_layer_filter(false);

  // 21. Labels.
  _apply_summary_file_type(in.name, in.source, in.ins_units);

  // 22. Buttons.
  const bool has_segments = n > 0;
  ui.magic_btn->setEnabled(has_segments);
  ui.box_pick_btn->setEnabled(has_segments);
  ui.cable_btn->setEnabled(true);
  ui.cable_line_btn->setEnabled(true);
  ui._btn_metraj_report->setEnabled(has_segments);
  ui._btn_metraj_hesapla->setEnabled(has_segments);
  ui._btn_project_save->setEnabled(has_segments);
}

void SceneInstall::_refresh_layout_combo(const ordered_json& layouts) {
  QComboBox* combo = w_.widgets().layout_combo;
  const QString remembered = combo->currentData().toString();
  QSignalBlocker block(combo);
  combo->clear();
  combo->addItem(QStringLiteral("Modelspace"), QString(""));
  try {
    if (layouts.is_array()) {
      for (const auto& pair : layouts) {
        if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string()) continue;
        QString name = qs(pair[0].get<std::string>()).trimmed();
        if (name.isEmpty()) continue;
        const std::string folded = platform::casefold(ss(name));
        if (folded == "model" || folded == "modelspace") continue;
        long long count = 0;
        if (pair[1].is_number()) count = static_cast<long long>(pair[1].get<double>());
        if (count <= 0) continue;
        combo->addItem(name + QStringLiteral(" (") + qint(count) + QStringLiteral(" öğe)"), name);
      }
    }
  } catch (const std::exception&) {
    // The items added so far stay.
  }
  if (!remembered.isEmpty()) {
    const int idx = combo->findData(remembered);
    if (idx >= 0) combo->setCurrentIndex(idx);
  }
}

void SceneInstall::_apply_summary_file_type(const std::string& name, const std::string& source,
                                            const std::string& ins_units) {
  FrameWidgets& ui = w_.widgets();
  ui._file_label->setText(QStringLiteral("Dosya: ") + qs(name));
  ui._type_label->setText(QStringLiteral("Kaynak: ") + qs(source));
  w_.scene()._last_ins_units = ins_units;
  ui._units_label->setText(QStringLiteral("Çizim birimi: ") + qs(ins_units));
  w_.drawing_info()._refresh_meta_and_skip_labels();
  QSignalBlocker block(ui.cable_unit_combo);
  const QString label = ins_units.empty() ? QStringLiteral("—") : qs(ins_units);
  ui.cable_unit_combo->setItemText(0, QStringLiteral("Otomatik (DXF: ") + label + QStringLiteral(")"));
}

}  // namespace velkora::app
