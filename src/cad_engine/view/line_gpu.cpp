#include "cad_engine/view/line_gpu.h"

#include <charconv>
#include <string>
#include <vector>

#include <QOpenGLFunctions_3_3_Core>

#include "platform/parallel.h"

namespace velkora::view {
namespace {

constexpr int kPositionStrideBytes = 8;  // x y
constexpr int kLineStrideBytes = 32;      // x y r g b a phase pattern

std::string hex_code(unsigned v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, r.ptr);
}

[[noreturn]] void throw_gl(unsigned err) {
  throw BufferError("Çizim verisi grafik kartına yüklenemedi (OpenGL hatası " + hex_code(err) + ").");
}

}  // namespace

void LineGpu::init(QOpenGLFunctions_3_3_Core* gl) {
  gl_ = gl;
  gl_->glGenVertexArrays(1, &plain_vao_);
  gl_->glGenVertexArrays(1, &line_vao_);
  gl_->glGenBuffers(1, &elements_);
  gl_->glGenBuffers(1, &palette_buffer_);
  gl_->glGenTextures(1, &palette_texture_);
  for (unsigned vao : {plain_vao_, line_vao_}) {
    gl_->glBindVertexArray(vao);
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements_);
  }
  gl_->glBindVertexArray(0);
}

void LineGpu::release() {
  if (!gl_) return;
  // The vertex arrays go first: a buffer they still name would keep its storage.
  if (plain_vao_) gl_->glDeleteVertexArrays(1, &plain_vao_);
  if (line_vao_) gl_->glDeleteVertexArrays(1, &line_vao_);
  for (unsigned* b : {&plain_pos_, &plain_colour_, &line_vbo_, &elements_, &palette_buffer_})
    if (*b) gl_->glDeleteBuffers(1, b);
  if (palette_texture_) gl_->glDeleteTextures(1, &palette_texture_);
  plain_pos_ = plain_colour_ = line_vbo_ = plain_vao_ = line_vao_ = elements_ = 0;
  palette_buffer_ = palette_texture_ = 0;
  plan_ = {};
  source_ = {};
  keep_.reset();
  sent_ = 0;
  gl_ = nullptr;
}

unsigned LineGpu::fresh_buffer(std::size_t bytes, unsigned target) {
  GLuint fresh = 0;
  gl_->glGenBuffers(1, &fresh);
  gl_->glBindBuffer(target, fresh);
  // Storage only: the segments are packed into it piece by piece.
  gl_->glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  const GLenum err = gl_->glGetError();
  gl_->glBindBuffer(target, 0);
  if (err != GL_NO_ERROR) {
    gl_->glDeleteBuffers(1, &fresh);
    throw_gl(err);
  }
  return fresh;
}

void LineGpu::attach_line(unsigned fresh) {
  gl_->glBindVertexArray(line_vao_);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, fresh);
  for (GLuint loc = 0; loc < 4; ++loc) gl_->glDisableVertexAttribArray(loc);
  auto attrib = [this](GLuint loc, GLint size, std::size_t offset) {
    gl_->glEnableVertexAttribArray(loc);
    gl_->glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, kLineStrideBytes, reinterpret_cast<const void*>(offset));
  };
  attrib(0, 2, 0);
  attrib(1, 4, 8);
  attrib(2, 1, 24);
  attrib(3, 1, 28);
  gl_->glBindVertexArray(0);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Named by the vertex array no more, the old buffer's storage goes with it.
  if (line_vbo_) gl_->glDeleteBuffers(1, &line_vbo_);
  line_vbo_ = fresh;
}

void LineGpu::attach_plain(unsigned fresh_pos, unsigned fresh_colour, std::size_t index_bytes) {
  gl_->glBindVertexArray(plain_vao_);
  for (GLuint loc = 0; loc < 4; ++loc) gl_->glDisableVertexAttribArray(loc);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, fresh_pos);
  gl_->glEnableVertexAttribArray(0);
  gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kPositionStrideBytes, nullptr);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, fresh_colour);
  gl_->glEnableVertexAttribArray(1);
  gl_->glVertexAttribIPointer(1, 1, index_bytes == 1 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT,
                              static_cast<GLsizei>(index_bytes), nullptr);
  gl_->glBindVertexArray(0);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (unsigned* b : {&plain_pos_, &plain_colour_})
    if (*b) gl_->glDeleteBuffers(1, b);
  plain_pos_ = fresh_pos;
  plain_colour_ = fresh_colour;
}

