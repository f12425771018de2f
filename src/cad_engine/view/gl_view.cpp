/*
 * Moves line, fill and highlight geometry into OpenGL buffers and turns mouse input into zoom, pan
 * and pick signals. Data that arrives before the context exists is kept and sent by initializeGL;
 * after that it goes to the card at once, except large line arrays, which a zero-interval timer
 * sends in slices. An upload changes the vertex counts and the line identity only once the data is
 * handed over, then calls geometry_changed so that the kept picture is drawn again. Camera changes
 * touch no buffer and only ask for a repaint. Pick data is stored apart from the drawn buffers,
 * and its ranks and index are built at the first click that needs them.
 */
#include "cad_engine/view/gl_view.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <typeinfo>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>

#include "cad_engine/view/line_upload.h"
#include "cad_engine/view/shaders.h"
#include "platform/log_ignored.h"

namespace velkora {
namespace {

constexpr int kPlainStrideBytes = 20;  // x y r g b
constexpr int kLineStrideBytes = 32;   // x y r g b a phase pattern
// Segments packed per step of a sliced upload, and how long one turn of it may take.
constexpr std::size_t kSliceStepSegments = 1u << 18;
// Compared with the clock after a step is out, so a turn sends at least one step and may run over
// by the length of that step.
constexpr int kSliceBudgetMs = 25;

// __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it reports a
// failure, the raw type name is returned, so the caller gets some text either way.
std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                           std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// Needs a current context; `geometry` may be null for a program without that stage. The first
// stage that fails stops the rest. The log is copied before the program is deleted, because it
// goes with it, and then travels as the exception's text.
QOpenGLShaderProgram* link_program(QObject* owner, const char* vertex, const char* geometry,
                                   const char* fragment) {
  auto* p = new QOpenGLShaderProgram(owner);
  bool ok = p->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex);
  if (ok && geometry) ok = p->addShaderFromSourceCode(QOpenGLShader::Geometry, geometry);
  if (ok) ok = p->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
  if (ok) ok = p->link();
  if (!ok) {
    const std::string log = p->log().toStdString();
    delete p;
    throw std::runtime_error(log);
  }
  return p;
}

// Copies of a line upload's buffer and lists, for an upload that waits for the GL context.
struct OwnedLines {
  // The upload's spans point into these vectors, so they must not grow or be reassigned once the
  // spans are taken. At most one of the two alpha vectors is filled, depending on which kind the
  // caller passed.
  std::vector<double> buf;
  std::vector<std::uint8_t> linetypes;
  std::vector<std::uint8_t> alpha_u8;
  std::vector<float> alpha_frac;
};

}  // namespace

// Makes the view's context current for one operation and releases it on every way out.
class BootstrapGLView::CurrentContext {
 public:
  // Not to be nested: the inner object's destructor releases the context while the outer one still
  // needs it. Code that Qt calls with the context already current, such as initializeGL, must not
  // go through it either.
  explicit CurrentContext(BootstrapGLView* v) : v_(v) { v_->makeCurrent(); }
  ~CurrentContext() { v_->doneCurrent(); }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  BootstrapGLView* v_;
};

BootstrapGLView::BootstrapGLView(QWidget* parent) : QOpenGLWidget(parent) {
  // The canvas needs the 3.3 core profile whatever the process default is (tests and tools create
  // the application before they could set it).
  setFormat(view::make_view_surface_format());
  // The framebuffer keeps its picture between paints: a large frame is drawn over several of
  // them, and a repaint that changes nothing draws nothing.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  // Single shot with interval 0: it fires once when control is back in the event loop, so input is
  // handled between slices. send_line_slice starts it again for as long as pieces remain.
  _slice_timer.setSingleShot(true);
  _slice_timer.setInterval(0);
  connect(&_slice_timer, &QTimer::timeout, this, [this] { send_line_slice(); });
  _frame_part_timer.setSingleShot(true);
  _frame_part_timer.setInterval(0);
  connect(&_frame_part_timer, &QTimer::timeout, this, [this] { draw_frame_part(); });
}

// Has to happen here, while this class's members and the widget's context still exist; the base
// class destructor takes the context down later. If the context went first, _gl_ready is already
// false and the call does nothing.
BootstrapGLView::~BootstrapGLView() { release_gl_objects(); }

// ---- GL lifecycle -------------------------------------------------------------------------

