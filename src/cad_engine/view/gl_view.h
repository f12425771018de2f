#pragma once
// BootstrapGLView: the drawing canvas. An OpenGL 3.3 core widget holding the vertex buffers of
// the line segments and of the fill triangles, each uploaded whole and replaced only by the next
// upload; zoom and pan change nothing but the projection. Left clicks pick segments (cable mode)
// or block references and segments (magic mode); the middle button pans, the wheel zooms about
// the cursor.
//
// Uploads made before the widget has its GL context are kept and sent once it exists, so a scene
// can be installed before the window is shown. A failed upload leaves picture and camera as they
// were.
//
// Drawings of millions of segments keep the window responsive: the scene's line buffer is packed
// straight into graphics memory a piece per turn of the event loop, and a frame of more segments
// than one paint should take is drawn over several paints into the widget's framebuffer, which
// keeps what was drawn (the finished picture is the same as one drawn at once). A repaint that
// changes nothing (the overlay, an expose) draws nothing and shows the kept picture.
#include <algorithm>
#include <array>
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
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/fill_buffer.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/view/camera.h"
#include "cad_engine/view/line_gpu.h"
#include "cad_engine/view/picking.h"
#include "cad_engine/view/sample_cull.h"
#include "cad_engine/view/surface_format.h"

class QOpenGLShaderProgram;

namespace velkora {

// Line buffers of more segments than this are sent to the card in pieces, and frames of more
// segments than this are drawn in parts between turns of the event loop (each part about
// kFramePartTargetMs long; the picture so far is shown every kFrameShowMs).
inline constexpr std::size_t kSlicedUploadSegments = 1u << 20;
inline constexpr std::size_t kProgressiveFrameSegments = 1u << 20;
inline constexpr int kFramePartTargetMs = 50;
inline constexpr int kFrameShowMs = 400;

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
  // Everything is on the card when the call returns.
  void set_line_buffer(std::span<const double> buf, std::span<const std::uint8_t> linetype_per_seg = {},
                       AlphaPerSegment alpha_per_seg = {}, LineUploadOptions options = {});
  // The same for shared arrays (null lists: none), which the view keeps until they are on the
  // card. A buffer of more than kSlicedUploadSegments segments is sent a piece per turn of the
  // event loop once the GL context exists (lines_uploaded() tells when it is complete; the
  // picture shows the lines from then on). The same arrays handed over again are not sent again.
  void set_line_arrays(const F64Array& buf, const U8Array& linetype_per_seg, const U8Array& alpha_per_seg,
                       LineUploadOptions options = {});
  // Uploads fill triangles (x1 y1 x2 y2 x3 y3 r g b each); empty clears the fills. Bounds and
  // camera stay. Throws BufferError before anything changes.
  void set_fill_buffer(std::span<const double> fill_buf, bool defer_update = false);

  // Sends what is left of a line upload at once.
  void finish_pending_upload();
  bool upload_pending() const { return _lines_pending; }
  // The picture of the current geometry and camera is drawn whole (false while an upload or a
  // frame drawn over several paints is still under way).
  bool frame_complete() const;
  // A whole frame, drawn at once: a pending upload and a frame under way are finished first.
  QImage grabFramebuffer();
  // Whether frames leave out the segments that cannot change the picture (see sample_cull.h):
  // by default only on a software rasterizer, where they cost most of a large frame, and only
  // for line buffers handed over as shared arrays. The picture is the same either way.
  void set_frame_culling(std::optional<bool> on) { _culling_override = on; geometry_changed(); }
  // Segments the frames drawn since the last geometry change sent to the rasterizer.
  std::size_t frame_segments_drawn() const { return _frame_segments_drawn; }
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
  // Makes `b` the box that pan and zoom refer to, with the camera reset to the whole box; the
  // lines on the card stay. For a camera kept against the whole drawing while a filtered part
  // of it is shown.
  void set_camera_bounds(const view::Bounds& b);

