// Painting of BootstrapGLView: fills under lines, each layout's runs with its own program, and
// frames of large drawings drawn over several paints into the framebuffer that keeps them.
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <QVector2D>

#include "cad_engine/view/gl_view.h"

namespace velkora {
namespace {

// Bounds of the number of segments one part of a frame drawn over several paints draws.
constexpr std::size_t kMinFramePart = 1u << 16;
constexpr std::size_t kMaxFramePart = 1u << 24;
constexpr std::size_t kFirstFramePart = 1u << 18;
// Frames of fewer segments draw them all unless culling is asked for.
constexpr std::size_t kCullMinSegments = 1u << 16;

}  // namespace

void BootstrapGLView::update() {
  QOpenGLWidget::update();
  if (_buddy_overlay) _buddy_overlay->update();
}

void BootstrapGLView::set_buddy_overlay(QWidget* overlay) { _buddy_overlay = overlay; }

BootstrapGLView::FrameKey BootstrapGLView::current_frame_key() const {
  const view::CameraState c = _camera.state();
  return {_generation, c.pan_x, c.pan_y, c.zoom, width(), height(), devicePixelRatioF()};
}

bool BootstrapGLView::frame_complete() const {
  if (_lines_pending) return false;
  if (!_frame_key || !(*_frame_key == current_frame_key())) return false;
  return _frame_drawn >= _lines.plan().segments;
}

QImage BootstrapGLView::grabFramebuffer() {
  finish_pending_upload();
  _draw_whole_frame = true;
  QImage img = QOpenGLWidget::grabFramebuffer();
  _draw_whole_frame = false;
  return img;
}

void BootstrapGLView::set_line_uniforms(QOpenGLShaderProgram* prog, int mvp_loc,
                                        const std::array<float, 16>& mvp, bool pattern) {
  const int w = width(), h = height();
  prog->bind();
  glUniformMatrix4fv(mvp_loc, 1, GL_FALSE, mvp.data());
  const double dpr = devicePixelRatioF();
  const double line_width = line_width_now();
  prog->setUniformValue("u_viewport", QVector2D(static_cast<float>(w * dpr), static_cast<float>(h * dpr)));
  prog->setUniformValue("u_line_width", static_cast<float>(line_width));
  if (pattern && _ppw_loc >= 0) {
    const view::OrthoRect r = _camera.rect(w, h);
    const double units_per_pixel = (r.right - r.left) / std::max(w, 1);
    glUniform1f(_ppw_loc, static_cast<float>(1.0 / std::max(units_per_pixel, 1e-12)));
  }
}

std::optional<view::SampleGrid> BootstrapGLView::frame_grid() {
  const bool on = _culling_override.value_or(_software_renderer);
  if (!on || !_line_identity || _line_identity->buf.size() / kSegmentStride != _lines.plan().segments)
    return std::nullopt;
  if (_lines.plan().segments < kCullMinSegments && !_culling_override) return std::nullopt;
  if (_sample_positions.empty()) {
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    for (GLint i = 0; i < samples; ++i) {
      GLfloat pos[2] = {0.5f, 0.5f};
      glGetMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(i), pos);
      _sample_positions.push_back({pos[0], pos[1]});
    }
    if (_sample_positions.empty()) _sample_positions.push_back({0.5, 0.5});
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  view::SampleGrid grid;
  grid.mvp = _camera.mvp(width(), height());
  const double dpr = devicePixelRatioF();
  // The values the shaders get, rounded as they get them.
  grid.viewport_w = static_cast<float>(width() * dpr);
  grid.viewport_h = static_cast<float>(height() * dpr);
  grid.pixels_w = _viewport_w;
  grid.pixels_h = _viewport_h;
  grid.line_width = static_cast<float>(line_width_now());
  grid.samples = _sample_positions;
  grid.margin = _cull_margin;
  return grid;
}

double BootstrapGLView::line_width_now() const {
  double line_width = view::line_width_for_zoom(_camera.state().zoom, devicePixelRatioF());
  // Without multisampling a quad narrower than a pixel leaves gaps along slanted lines; one
  // pixel is the narrowest line that stays connected.
  if (format().samples() <= 0) line_width = std::max(line_width, 1.0);
  return line_width;
}

void BootstrapGLView::draw_frame_lines(std::size_t to) {
  std::array<float, 16> mvp = _camera.mvp(width(), height());
  _frame_segments_drawn += _lines.draw(
      _frame_drawn, to,
      [&] {
        // Plain segments are opaque: each fragment takes its own colour, blended or not.
        glDisable(GL_BLEND);
        set_line_uniforms(_prog_plain_line, _mvp_loc_plain_line, mvp, false);
      },
      [&] {
        glEnable(GL_BLEND);
        set_line_uniforms(_prog_line, _mvp_loc_line, mvp, true);
      },
      _frame_grid ? &*_frame_grid : nullptr, _frame_grid ? _line_identity->buf : std::span<const double>());
  glEnable(GL_BLEND);
  _frame_drawn = to;
}

void BootstrapGLView::paintGL() {
  const FrameKey key = current_frame_key();
  const bool restart = !_frame_key || !(*_frame_key == key);
  const std::size_t total = (_has_user_geometry && !_lines_pending) ? _lines.plan().segments : 0;
  const bool in_parts = !_draw_whole_frame && total > kProgressiveFrameSegments;
  // The framebuffer holds this very picture, or the part timer is still adding to it.
  if (!restart && (_frame_drawn >= total || in_parts)) return;

  if (restart) {
    _frame_part_timer.stop();
    drop_frame_fence();
    _frame_key = key;
    _frame_drawn = 0;
    _frame_segments_drawn = 0;
    _frame_grid.reset();
    glClear(GL_COLOR_BUFFER_BIT);
    if (_vertex_count == 0 && _fill_vertex_count == 0 && _highlight_vertex_count == 0) return;
    // Fills lie under the lines; they are drawn once the lines can follow them.
    if (_fill_vertex_count > 0 && _has_user_geometry && !_lines_pending) {
      // Opaque colours: blending would give each fragment its own colour, so it is not asked for.
      glDisable(GL_BLEND);
      const std::array<float, 16> mvp = _camera.mvp(width(), height());
      _prog->bind();
      glUniformMatrix4fv(_mvp_loc, 1, GL_FALSE, mvp.data());
      glBindVertexArray(_fill_vao);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_fill_vertex_count));
      glBindVertexArray(0);
      glEnable(GL_BLEND);
    }
  }
  if (total == 0) {
    if (restart) draw_highlights();
    return;
  }
  if (restart) _frame_grid = frame_grid();
  if (in_parts) {
    // The parts are drawn between turns of the event loop, and the picture is shown as it grows.
    _frame_budget = kFirstFramePart;
    _frame_shown_clock.start();
    _frame_part_timer.start();
    return;
  }
  draw_frame_lines(total);
  draw_highlights();
  QMetaObject::invokeMethod(this, [this] { emit frame_completed(); }, Qt::QueuedConnection);
}