void BootstrapGLView::initializeGL() {
  if (!initializeOpenGLFunctions()) {
    throw std::runtime_error("OpenGL 3.3 core profile is not available");
  }
  glClearColor(0.125f, 0.141f, 0.173f, 1.0f);
  // Without a depth test the order of drawing decides what covers what.
  glDisable(GL_DEPTH_TEST);
  // Drivers may refuse any of these; drawing works without them, so their errors are dropped.
  glEnable(GL_MULTISAMPLE);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  // Colours blend by their alpha; the framebuffer's own alpha stays opaque so that translucent
  // lines never make the widget see-through when the toolkit composes it.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  while (glGetError() != GL_NO_ERROR) {
  }

  build_programs();
  // A software rasterizer: sub-pixel quads cost it most of a large frame (see sample_cull.h).
  {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const QString name = QString::fromLatin1(renderer ? renderer : "").toLower();
    _software_renderer = name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe")) ||
                         name.contains(QLatin1String("software")) || name.contains(QLatin1String("swiftshader"));
    // 4 is the least the OpenGL standard allows, and it stays in place if the query writes
    // nothing.
    GLint bits = 4;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
    _cull_margin = view::cull_margin_for_subpixel_bits(bits);
    _sample_positions.clear();
  }
  glGenVertexArrays(1, &_fill_vao);
  _lines.init(this);
  glGenVertexArrays(1, &_highlight_vao);
  // Set only after the programs and vertex arrays exist, since release_gl_objects takes this flag
  // to mean that there is something to free.
  _gl_ready = true;
  geometry_changed();
  // A direct connection runs the release inside the signal, while the context can still delete its
  // objects; a queued one would arrive after it is gone.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
          &BootstrapGLView::release_gl_objects, Qt::DirectConnection);

  // Calls the upload itself and not send_fill: that one would release the context at its end, and
  // the rest of this function still needs it. The empty upload gives the fill array a valid buffer
  // and layout from the start.
  upload_fill_gpu({});
  // Highlights set before the window was shown; they do not depend on the scene's uploads.
  {
    auto highlights = std::move(_pending_highlights);
    _pending_highlights.reset();
    try {
      upload_vertices(_highlight_vao, _highlight_vbo, highlights ? *highlights : std::vector<float>{}, true);
    } catch (const BufferError& error) {
      platform::log_ignored("view: upload the highlights kept before start", error);
      // The count was set when the strokes were kept. No buffer stands behind it now, so it goes
      // back to 0.
      _highlight_vertex_count = 0;
    }
  }
  if (!_uploaded_before_init) {
    clear_all_geometry_state();
    return;
  }
  // A scene installed before the window was shown: send what was kept for this moment.
  _uploaded_before_init = false;
  auto lines = std::move(_lines_before_init);
  auto fill = std::move(_pending_fill);
  _lines_before_init.reset();
  _pending_fill.reset();
  try {
    if (lines) {
      // send_some returns true once the last piece is out, so the empty loop sends everything
      // before the function goes on, in steps of 16 * 262144 = 4194304 segments.
      _lines.begin(std::move(lines->first), lines->second.buf, lines->second.keep);
      while (!_lines.send_some(kSliceStepSegments * 16)) {
      }
    }
    if (fill) upload_fill_gpu(*fill);
  } catch (...) {
    // Counts and bounds were set when the scene was handed over; they must not outlive data that
    // did not reach the card.
    _lines.clear();
    clear_all_geometry_state();
    throw;
  }
}

void BootstrapGLView::build_programs() {
  _prog = link_program(this, view::shaders::kFillVertex, nullptr, view::shaders::kFillFragment);
  _mvp_loc = _prog->uniformLocation("u_mvp");
  if (_mvp_loc < 0) throw std::runtime_error("uniform u_mvp not found");

  _prog_plain_line = link_program(this, view::shaders::kPlainLineVertex, view::shaders::kPlainLineGeometry,
                                  view::shaders::kPlainLineFragment);
  _mvp_loc_plain_line = _prog_plain_line->uniformLocation("u_mvp");
  if (_mvp_loc_plain_line < 0) throw std::runtime_error("u_mvp not found in line shader");
  // setUniformValue acts on the bound program, so the bind has to come first. The value stays with
  // the program, and one call per link is enough.
  _prog_plain_line->bind();
  _prog_plain_line->setUniformValue("u_palette", 0);  // the palette's texture unit
  _prog_plain_line->release();

  _prog_line = link_program(this, view::shaders::kLineVertex, view::shaders::kLineGeometry,
                            view::shaders::kLineFragment);
  _mvp_loc_line = _prog_line->uniformLocation("u_mvp");
  if (_mvp_loc_line < 0) throw std::runtime_error("u_mvp not found in line shader");
  // Not checked like u_mvp: OpenGL ignores a uniform set at location -1, so a shader without this
  // one still runs.
  _ppw_loc = _prog_line->uniformLocation("u_pixel_per_world");
}

