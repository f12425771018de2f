#include "app/drawing/scene_install.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/drawing/drawing_info.h"
#include "app/drawing/layer_filter.h"
#include "app/drawing/scene_analysis.h"
#include "app/main_window.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/shell/text_util.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/symbol_picking.h"
#include "cad_engine/takeoff/template_matching.h"
#include "cad_engine/view/gl_view.h"
#include "platform/log_ignored.h"
#include "platform/unicode.h"

namespace velkora::app {

using nlohmann::ordered_json;

void SceneInstall::_set_loaded_scene(const SceneInput& in) { _set_loaded_scene(in, analyse_scene(in)); }

void SceneInstall::_set_loaded_scene(const SceneInput& in, SceneAnalysis analysis, bool framed) {
  take_line_work(in);
  take_layers(in, analysis);
  take_summary(in);
  reset_symbol_state(analysis);
  take_block_references(in, analysis);
  take_analyses(analysis);
  bind_symbol_matcher(analysis);
  reset_region_memo();
  hand_references_to_view(analysis);
  // 16. Fill buffer.
  w_.scene()._fill_buf_full = (in.fill_buf && !in.fill_buf->empty()) ? in.fill_buf : nullptr;
  clear_previous_takeoff();
  turn_symbol_pick_off();
  show_every_layer();
  // 20. Filter and upload, framing what is visible (unless the view was framed on this very
  // buffer already, while the analyses ran).
  w_.layer_filter()._apply_layer_filter(framed);
  // 21. Labels.
  _apply_summary_file_type(in.name, in.source, in.ins_units);
  enable_scene_buttons(w_.scene().segment_count() > 0);
}

void SceneInstall::take_line_work(const SceneInput& in) {
  SceneState& s = w_.scene();
  // 1. Line buffer: shared, never written after this point.
  s._norm_buf_full = in.arr ? in.arr : std::make_shared<const std::vector<double>>();
  const std::size_t n = s._norm_buf_full->size() / kSegmentStride;

  // 2. Per-segment linetypes and alphas only when they run parallel to the segments.
  s._linetype_per_seg_full =
      (s._pending_linetype_arr && s._pending_linetype_arr->size() == n) ? s._pending_linetype_arr : nullptr;
  s._alpha_per_seg_full =
      (s._pending_alpha_arr && s._pending_alpha_arr->size() == n) ? s._pending_alpha_arr : nullptr;
  s._pending_linetype_arr = nullptr;
  s._pending_alpha_arr = nullptr;
  s._segment_kind_full = (in.segment_kinds && in.segment_kinds->size() == n) ? in.segment_kinds : nullptr;
}

void SceneInstall::take_layers(const SceneInput& in, SceneAnalysis& analysis) {
  SceneState& s = w_.scene();
  // 3. Layer names and their numbers (distinct names by character code, from 0).
  s._layer_id_map = std::move(analysis.layer_id_map);
  s._layer_id_per_seg = std::move(analysis.layer_id_per_seg);
  s._layer_per_segment = (in.layers && in.layers->size() > 0) ? in.layers : nullptr;
}

void SceneInstall::take_summary(const SceneInput& in) {
  SceneState& s = w_.scene();
  // 4. Summary; the filter memo belongs to the previous scene.
  s._last_display_name = in.name;
  s._last_origin = {in.origin_x, in.origin_y};
  s._last_stats = in.stats_d;
  s._last_source = in.source;
  s._last_filter_key.reset();
  s._last_filter_out = nullptr;
}

void SceneInstall::reset_symbol_state(SceneAnalysis& analysis) {
  SceneState& s = w_.scene();
  // 5. Symbol state; the duplicate guard goes with the groups (step 17).
  s._template_matcher = nullptr;
  s._fp_by_handle = std::move(analysis.fp_by_handle);
  s._selection_groups._magic_palette_i = 0;
  w_._reset_metraj_pick_labels();
}

void SceneInstall::take_block_references(const SceneInput& in, SceneAnalysis& analysis) {
  SceneState& s = w_.scene();
  // 6. Block references (the very list the analyses indexed).
  s._insert_refs = analysis.insert_refs ? analysis.insert_refs
                   : in.inserts         ? in.inserts
                                        : std::make_shared<const std::vector<InsertRef>>();
}

void SceneInstall::take_analyses(SceneAnalysis& analysis) {
  SceneState& s = w_.scene();
  // 7-13. Segment boxes come from the line buffer where they are needed; the tags, handle
  // indexes and analyses were worked out before (analyse_scene).
  s._seg_handles_full = std::move(analysis.seg_handles);
  s._seg_blocks_full = std::move(analysis.seg_blocks);
  s._handle_to_seg_indices = std::move(analysis.handle_to_seg_indices);
  s._handle_to_bbox_center = std::move(analysis.handle_to_bbox_center);
  s._cable_index = std::move(analysis.cable_index);
  s._clusters = analysis.clusters ? std::move(analysis.clusters) : std::make_shared<const takeoff::SymbolClusters>();
  s._exploded_cid_per_seg = std::move(analysis.exploded_cid_per_seg);
  s._exploded_components = analysis.exploded ? std::shared_ptr<const takeoff::ComponentMap>(
                                                   analysis.exploded, &analysis.exploded->components)
                                             : std::make_shared<const takeoff::ComponentMap>();
  s._exploded_signatures = std::move(analysis.exploded_signatures);
}

void SceneInstall::bind_symbol_matcher(SceneAnalysis& analysis) {
  SceneState& s = w_.scene();
  // 13b. The symbol matcher of this scene and the centres that box picks test, made with the
  // analyses; the matcher reads the maps where they are now. Without one (it failed, or the
  // analyses did) the symbol tools build it when first needed.
  s._template_matcher = std::move(analysis.matcher);
  if (s._template_matcher) {
    try {
      s._template_matcher->rebind(w_._symbol_scene_view());
    } catch (const std::invalid_argument& e) {
      platform::log_ignored("scene install: rebind the symbol matcher, built again when first needed", e);
      s._template_matcher = nullptr;
    }
  }
  s._insert_symbol_centres = analysis.insert_symbol_centres.size() == s._insert_refs->size()
                                 ? std::move(analysis.insert_symbol_centres)
                                 : takeoff::symbol_centres(*s._insert_refs, s._handle_to_bbox_center);
}

void SceneInstall::reset_region_memo() {
  SceneState& s = w_.scene();
  // 14. Active-region memo.
  s._region_filter_key.reset();
  s._region_insert_handle_set = nullptr;
}

void SceneInstall::hand_references_to_view(SceneAnalysis& analysis) {
  SceneState& s = w_.scene();
  // 15. Block references for the view's picking.
  BootstrapGLView* gl = w_._gl();
  if (analysis.insert_pick_data.xy.size() == s._insert_refs->size() * 2)
    gl->set_insert_refs_norm(s._insert_refs, std::move(analysis.insert_pick_data));
  else
    gl->set_insert_refs_norm(s._insert_refs);
}

void SceneInstall::clear_previous_takeoff() {
  // 17. Takeoff state of the previous drawing; regions wait for the open flow, the combo shows
  // them as they stand (and enables the region tools for this buffer).
  w_.widgets()._canvas_host->overlay->clear();
  w_.scene()._selection_groups.clear();
  w_._after_scene_installed();
}

void SceneInstall::turn_symbol_pick_off() {
  FrameWidgets& ui = w_.widgets();
  // 18. Symbol pick off without running its handler.
  {
    QSignalBlocker block(ui.magic_btn);
    ui.magic_btn->setChecked(false);
  }
  w_._gl()->set_magic_pick_enabled(false);
}

void SceneInstall::show_every_layer() {
  SceneState& s = w_.scene();
  FrameWidgets& ui = w_.widgets();
  // 19. Every layer visible.
  s._layer_visible.clear();
  if (s._layer_per_segment) {
    for (const auto& [name, id] : s._layer_id_map) s._layer_visible[name] = true;
    ui._btn_layers->setEnabled(true);
  } else {
    ui._btn_layers->setEnabled(false);
  }
}

void SceneInstall::enable_scene_buttons(bool has_segments) {
  FrameWidgets& ui = w_.widgets();
  // 22. Buttons.
  ui.magic_btn->setEnabled(has_segments);
  ui.box_pick_btn->setEnabled(has_segments);
  ui.cable_btn->setEnabled(true);
  ui.cable_line_btn->setEnabled(true);
  ui._btn_metraj_report->setEnabled(has_segments);
  ui._btn_metraj_analytics->setEnabled(has_segments);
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
  } catch (const std::exception& e) {
    // The items added so far stay.
    platform::log_ignored("scene install: layout combo refill cut short", e);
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