  // Segments per graphics-memory chunk of the plain and 8-float layouts from the next upload on,
  // and the chunks the current upload made: small chunks let a test cross their boundaries.
  void _set_line_chunk_segments(std::size_t plain, std::size_t line) { _lines.set_chunk_segments(plain, line); }
  void _set_cull_batch_segments(std::size_t n) { _lines.set_cull_batch_segments(n); }
  std::size_t _line_chunk_count() const { return _lines.chunk_count(); }

  // Picking.
  void set_magic_pick_enabled(bool on) { _magic_pick_enabled = on; }
  void set_cable_pick_enabled(bool on) { _cable_pick_enabled = on; }
  bool magic_pick_enabled() const { return _magic_pick_enabled; }
  bool cable_pick_enabled() const { return _cable_pick_enabled; }
  // Top-level block references with insertion points in normalized coordinates; null or empty
  // clears them.
  void set_insert_refs_norm(InsertRefList refs);
  // The same with their pick data made already (view::insert_pick_data of `refs`), so that a
  // large list costs the window's thread nothing.
  void set_insert_refs_norm(InsertRefList refs, view::InsertPickData data);
  // What can be picked: the visible subset that was uploaded, with each segment's block-reference
  // handle, global index and block name. Null or empty clears the context. Missing or mismatched
  // global indices become 0..n-1; missing or mismatched block names count as empty.
  void set_pick_context(F64Array flat7, StringColumnPtr handles = {}, view::IndexArray global_idx = {},
                        StringColumnPtr blocks = {});

  // Drawing state. The vertex count is two per segment uploaded (or being uploaded).
  bool has_user_geometry() const { return _has_user_geometry; }
  std::size_t vertex_count() const { return _vertex_count; }
  std::size_t fill_vertex_count() const { return _fill_vertex_count; }
  bool line_uses_linetype() const { return _line_uses_linetype; }

 signals:
  // One PickToken per left click in magic mode ("h|…", "i|…", "s|…" or "").
  void symbol_picked(const QString& token);
  // The global segment index of a left click in cable mode, -1 when nothing was hit.
  void segment_picked(int global_index);
  // A line upload sent in pieces is complete.
  void lines_uploaded();
  // A frame drawn over several paints: segments drawn so far, of all; then frame_completed().
  void frame_progress(qint64 drawn, qint64 total);
  void frame_completed();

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

  // The shared arrays a line upload came from, to recognise the same upload again. Holds them,
  // so that the addresses stay theirs.
  struct LineIdentity {
    const void* owners[3] = {nullptr, nullptr, nullptr};
    const void* data[3] = {nullptr, nullptr, nullptr};
    std::size_t sizes[3] = {0, 0, 0};
    std::shared_ptr<const void> keep;
    std::optional<view::Bounds> bounds;  // once computed
    std::span<const double> buf;         // the line buffer, valid while `keep` lives
    bool same_arrays(const LineIdentity& o) const {
      return std::equal(owners, owners + 3, o.owners) && std::equal(data, data + 3, o.data) &&
             std::equal(sizes, sizes + 3, o.sizes);
    }
  };
  // What a line upload draws from: the buffer and lists, and what keeps them alive.
  struct LineSource {
    std::span<const double> buf;
    std::span<const std::uint8_t> linetypes;
    AlphaPerSegment alphas;
    std::shared_ptr<const void> keep;  // null: the caller's memory, used before the call returns
    std::optional<LineIdentity> identity;  // for shared arrays
  };
  // What decides the picture: a paint with the same key has nothing new to draw.
  struct FrameKey {
    std::uint64_t generation = 0;
    double pan_x = 0.0, pan_y = 0.0, zoom = 1.0;
    int w = 0, h = 0;
    double dpr = 1.0;
    bool operator==(const FrameKey&) const = default;
  };