// Reached from the destructor and from the context's own signal; whichever comes second finds
// _gl_ready false and returns. The context is made current first because the deletions below need
// it, and the timers are stopped so that no slice or frame part runs against freed objects.
void BootstrapGLView::release_gl_objects() {
  if (!_gl_ready) return;
  CurrentContext current(this);
  _slice_timer.stop();
  _frame_part_timer.stop();
  drop_frame_fence();
  _frame_key.reset();
  if (_lines_pending) {
    // The rest of the upload cannot go anywhere now: the lines are gone with the context.
    _lines_pending = false;
    // Otherwise the same arrays, handed over again, would be taken for present on the card and not
    // be sent.
    _line_identity.reset();
    _vertex_count = 0;
    _has_user_geometry = false;
  }
  _lines.release();
  if (_fill_vbo) glDeleteBuffers(1, &_fill_vbo);
  if (_highlight_vbo) glDeleteBuffers(1, &_highlight_vbo);
  if (_fill_vao) glDeleteVertexArrays(1, &_fill_vao);
  if (_highlight_vao) glDeleteVertexArrays(1, &_highlight_vao);
  _fill_vbo = _fill_vao = _highlight_vao = _highlight_vbo = 0;
  // The programs are children of the view and would be deleted with it, but by then the context is
  // gone. Deleting them here takes them out of the child list, so they are not deleted twice.
  delete _prog;
  delete _prog_plain_line;
  delete _prog_line;
  _prog = _prog_plain_line = _prog_line = nullptr;
  _gl_ready = false;
}

void BootstrapGLView::resizeGL(int w, int h) {
  const double dpr = devicePixelRatioF();
  // Logical to device pixels, rounded to the nearest: 333 at a ratio of 1.5 is 499.5 and gives
  // 500. The floor of 1 keeps a collapsed widget from giving an empty viewport.
  _viewport_w = std::max(1, static_cast<int>(w * dpr + 0.5));
  _viewport_h = std::max(1, static_cast<int>(h * dpr + 0.5));
  glViewport(0, 0, _viewport_w, _viewport_h);
  // A resized framebuffer holds nothing of the last picture, and may sample elsewhere.
  _frame_key.reset();
  _sample_positions.clear();
}

// ---- uploads ------------------------------------------------------------------------------

void BootstrapGLView::upload_vertices(unsigned vao, unsigned& vbo, const std::vector<float>& data,
                                      bool line_layout) {
  // Empties the error flags first, so that the check after glBufferData sees only errors of this
  // upload.
  while (glGetError() != GL_NO_ERROR) {
  }
  // A fresh buffer object: if the driver cannot take the data, the old one is still intact and
  // the previous picture stays.
  GLuint fresh = 0;
  glGenBuffers(1, &fresh);
  glBindBuffer(GL_ARRAY_BUFFER, fresh);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
               data.empty() ? nullptr : data.data(), GL_STATIC_DRAW);
  // Checked before the vertex array is touched: on a throw `vao` and `vbo` still describe the old
  // data, and a caller that has not changed its count yet stays consistent.
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &fresh);
    throw BufferError("Çizim verisi grafik kartına yüklenemedi (OpenGL hatası " + std::to_string(err) + ").");
  }
  glBindVertexArray(vao);
  // Starts with all four locations off, because the plain layout feeds only 0 and 1, and an
  // enabled location without data of its own would read from a stale source.
  for (GLuint loc = 0; loc < 4; ++loc) glDisableVertexAttribArray(loc);
  auto attrib = [this](GLuint loc, GLint size, int stride, std::size_t offset) {
    glEnableVertexAttribArray(loc);
    // The pointer call records whichever buffer is bound to GL_ARRAY_BUFFER at that moment, so
    // `fresh` must stay bound until the last attribute is set. With a buffer bound, the pointer
    // argument is a byte offset.
    glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  };
  if (line_layout) {
    // Offsets count 4 bytes per float: the position takes 0 to 7, the four colour values 8 to 23,
    // then one float each at 24 and 28, which makes 32.
    attrib(0, 2, kLineStrideBytes, 0);
    attrib(1, 4, kLineStrideBytes, 8);
    attrib(2, 1, kLineStrideBytes, 24);
    attrib(3, 1, kLineStrideBytes, 28);
  } else {
    attrib(0, 2, kPlainStrideBytes, 0);
    attrib(1, 3, kPlainStrideBytes, 8);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Last, when the vertex array already refers to the new buffer.
  if (vbo) glDeleteBuffers(1, &vbo);
  vbo = fresh;
}

