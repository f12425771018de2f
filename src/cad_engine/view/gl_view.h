#pragma once
// BootstrapGLView: the drawing canvas. An OpenGL 3.3 core widget holding two vertex buffers (line
// segments and fill triangles), each uploaded whole and replaced only by the next upload; zoom and
// pan change nothing but the projection. Left clicks pick segments (cable mode) or block
// references and segments (magic mode); the middle button pans, the wheel zooms about the cursor.
//
// Uploads made before the widget has its GL context are kept and sent once it exists, so a scene
// can be installed before the window is shown. A failed upload leaves picture and camera as they
// were.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <QColor>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>

#include "cad_engine/drawing/fill_buffer.h"
#include "cad_engine/drawing/line_buffer.h"
#include "cad_engine/drawing/load_result.h"
#include "cad_engine/view/camera.h"
#include "cad_engine/view/picking.h"
#include "cad_engine/view/surface_format.h"

class QOpenGLShaderProgram;

namespace velkora {

// Options of BootstrapGLView::set_line_buffer.
struct LineUploadOptions {
  bool preserve_camera = false;  // keep bounds and camera (layer and region changes)
  bool defer_update = false;     // no repaint; the caller repaints once after several uploads
  bool skip_validate = false;    // subset of an already validated buffer: no full scans
};

// One set of highlight strokes: rows of x1 y1 x2 y2 (normalized coordinates) in one colour.
struct HighlightStrokeSet {
  std::shared_ptr<const std::vector<double>> rows;
  QColor colour;
};

// Width of highlight strokes in logical pixels, at every zoom.
inline constexpr double kHighlightStrokeWidthPx = 3.5;

class BootstrapGLView : public QOpenGLWidget, protected QOpenGLFunctions_3_3_Core {
  Q_OBJECT

 public:
  explicit BootstrapGLView(QWidget* parent = nullptr);
  ~BootstrapGLView() override;

  // Uploads a line buffer (x1 y1 x2 y2 r g b per segment, normalized coordinates) with optional
  // linetype ids and alphas per segment. Without preserve_camera the bounds become the buffer's
  // and the camera is reset. An empty buffer removes the lines (and, without preserve_camera,
  // the fills). Throws BufferError (size, NaN, extent) or a GL failure before anything changes.
  void set_line_buffer(std::span<const double> buf, std::span<const std::uint8_t> linetype_per_seg = {},
                       AlphaPerSegment alpha_per_seg = {}, LineUploadOptions options = {});
  // Uploads fill triangles (x1 y1 x2 y2 x3 y3 r g b each); empty clears the fills. Bounds and
  // camera stay. Throws BufferError before anything changes.
  void set_fill_buffer(std::span<const double> fill_buf, bool defer_update = false);

  // Highlight strokes drawn over the drawing, kHighlightStrokeWidthPx wide with square ends, in
  // their colours (alpha included), later sets over earlier ones: the takeoff's cable and
  // loose-line groups. They follow the camera but not the layer and region filter, and stay
  // until the next call; an empty list removes them. Rows with a non-finite value are skipped.
  void set_highlight_strokes(const std::vector<HighlightStrokeSet>& sets);
  std::size_t highlight_vertex_count() const { return _highlight_vertex_count; }

  // The view's one repaint entry point: repaints the view and then the buddy overlay, so marks
  // drawn over the canvas follow every zoom and pan. QWidget::update is not virtual: call this on
  // a BootstrapGLView, not through a QWidget pointer.
  using QOpenGLWidget::update;
  void update();
  // The widget that repaints with the view (or null).
  void set_buddy_overlay(QWidget* overlay);

  // Camera.
  QPointF widget_to_norm(const QPoint& pos) const;
  QPointF norm_to_widget(double x, double y) const;
  void reset_camera_view();
  view::CameraState camera_state() const;
  // Absent values keep the current ones (the pan only changes with both halves); non-finite
  // values are ignored; the zoom is kept within the camera's limits. Repaints.
  void set_camera_state(std::optional<double> pan_x, std::optional<double> pan_y,
                        std::optional<double> zoom);
  view::OrthoRect visible_rect() const;
  const std::optional<view::Bounds>& bounds() const { return _camera.bounds(); }