  bool gl_ready() const { return _gl_ready; }
  void build_programs();
  void release_gl_objects();
  // Replaces the vertex buffer behind `vao` with one holding `data`; on a GL failure the old
  // buffer stays and BufferError is thrown.
  void upload_vertices(unsigned vao, unsigned& vbo, const std::vector<float>& data, bool line_layout);
  void upload_fill_gpu(const std::vector<float>& data);
  void send_highlights(std::vector<float> data);
  // Upload now when the context exists, else keep the data for initializeGL.
  void send_fill(std::vector<float> data);
  // The common part of both line uploads, after the source is known.
  void upload_lines(LineSource src, LineUploadOptions options, bool sliced);
  // Starts sending `src` with `plan` (all of it now unless `sliced`); throws before anything
  // changes when the driver refuses the buffers.
  void start_line_upload(view::LinePlan plan, LineSource src, bool sliced);
  void send_line_slice();
  void drop_lines();
  void clear_all_geometry_state();
  void clear_fill_state();
  void geometry_changed() { ++_generation; }
  FrameKey current_frame_key() const;
  // Draws the segments [_frame_drawn, to) of the frame into the bound framebuffer.
  void draw_frame_lines(std::size_t to);
  // The grid a new frame culls against, or none when it draws every segment; reads the bound
  // framebuffer's sample positions the first time.
  std::optional<view::SampleGrid> frame_grid();
  // The part timer: the next part of a frame drawn in parts, into the widget's framebuffer.
  void draw_frame_part();
  void drop_frame_fence();
  // The highlight strokes over the picture drawn so far.
  void draw_highlights();
  void set_line_uniforms(QOpenGLShaderProgram* prog, int mvp_loc, const std::array<float, 16>& mvp, bool pattern);
  // u_line_width for the current zoom.
  double line_width_now() const;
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
  unsigned _fill_vao = 0, _fill_vbo = 0, _highlight_vao = 0, _highlight_vbo = 0;
  int _mvp_loc = -1, _mvp_loc_plain_line = -1, _mvp_loc_line = -1, _ppw_loc = -1;
  std::size_t _vertex_count = 0;
  std::size_t _fill_vertex_count = 0;
  std::size_t _highlight_vertex_count = 0;
  bool _line_uses_linetype = false;
  bool _has_user_geometry = false;
  bool _gl_ready = false;
  view::LineGpu _lines;
  std::optional<LineIdentity> _line_identity;  // of the lines uploaded or being uploaded
  // A line upload waiting for the GL context (before the view is first shown).
  std::optional<std::pair<view::LinePlan, LineSource>> _lines_before_init;
  bool _lines_pending = false;  // pieces still to send
  bool _uploaded_before_init = false;
  QTimer _slice_timer;
  std::optional<std::vector<float>> _pending_fill;
  std::optional<std::vector<float>> _pending_highlights;
  // The frame being drawn or shown.
  std::uint64_t _generation = 0;
  std::optional<FrameKey> _frame_key;
  std::size_t _frame_drawn = 0;      // segments of the frame drawn so far
  std::size_t _frame_budget = 0;     // segments per part of a frame drawn in parts
  QElapsedTimer _frame_shown_clock;  // since the picture of such a frame was last shown
  QElapsedTimer _frame_part_clock;   // since the last part was handed to the rasterizer
  qint64 _frame_part_submit_ms = 0;  // how long handing it over took
  GLsync _frame_fence = nullptr;     // signalled once the rasterizer has drawn the last part
  QTimer _frame_part_timer;
  bool _draw_whole_frame = false;
  std::size_t _frame_segments_drawn = 0;
  // Leaving out segments that cover no sample: the renderer's default, a caller's choice, and the
  // grid of the frame under way (null when the frame draws every segment).
  bool _software_renderer = false;
  std::optional<bool> _culling_override;
  std::optional<view::SampleGrid> _frame_grid;
  std::vector<std::array<double, 2>> _sample_positions;  // of the framebuffer, once known
  double _cull_margin = 1.0 / 32.0;
  int _viewport_w = 1, _viewport_h = 1;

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