void BootstrapGLView::upload_fill_gpu(const std::vector<float>& data) {
  upload_vertices(_fill_vao, _fill_vbo, data, false);
}

void BootstrapGLView::send_fill(std::vector<float> data) {
  if (gl_ready()) {
    CurrentContext current(this);
    upload_fill_gpu(data);
    return;
  }
  // A later call replaces what an earlier one kept, so only the newest fill is sent. An empty
  // vector is kept too and stands for a cleared fill.
  _pending_fill = std::move(data);
  _uploaded_before_init = true;
}

void BootstrapGLView::send_highlights(std::vector<float> data) {
  if (gl_ready()) {
    CurrentContext current(this);
    upload_vertices(_highlight_vao, _highlight_vbo, data, true);
    return;
  }
  // _uploaded_before_init is left alone: initializeGL sends highlights whether or not a scene was
  // installed.
  _pending_highlights = std::move(data);
}

// Each row is x1 y1 x2 y2 and becomes two vertices of eight floats in the line layout: 3 rows are
// 12 doubles in and 48 floats out. Null sets are skipped, as are rows with a non-finite value and
// a tail shorter than four values, so the reserved size is an upper bound.
void BootstrapGLView::set_highlight_strokes(const std::vector<HighlightStrokeSet>& sets) {
  std::size_t rows = 0;
  for (const auto& s : sets) rows += s.rows ? s.rows->size() / 4 : 0;
  std::vector<float> packed;
  packed.reserve(rows * 2 * kLineVertexFloats);
  for (const auto& s : sets) {
    if (!s.rows) continue;
    const float r = static_cast<float>(s.colour.redF()), g = static_cast<float>(s.colour.greenF()),
                b = static_cast<float>(s.colour.blueF()), a = static_cast<float>(s.colour.alphaF());
    const std::vector<double>& v = *s.rows;
    for (std::size_t i = 0; i + 4 <= v.size(); i += 4) {
      if (!std::isfinite(v[i]) || !std::isfinite(v[i + 1]) || !std::isfinite(v[i + 2]) || !std::isfinite(v[i + 3]))
        continue;
      // Solid pattern (0) and phase 0: the dash code leaves highlights alone.
      for (std::size_t end = 0; end < 2; ++end) {
        packed.insert(packed.end(), {static_cast<float>(v[i + 2 * end]), static_cast<float>(v[i + 2 * end + 1]), r, g,
                                     b, a, 0.0f, 0.0f});
      }
    }
  }
  // Taken before the move empties `packed`, and stored only after the upload went through, so that
  // the count matches the buffer that is really in place.
  const std::size_t count = packed.size() / kLineVertexFloats;
  try {
    send_highlights(std::move(packed));
    _highlight_vertex_count = count;
    geometry_changed();  // the kept picture has them baked in: the frame is drawn again
  } catch (const BufferError& error) {
    // The card refused the data: the previous highlights stay on screen.
    platform::log_ignored("view: upload the highlights", error);
  }
  update();
}

// Changes only the view's own state and makes no GL call, so it works with or without a context.
// Buffers keep their contents, with line and fill counts at 0; highlights are not touched.
void BootstrapGLView::clear_all_geometry_state() {
  _has_user_geometry = false;
  _camera.set_bounds(std::nullopt);
  _panning = false;
  _last_pan_pos.reset();
  _vertex_count = 0;
  _line_uses_linetype = false;
  clear_fill_state();
}

void BootstrapGLView::clear_fill_state() { _fill_vertex_count = 0; }

// Stops a sliced upload in progress and forgets the arrays' identity, so that the same arrays are
// sent in full next time. The vertex count and the geometry flags are left to the callers.
void BootstrapGLView::drop_lines() {
  _slice_timer.stop();
  _lines_pending = false;
  _line_identity.reset();
  _lines_before_init.reset();
  if (gl_ready()) {
    CurrentContext current(this);
    _lines.clear();
  } else {
    // Marks that the view was set up before start. With the flag unset, initializeGL would clear
    // the bounds, camera and fill count that a caller asked to preserve.
    _uploaded_before_init = true;
  }
  geometry_changed();
}

void BootstrapGLView::set_line_buffer(std::span<const double> buf,
                                      std::span<const std::uint8_t> linetype_per_seg,
                                      AlphaPerSegment alpha_per_seg, LineUploadOptions options) {
  if (buf.empty()) {
    drop_lines();
    if (options.preserve_camera) {
      // Every layer hidden: the lines go, bounds, camera and fills stay for their return.
      _has_user_geometry = false;
      _vertex_count = 0;
      _line_uses_linetype = false;
    } else {
      // The empty fill goes first: if the card refuses it, the exception leaves the camera and the
      // counts as they were.
      send_fill({});
      clear_all_geometry_state();
    }
    if (!options.defer_update) update();
    return;
  }
  LineSource src;
  src.buf = buf;
  src.linetypes = linetype_per_seg;
  src.alphas = alpha_per_seg;
  // Sent whole, since plain spans are good only for the length of this call and a slice would read
  // them later.
  upload_lines(std::move(src), options, /*sliced=*/false);
}

