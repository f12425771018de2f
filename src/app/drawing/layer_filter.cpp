#include "app/drawing/layer_filter.h"

#include <span>

#include <QLabel>
#include <QStatusBar>

#include "app/drawing/load_flow.h"
#include "app/drawing/view_filter.h"
#include "app/main_window.h"
#include "app/shell/text_util.h"
#include "cad_engine/view/gl_view.h"
#include "platform/log_ignored.h"

namespace velkora::app {

std::pair<std::size_t, std::size_t> LayerFilter::_apply_layer_filter(bool preserve_camera) {
  SceneState& s = w_.scene();
  BootstrapGLView* gl = w_._gl();
  FrameWidgets& ui = w_.widgets();
  FilterRun run = run_filter(s);
  if (!run.out) {
    gl->set_pick_context(nullptr);
    try {
      gl->set_fill_buffer({});
    } catch (const std::exception& e) {
      // The view keeps what it had; nothing to show anyway.
      platform::log_ignored("layer filter: empty the view", e);
    }
    ui._entity_label->setText(QStringLiteral("0 öğe"));
    return {0, 0};
  }
  const FilterOutput& out = *run.out;
  // Lines and fills go up without a repaint each; one update() draws both. The view keeps the
  // shared arrays, so the memo's output handed over again is not sent to the card again.
  w_.load_flow().note_stage("upload", true);
  gl->set_line_arrays(out.lines, out.linetypes, out.alphas,
                      {preserve_camera, /*defer_update=*/true, /*skip_validate=*/true});
  gl->set_pick_context(out.lines, out.handles, out.global_indices, out.blocks);
  try {
    gl->set_fill_buffer(*out.fill, true);
  } catch (const std::exception& e) {
    // A fill the view refuses is not drawn; the lines and picking stand.
    platform::log_ignored("layer filter: fill upload refused, fills not drawn", e);
  }
  w_.load_flow().note_stage("upload", false);
  gl->update();

  ui._entity_label->setText(qint(static_cast<long long>(run.visible)) + QStringLiteral(" / ") +
                            qint(static_cast<long long>(run.total)) + QStringLiteral(" segment"));
  if (_active_region_rect(s)) ui._type_label->setText(QStringLiteral("Kaynak: aktif bölge filtresi"));
  return {run.visible, run.total};
}

QString LayerFilter::status_line() const {
  const SceneState& s = w_.scene();
  if (!s._norm_buf_full || s._last_display_name.empty()) return QString();
  const std::size_t ntot = s.segment_count();
  const std::size_t nvis = s._last_filter_out ? s._last_filter_out->kept : visible_count_without_memo(s);
  return qs(s._last_display_name) + QStringLiteral(" (") + qs(s._last_source) +
         QStringLiteral("): ") + qint(static_cast<long long>(nvis)) +
         QStringLiteral(" seg görünür (toplam ") + qint(static_cast<long long>(ntot)) +
         QStringLiteral("), merkez WCS (") + qfixed(s._last_origin.first, 3) + QStringLiteral(", ") +
         qfixed(s._last_origin.second, 3) + QStringLiteral(")") +
         qs(_qa_status_suffix(s._last_stats));
}

void LayerFilter::_refresh_status_after_filter() {
  QString line = status_line();
  if (!line.isEmpty()) w_.show_status(line);
}

}  // namespace velkora::app