  // Picking.
  void set_magic_pick_enabled(bool on) { _magic_pick_enabled = on; }
  void set_cable_pick_enabled(bool on) { _cable_pick_enabled = on; }
  bool magic_pick_enabled() const { return _magic_pick_enabled; }
  bool cable_pick_enabled() const { return _cable_pick_enabled; }
  // Top-level block references with insertion points in normalized coordinates; null or empty
  // clears them.
  void set_insert_refs_norm(InsertRefList refs);
  // What can be picked: the visible subset that was uploaded, with each segment's block-reference
  // handle, global index and block name. Null or empty clears the context. Missing or mismatched
  // global indices become 0..n-1; missing or mismatched block names count as empty.
  void set_pick_context(F64Array flat7, StringColumnPtr handles = {}, view::IndexArray global_idx = {},
                        StringColumnPtr blocks = {});

  // Drawing state.
  bool has_user_geometry() const { return _has_user_geometry; }
  std::size_t vertex_count() const { return _vertex_count; }
  std::size_t fill_vertex_count() const { return _fill_vertex_count; }
  bool line_uses_linetype() const { return _line_uses_linetype; }

 signals:
  // One PickToken per left click in magic mode ("h|…", "i|…", "s|…" or "").
  void symbol_picked(const QString& token);
  // The global segment index of a left click in cable mode, -1 when nothing was hit.
  void segment_picked(int global_index);

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  class CurrentContext;  // makes the context current for one upload and always releases it

  bool gl_ready() const { return _gl_ready; }
  void build_programs();
  void release_gl_objects();
  // Replaces the vertex buffer behind `vao` with one holding `data`; on a GL failure the old
  // buffer stays and BufferError is thrown.
  void upload_vertices(unsigned vao, unsigned& vbo, const std::vector<float>& data, bool line_layout);
  void upload_lines_gpu(const std::vector<float>& data, bool line_layout);
  void upload_fill_gpu(const std::vector<float>& data);
  void send_highlights(std::vector<float> data);
  // Upload now when the context exists, else keep the data for initializeGL.
  void send_lines(std::vector<float> data, bool line_layout);
  void send_fill(std::vector<float> data);
  void clear_all_geometry_state();
  void clear_fill_state();
  double units_per_pixel_x() const;
  double units_per_pixel_y() const;
  // Ranks and the compact pick index of the current context, made at the first click after a
  // context change.
  void ensure_pick_cache();
  view::Point2 event_point(const QPoint& pos) const;
  void emit_magic_pick(const QPoint& pos);

  // Drawing.
  QOpenGLShaderProgram* _prog = nullptr;             // fills
  QOpenGLShaderProgram* _prog_plain_line = nullptr;  // lines in the 5-float layout
  QOpenGLShaderProgram* _prog_line = nullptr;        // lines in the 8-float layout
  unsigned _vao = 0, _vbo = 0, _fill_vao = 0, _fill_vbo = 0, _highlight_vao = 0, _highlight_vbo = 0;
  int _mvp_loc = -1, _mvp_loc_plain_line = -1, _mvp_loc_line = -1, _ppw_loc = -1;
  std::size_t _vertex_count = 0;
  std::size_t _fill_vertex_count = 0;
  std::size_t _highlight_vertex_count = 0;
  bool _line_uses_linetype = false;
  bool _has_user_geometry = false;
  bool _gl_ready = false;
  bool _uploaded_before_init = false;
  // Vertex data waiting for the GL context (an empty vector clears the buffer).
  std::optional<std::vector<float>> _pending_lines;
  bool _pending_lines_layout = false;
  std::optional<std::vector<float>> _pending_fill;
  std::optional<std::vector<float>> _pending_highlights;

  // Camera.
  view::Camera _camera;
  bool _panning = false;
  std::optional<QPoint> _last_pan_pos;

  // Picking.
  bool _magic_pick_enabled = false;
  bool _cable_pick_enabled = false;
  InsertRefList _inserts_norm;
  std::vector<double> _inserts_xy_arr;
  std::unordered_set<std::string> _insert_handle_set;
  QPointer<QWidget> _buddy_overlay;
  F64Array _pick_flat7;
  StringColumnPtr _pick_handles;
  StringColumnPtr _pick_blocks;
  view::IndexArray _pick_glob_idx;
  std::vector<std::uint8_t> _pick_rank_arr;
  view::SegmentPickIndex _pick_index;
  bool _pick_rank_valid = false;
};

}  // namespace velkora