void BootstrapGLView::set_line_arrays(const F64Array& buf, const U8Array& linetype_per_seg,
                                      const U8Array& alpha_per_seg, LineUploadOptions options) {
  if (!buf || buf->empty()) {
    set_line_buffer(std::span<const double>(), {}, {}, options);
    return;
  }
  LineSource src;
  src.buf = buf->span();
  if (linetype_per_seg) src.linetypes = linetype_per_seg->span();
  if (alpha_per_seg) src.alphas = alpha_per_seg->span();
  // Shares ownership of all three arrays, so that their memory stays valid while slices or
  // initializeGL still read from it.
  src.keep = std::make_shared<const std::tuple<F64Array, U8Array, U8Array>>(buf, linetype_per_seg, alpha_per_seg);
  // Arrays are recognised by address and size, not by content. That works only because `keep`
  // holds them: a freed array's address could be given to a new one, which would then pass for the
  // old.
  LineIdentity id;
  id.owners[0] = buf.get();
  id.owners[1] = linetype_per_seg.get();
  id.owners[2] = alpha_per_seg.get();
  id.data[0] = buf->data();
  id.data[1] = linetype_per_seg ? linetype_per_seg->data() : nullptr;
  id.data[2] = alpha_per_seg ? alpha_per_seg->data() : nullptr;
  id.sizes[0] = buf->size();
  id.sizes[1] = linetype_per_seg ? linetype_per_seg->size() : 0;
  id.sizes[2] = alpha_per_seg ? alpha_per_seg->size() : 0;
  id.keep = src.keep;
  id.buf = src.buf;
  if (_line_identity && _line_identity->same_arrays(id)) {
    // These arrays are on the card (or on their way there) already, and they never change.
    colored_line_segment_count(src.buf);
    // The same checks as for a full upload, so a call passes or fails alike whether or not the
    // arrays were sent before.
    validate_flat7_for_packing(src.buf, view::kViewMaxAbs, !options.skip_validate, options.skip_validate);
    if (!options.preserve_camera) {
      // Worked out here if the arrays came in with the camera preserved, when no bounds were
      // needed; kept for the next call.
      if (!_line_identity->bounds) _line_identity->bounds = view::flat7_bounds(src.buf);
      _camera.set_bounds(_line_identity->bounds);
      _panning = false;
      _last_pan_pos.reset();
    }
    if (!options.defer_update) update();
    return;
  }
  src.identity = std::move(id);
  // Slicing needs a context to send to and memory that outlives the call. `keep` provides the
  // second, and gl_ready() is asked for the first.
  upload_lines(std::move(src), options, gl_ready() && buf->size() / kSegmentStride > kSlicedUploadSegments);
}

void BootstrapGLView::upload_lines(LineSource src, LineUploadOptions options, bool sliced) {
  // Everything that can fail happens before the view changes.
  colored_line_segment_count(src.buf);
  // Throws on data that cannot be drawn, ahead of any change to buffers, camera or counts, so the
  // previous picture survives a refused call.
  validate_flat7_for_packing(src.buf, view::kViewMaxAbs, !options.skip_validate, options.skip_validate);
  std::optional<view::Bounds> new_bounds;
  if (!options.preserve_camera) new_bounds = view::flat7_bounds(src.buf);
  if (!gl_ready() && !src.keep) {
    // Kept for initializeGL: the caller's memory is gone by then.
    auto owned = std::make_shared<OwnedLines>();
    owned->buf.assign(src.buf.begin(), src.buf.end());
    owned->linetypes.assign(src.linetypes.begin(), src.linetypes.end());
    // The spans are turned to the copies before the plan is made and stored. Left on the caller's
    // memory, they would dangle by the time initializeGL reads them.
    src.buf = owned->buf;
    src.linetypes = owned->linetypes;
    if (const auto* a = std::get_if<std::span<const std::uint8_t>>(&src.alphas)) {
      owned->alpha_u8.assign(a->begin(), a->end());
      src.alphas = std::span<const std::uint8_t>(owned->alpha_u8);
    } else if (const auto* f = std::get_if<std::span<const float>>(&src.alphas)) {
      owned->alpha_frac.assign(f->begin(), f->end());
      src.alphas = std::span<const float>(owned->alpha_frac);
    }
    src.keep = std::move(owned);
  }
  view::LinePlan plan = view::plan_line_upload(src.buf, src.linetypes, src.alphas);
  // Both values are read now because the plan is moved away below.
  const std::size_t vertices = plan.vertex_count();
  const bool uses_linetype = plan.uses_linetype();
  if (gl_ready()) {
    start_line_upload(std::move(plan), src, sliced);
  } else {
    _lines_before_init.emplace(std::move(plan), src);
    _uploaded_before_init = true;
  }
  // Empty for plain spans, which also forgets the arrays of the previous upload: the card no
  // longer holds them.
  _line_identity = std::move(src.identity);
  if (_line_identity) _line_identity->bounds = new_bounds;
  geometry_changed();

  if (new_bounds) {
    _camera.set_bounds(new_bounds);
    _panning = false;
    _last_pan_pos.reset();
  }
  // The full count, even if a sliced upload has only just begun; _lines_pending tells the two
  // cases apart.
  _vertex_count = vertices;
  _line_uses_linetype = uses_linetype;
  _has_user_geometry = true;
  if (!options.defer_update) update();
}