void LineGpu::begin(LinePlan plan, std::span<const double> flat7, std::shared_ptr<const void> keep) {
  while (gl_->glGetError() != GL_NO_ERROR) {
  }
  // Every buffer is allocated before the old ones go: a refusal leaves the picture as it was.
  // Fresh storage costs no memory until it is written, so old and new never both fill it.
  std::vector<unsigned> fresh;
  try {
    fresh.push_back(fresh_buffer(plan.plain_segments * kPlainPositionFloats * sizeof(float)));
    fresh.push_back(fresh_buffer(plan.plain_segments * 2 * plan.colour_index_bytes));
    fresh.push_back(fresh_buffer(plan.line_segments * kLineSegmentFloats * sizeof(float)));
  } catch (...) {
    for (unsigned b : fresh) gl_->glDeleteBuffers(1, &b);
    throw;
  }
  attach_plain(fresh[0], fresh[1], plan.colour_index_bytes);
  attach_line(fresh[2]);
  // The palette: one RGBA texel per colour, read by the plain program's geometry stage.
  std::vector<float> texels;
  texels.reserve(plan.palette.size() / 3 * 4);
  for (std::size_t i = 0; i + 2 < plan.palette.size(); i += 3)
    texels.insert(texels.end(), {plan.palette[i], plan.palette[i + 1], plan.palette[i + 2], 1.0f});
  if (texels.empty()) texels.assign(4, 0.0f);
  gl_->glBindBuffer(GL_TEXTURE_BUFFER, palette_buffer_);
  gl_->glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(texels.size() * sizeof(float)), texels.data(),
                    GL_STATIC_DRAW);
  gl_->glBindBuffer(GL_TEXTURE_BUFFER, 0);
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glBindTexture(GL_TEXTURE_BUFFER, palette_texture_);
  gl_->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, palette_buffer_);
  gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
  plan_ = std::move(plan);
  source_ = flat7;
  keep_ = std::move(keep);
  sent_ = 0;
}

bool LineGpu::send_some(std::size_t max_segments) {
  if (complete()) return true;
  const std::size_t from = sent_;
  const std::size_t to = std::min(plan_.segments, from + std::max<std::size_t>(max_segments, 1));
  const PlannedRange range = planned_range(plan_, from, to);
  // Each layout's part of the piece is one stretch of its buffer, mapped for writing only: the
  // packer fills graphics memory directly. A driver that cannot map takes a packed copy.
  struct Mapped {
    std::uint8_t* data = nullptr;
    std::vector<std::uint8_t> fallback;
  };
  // `unit`: bytes per segment of that buffer.
  auto map = [this](unsigned vbo, std::size_t first, std::size_t end, std::size_t unit) {
    Mapped m;
    if (end == first) return m;
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    m.data = static_cast<std::uint8_t*>(gl_->glMapBufferRange(
        GL_ARRAY_BUFFER, static_cast<GLintptr>(first * unit), static_cast<GLsizeiptr>((end - first) * unit), access));
    if (!m.data) {
      while (gl_->glGetError() != GL_NO_ERROR) {
      }
      m.fallback.resize((end - first) * unit);
      m.data = m.fallback.data();
    }
    return m;
  };
  auto finish = [this](unsigned vbo, Mapped& m, std::size_t first, std::size_t unit) {
    if (!m.data) return;
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (m.fallback.empty()) {
      if (gl_->glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
      // The driver lost the mapped data (a display mode switch, say): the piece is not there.
      throw BufferError("Çizim verisi grafik kartına yüklenemedi (eşleme kayboldu).");
    }
    gl_->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * unit),
                         static_cast<GLsizeiptr>(m.fallback.size()), m.fallback.data());
  };
  try {
    const std::size_t ib = plan_.colour_index_bytes;
    Mapped plain = map(plain_pos_, range.plain_first, range.plain_end, kPlainPositionFloats * sizeof(float));
    Mapped colour = map(plain_colour_, range.plain_first, range.plain_end, 2 * ib);
    Mapped line = map(line_vbo_, range.line_first, range.line_end, kLineSegmentFloats * sizeof(float));
    std::exception_ptr packing;
    try {
      pack_planned_segments(plan_, source_, from, to, reinterpret_cast<float*>(plain.data), colour.data,
                            reinterpret_cast<float*>(line.data));
    } catch (...) {
      packing = std::current_exception();
    }
    finish(plain_pos_, plain, range.plain_first, kPlainPositionFloats * sizeof(float));
    finish(plain_colour_, colour, range.plain_first, 2 * ib);
    finish(line_vbo_, line, range.line_first, kLineSegmentFloats * sizeof(float));
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (packing) std::rethrow_exception(packing);
    const GLenum err = gl_->glGetError();
    if (err != GL_NO_ERROR) throw_gl(err);
  } catch (...) {
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    clear();
    throw;
  }
  sent_ = to;
  if (complete()) {
    source_ = {};
    keep_.reset();
  }
  return complete();
}