void BootstrapGLView::draw_highlights() {
  // Over the drawing, also while every layer is hidden (the camera keeps its bounds).
  if (_highlight_vertex_count == 0 || !_camera.bounds()) return;
  const int w = width(), h = height();
  const std::array<float, 16> mvp = _camera.mvp(w, h);
  const double dpr = devicePixelRatioF();
  glEnable(GL_BLEND);
  _prog_line->bind();
  glUniformMatrix4fv(_mvp_loc_line, 1, GL_FALSE, mvp.data());
  _prog_line->setUniformValue("u_viewport", QVector2D(static_cast<float>(w * dpr), static_cast<float>(h * dpr)));
  _prog_line->setUniformValue("u_line_width", static_cast<float>(kHighlightStrokeWidthPx * dpr));
  _prog_line->setUniformValue("u_cap", 1.0f);
  glBindVertexArray(_highlight_vao);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(_highlight_vertex_count));
  glBindVertexArray(0);
  _prog_line->setUniformValue("u_cap", 0.0f);
}

void BootstrapGLView::drop_frame_fence() {
  if (_frame_fence && gl_ready()) glDeleteSync(_frame_fence);
  _frame_fence = nullptr;
}

void BootstrapGLView::draw_frame_part() {
  const std::size_t total = (_has_user_geometry && !_lines_pending) ? _lines.plan().segments : 0;
  if (!gl_ready() || !_frame_key || !(*_frame_key == current_frame_key()) || _frame_drawn >= total) {
    // The picture changed under the frame: the next paint starts it afresh.
    QOpenGLWidget::update();
    return;
  }
  makeCurrent();  // binds the widget's framebuffer, which keeps what the parts draw
  // The next part waits until the rasterizer has drawn the last one: a showing of the picture
  // then waits for one part at most. The longer of the part's two times, handing it over here
  // (culling included) and drawing it there, sizes the next.
  if (_frame_fence) {
    if (glClientWaitSync(_frame_fence, 0, 0) == GL_TIMEOUT_EXPIRED) {
      doneCurrent();
      _frame_part_timer.start(2);
      return;
    }
    const double took = std::max<qint64>({_frame_part_clock.elapsed(), _frame_part_submit_ms, 1});
    const double scaled = static_cast<double>(_frame_budget) * kFramePartTargetMs / took;
    _frame_budget = std::clamp(static_cast<std::size_t>(scaled), kMinFramePart, kMaxFramePart);
    drop_frame_fence();
  }
  const std::size_t to = std::min(total, _frame_drawn + _frame_budget);
  QElapsedTimer submit;
  submit.start();
  draw_frame_lines(to);
  if (to >= total) draw_highlights();
  _frame_part_submit_ms = submit.elapsed();
  _frame_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  _frame_part_clock.start();
  doneCurrent();
  if (to >= total) {
    QOpenGLWidget::update();
    emit frame_progress(static_cast<qint64>(total), static_cast<qint64>(total));
    emit frame_completed();
    return;
  }
  if (_frame_shown_clock.elapsed() >= kFrameShowMs) {
    QOpenGLWidget::update();
    _frame_shown_clock.start();
  }
  emit frame_progress(static_cast<qint64>(to), static_cast<qint64>(total));
  _frame_part_timer.start(0);
}

}  // namespace velkora