void BootstrapGLView::start_line_upload(view::LinePlan plan, LineSource src, bool sliced) {
  // A new upload replaces one still in slices, so its timer and flag go before begin takes the new
  // source.
  _slice_timer.stop();
  _lines_pending = false;
  {
    CurrentContext current(this);
    _lines.begin(std::move(plan), src.buf, src.keep);
    if (!sliced) {
      // The whole upload inside one context scope; the return leaves through CurrentContext, which
      // releases it.
      while (!_lines.send_some(kSliceStepSegments * 16)) {
      }
      return;
    }
  }
  _lines_pending = true;
  _slice_timer.start();
}

void BootstrapGLView::send_line_slice() {
  if (!_lines_pending || !gl_ready()) return;
  // A timer slot: nothing may escape it. A failed piece leaves the view without lines.
  try {
    bool done = false;
    {
      CurrentContext current(this);
      QElapsedTimer clock;
      clock.start();
      // One step at least, then more until the budget is spent. With steps of 262144, a million
      // segments need four, in one turn on a fast machine or up to four turns on a slow one.
      do {
        done = _lines.send_some(kSliceStepSegments);
      } while (!done && clock.elapsed() < kSliceBudgetMs);
    }
    if (!done) {
      _slice_timer.start();
      return;
    }
    _lines_pending = false;
    geometry_changed();
    update();
    // Emitted last, when the flag is down and the context released, so a receiver may call back
    // into the view.
    emit lines_uploaded();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[gl] line upload failed: %s\n", e.what());
    std::fflush(stderr);
    // Unwinding has already released the context of the block above, so drop_lines can make it
    // current for itself.
    drop_lines();
    _has_user_geometry = false;
    _vertex_count = 0;
    _line_uses_linetype = false;
    update();
  }
}

// Brings a sliced upload to its end in one blocking call, for callers that need the lines
// complete. Does nothing if none is pending. It asks for no repaint, unlike the last turn of the
// timer.
void BootstrapGLView::finish_pending_upload() {
  if (!_lines_pending || !gl_ready()) return;
  _slice_timer.stop();
  {
    CurrentContext current(this);
    while (!_lines.send_some(kSliceStepSegments * 16)) {
    }
  }
  _lines_pending = false;
  geometry_changed();
  emit lines_uploaded();
}

void BootstrapGLView::set_fill_buffer(std::span<const double> fill_buf, bool defer_update) {
  if (fill_buf.empty()) {
    send_fill({});
    clear_fill_state();
    geometry_changed();
    if (!defer_update) update();
    return;
  }
  if (fill_buf.size() % 9 != 0) throw BufferError("fill buffer size must be a multiple of 9");
  // Held to the same extent as the lines: anything a 32-bit float holds is drawn.
  std::vector<float> packed = fill_flat9_to_interleaved_float32_vbo(fill_buf, view::kViewMaxAbs);
  // Counted before the move, and stored after send_fill returns: if the card refuses the data, the
  // old fill stays with its old count.
  const std::size_t count = packed.size() / kPlainVertexFloats;
  send_fill(std::move(packed));
  _fill_vertex_count = count;
  geometry_changed();
  if (!defer_update) update();
}

// ---- camera -------------------------------------------------------------------------------

view::OrthoRect BootstrapGLView::visible_rect() const { return _camera.rect(width(), height()); }