void LineGpu::clear() {
  if (gl_) {
    // Empty buffers in place of the old ones: a buffer still named by a vertex array would keep
    // its storage after being deleted.
    try {
      attach_plain(fresh_buffer(0), fresh_buffer(0), 1);
      attach_line(fresh_buffer(0));
    } catch (...) {
      // No buffer to be had: the old ones stay named, and go with the vertex arrays.
    }
  }
  plan_ = {};
  source_ = {};
  keep_.reset();
  sent_ = 0;
}

std::size_t LineGpu::draw(std::size_t from, std::size_t to, const std::function<void()>& use_plain,
                          const std::function<void()>& use_line, const SampleGrid* cull,
                          std::span<const double> flat7) {
  if (!complete() || from >= to || plan_.runs.empty()) return 0;
  to = std::min(to, plan_.segments);
  int current = -1;  // 0 plain, 1 line
  const auto use = [&](bool line_layout) {
    const int layout = line_layout ? 1 : 0;
    if (layout == current) return;
    current = layout;
    if (line_layout) {
      use_line();
      gl_->glBindVertexArray(line_vao_);
    } else {
      use_plain();
      gl_->glActiveTexture(GL_TEXTURE0);
      gl_->glBindTexture(GL_TEXTURE_BUFFER, palette_texture_);
      gl_->glBindVertexArray(plain_vao_);
    }
  };
  if (!cull || flat7.size() / 7 != plan_.segments) {
    const std::size_t drawn = to - from;
    for (std::size_t i = run_containing(plan_, from); i < plan_.runs.size() && from < to; ++i) {
      const LineRun& r = plan_.runs[i];
      const std::size_t end = std::min(to, r.first + r.count);
      use(r.line_layout);
      const std::size_t at = r.offset + (from - r.first);
      gl_->glDrawArrays(GL_LINES, static_cast<GLint>(2 * at), static_cast<GLsizei>(2 * (end - from)));
      from = end;
    }
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
    return drawn;
  }

  // The vertices of the segments that may cover a sample, found on several threads, a stretch
  // of the range each (a stretch may cross runs; its pieces are kept apart by run).
  constexpr std::size_t kStretch = 1u << 16;
  const std::size_t stretches = (to - from + kStretch - 1) / kStretch;
  struct Found {
    std::vector<std::uint32_t> vertices;
    std::vector<std::pair<bool, std::size_t>> pieces;  // layout, vertices of each run piece
  };
  std::vector<Found> found(stretches);
  platform::run_parallel(stretches, [&](std::size_t k) {
    std::size_t a = from + k * kStretch;
    const std::size_t b = std::min(to, a + kStretch);
    Found& f = found[k];
    for (std::size_t i = run_containing(plan_, a); i < plan_.runs.size() && a < b; ++i) {
      const LineRun& r = plan_.runs[i];
      const std::size_t end = std::min(b, r.first + r.count);
      const std::size_t before = f.vertices.size();
      append_covering_segments(*cull, flat7, a, end - a, static_cast<std::uint32_t>(2 * (r.offset + (a - r.first))),
                               f.vertices);
      f.pieces.emplace_back(r.line_layout, f.vertices.size() - before);
      a = end;
    }
  });
  // One list for the whole range; neighbouring pieces of one layout become one draw (the list
  // names the vertices, so what lies between them in the buffer does not matter).
  struct Draw {
    bool line_layout;
    std::size_t first, count;
  };
  std::vector<Draw> draws;
  std::size_t total = 0;
  for (const Found& f : found) {
    for (const auto& [line_layout, count] : f.pieces) {
      if (count == 0) continue;
      if (!draws.empty() && draws.back().line_layout == line_layout) {
        draws.back().count += count;
      } else {
        draws.push_back({line_layout, total, count});
      }
      total += count;
    }
  }
  if (total == 0) return 0;
  gl_->glBindVertexArray(plain_vao_);  // the element list's binding lives in the vertex arrays
  gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(std::uint32_t)), nullptr,
                    GL_STREAM_DRAW);
  std::size_t offset = 0;
  for (const Found& f : found) {
    if (f.vertices.empty()) continue;
    gl_->glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(offset * sizeof(std::uint32_t)),
                         static_cast<GLsizeiptr>(f.vertices.size() * sizeof(std::uint32_t)), f.vertices.data());
    offset += f.vertices.size();
  }
  for (const Draw& d : draws) {
    use(d.line_layout);
    gl_->glDrawElements(GL_LINES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(d.first * sizeof(std::uint32_t)));
  }
  gl_->glBindVertexArray(0);
  gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
  return total / 2;
}

}  // namespace velkora::view