QPointF BootstrapGLView::widget_to_norm(const QPoint& pos) const {
  const view::Point2 p = event_point(pos);
  return {p.x, p.y};
}

QPointF BootstrapGLView::norm_to_widget(double x, double y) const {
  const view::Point2 p = _camera.norm_to_widget(x, y, width(), height());
  return {p.x, p.y};
}

// Mouse events carry logical pixels, so the camera is given width() and height() and not the
// device-pixel viewport; mixing them would shift picks on scaled screens.
view::Point2 BootstrapGLView::event_point(const QPoint& pos) const {
  return _camera.widget_to_norm(pos.x(), pos.y(), width(), height());
}

void BootstrapGLView::reset_camera_view() {
  _camera.reset();
  // Ends a drag in progress: its last position belongs to the old view, and the next mouse move
  // would shift the new one.
  _panning = false;
  _last_pan_pos.reset();
  update();
}

view::CameraState BootstrapGLView::camera_state() const { return _camera.state(); }

void BootstrapGLView::set_camera_bounds(const view::Bounds& b) {
  _camera.set_bounds(b);
  _panning = false;
  _last_pan_pos.reset();
  update();
}

void BootstrapGLView::set_camera_state(std::optional<double> pan_x, std::optional<double> pan_y,
                                       std::optional<double> zoom) {
  _camera.set_state(pan_x, pan_y, zoom);
  update();
}

double BootstrapGLView::units_per_pixel_x() const {
  const view::OrthoRect r = visible_rect();
  return (r.right - r.left) / std::max(width(), 1);
}

double BootstrapGLView::units_per_pixel_y() const {
  const view::OrthoRect r = visible_rect();
  return (r.top - r.bottom) / std::max(height(), 1);
}

void BootstrapGLView::wheelEvent(QWheelEvent* event) {
  // With nothing to zoom the event goes to the base class, so that a parent may use it.
  if (!_has_user_geometry || !_camera.bounds()) {
    QOpenGLWidget::wheelEvent(event);
    return;
  }
  // A purely sideways wheel has a y of 0: no zoom, but the event is still accepted and does not
  // scroll a parent. A delta of 240 is two notches and scales by 1.21.
  const int delta = event->angleDelta().y();
  if (delta != 0) {
    const QPointF pos = event->position();
    _camera.wheel_zoom(delta, pos.x(), pos.y(), width(), height());
    update();
  }
  event->accept();
}

void BootstrapGLView::mouseMoveEvent(QMouseEvent* event) {
  if (_panning && _has_user_geometry && _camera.bounds() && _last_pan_pos) {
    const QPoint pos = event->pos();
    // Moves by the step since the last event, not since the press: 100 pixels right in a view 800
    // pixels and 2.0 units wide takes 0.25 off pan_x. The stored position must therefore advance
    // each time.
    _camera.pan_by_pixels(pos.x() - _last_pan_pos->x(), pos.y() - _last_pan_pos->y(), width(),
                          height());
    _last_pan_pos = pos;
    update();
    event->accept();
    return;
  }
  QOpenGLWidget::mouseMoveEvent(event);
}

void BootstrapGLView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && _panning) {
    _panning = false;
    _last_pan_pos.reset();
    event->accept();
    return;
  }
  QOpenGLWidget::mouseReleaseEvent(event);
}

// ---- picking ------------------------------------------------------------------------------

void BootstrapGLView::set_insert_refs_norm(InsertRefList refs) {
  view::InsertPickData data;
  if (refs) data = view::insert_pick_data(*refs);
  set_insert_refs_norm(std::move(refs), std::move(data));
}

// `data` is taken as it is, so it must have been made from the same `refs`; the overload above
// does that itself. A null or empty list drops all three members together.
void BootstrapGLView::set_insert_refs_norm(InsertRefList refs, view::InsertPickData data) {
  if (!refs || refs->empty()) {
    _inserts_norm.reset();
    _inserts_xy_arr.clear();
    _insert_handle_set.clear();
    return;
  }
  _inserts_norm = std::move(refs);
  _inserts_xy_arr = std::move(data.xy);
  _insert_handle_set = std::move(data.handles);
}

void BootstrapGLView::set_pick_context(F64Array flat7, StringColumnPtr handles,
                                       view::IndexArray global_idx, StringColumnPtr blocks) {
  // Goes first, on every path: ranks and index describe the old segments and would point to wrong
  // ones in the new arrays.
  _pick_rank_arr.clear();
  _pick_index = {};
  _pick_rank_valid = false;
  if (!flat7 || flat7->empty()) {
    _pick_flat7.reset();
    _pick_handles.reset();
    _pick_blocks.reset();
    _pick_glob_idx.reset();
    return;
  }
  const std::size_t n = flat7->size() / kSegmentStride;
  _pick_flat7 = std::move(flat7);
  _pick_handles = std::move(handles);  // null: every segment has the empty handle
  // A block column whose length differs from the segment count cannot be matched to segments and
  // is dropped whole.
  _pick_blocks = (blocks && blocks->size() == n) ? std::move(blocks) : nullptr;
  // Missing or mismatched indices mean 0..n-1, made at the first click (a scene of millions of
  // segments shown whole hands over none).
  _pick_glob_idx = (global_idx && global_idx->size() == n) ? std::move(global_idx) : nullptr;
}

void BootstrapGLView::ensure_pick_cache() {
  // Made at the first click after a context change, so that filter runs do not pay for it.
  const std::size_t n = _pick_flat7 ? _pick_flat7->size() / kSegmentStride : 0;
  // The size is compared too, so ranks for another number of segments are rebuilt even with the
  // flag set.
  if (_pick_rank_valid && _pick_rank_arr.size() == n) return;
  _pick_rank_arr = view::compute_pick_ranks(n, _pick_handles.get(), _pick_blocks.get());
  if (!_pick_glob_idx || _pick_glob_idx->size() != n) {
    // Segment i stands for itself: three segments get 0, 1, 2.
    auto iota = std::make_shared<std::vector<int>>(n);
    std::iota(iota->begin(), iota->end(), 0);
    _pick_glob_idx = std::move(iota);
  }
  _pick_index = _pick_flat7 ? view::build_segment_pick_index(*_pick_flat7) : view::SegmentPickIndex{};
  _pick_rank_valid = true;
}

// Emits symbol_picked once per click, with an empty string if the search threw, so receivers hear
// of misses too. Without segments the insert points can still be hit.
void BootstrapGLView::emit_magic_pick(const QPoint& pos) {
  std::string token;
  try {
    const view::Point2 p = event_point(pos);
    view::MagicPickInput in;
    if (_pick_flat7) {
      // Has to run before the members below are read: it fills the ranks and the index and makes
      // sure that _pick_glob_idx is not null.
      ensure_pick_cache();
      in.flat7 = *_pick_flat7;
      in.ranks = _pick_rank_arr;
      in.index = &_pick_index;
      in.handles = _pick_handles.get();
      in.global_idx = *_pick_glob_idx;
    }
    in.insert_xy = _inserts_xy_arr;
    in.insert_handles = &_insert_handle_set;
    token = view::magic_pick_token(in, p.x, p.y, units_per_pixel_x(), units_per_pixel_y());
  } catch (const std::exception& e) {
    // A symbol click never fails visibly: the failure goes to the console, the click picks nothing.
    const std::string line = "[magic] EXCEPTION in mousePressEvent: " + demangled(typeid(e).name()) +
                             "('" + e.what() + "')\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    token.clear();
  } catch (...) {
    std::fputs("[magic] EXCEPTION in mousePressEvent: unknown exception\n", stderr);
    std::fflush(stderr);
    token.clear();
  }
  try {
    emit symbol_picked(QString::fromStdString(token));
  } catch (...) {
    // A failing receiver must not turn the click into an error of the view.
    platform::log_ignored("view: hand a symbol click to its receivers");
  }
}

void BootstrapGLView::mousePressEvent(QMouseEvent* event) {
  // False also while every layer is hidden: the camera keeps its bounds then, but there is nothing
  // on screen to pick or drag.
  const bool can_pick = _has_user_geometry && _camera.bounds().has_value();
  // Tested before the symbol pick, so with both modes on a left click picks a cable segment.
  if (event->button() == Qt::LeftButton && can_pick && _cable_pick_enabled) {
    // -1 reports a click without pick data.
    int picked = -1;
    if (_pick_flat7) {
      ensure_pick_cache();
      const view::Point2 p = event_point(event->pos());
      picked = view::cable_pick_index(*_pick_flat7, _pick_rank_arr, *_pick_glob_idx, p.x, p.y,
                                      units_per_pixel_x(), units_per_pixel_y(), &_pick_index);
    }
    emit segment_picked(picked);
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && can_pick && _magic_pick_enabled) {
    emit_magic_pick(event->pos());
    event->accept();
    return;
  }
  if (event->button() == Qt::MiddleButton && can_pick) {
    // Mouse moves pan only with both the flag and a last position, so the two are set together
    // here and dropped together on release.
    _panning = true;
    _last_pan_pos = event->pos();
    event->accept();
    return;
  }
  QOpenGLWidget::mousePressEvent(event);
}

}  // namespace velkora
