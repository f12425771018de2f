#include "cad_engine/view/line_gpu.h"

#include <algorithm>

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
  gl_->glGenBuffers(1, &elements_);
  gl_->glGenBuffers(1, &palette_buffer_);
  gl_->glGenTextures(1, &palette_texture_);
}

void LineGpu::delete_chunks() {
  for (auto* chunks : {&plain_, &line_}) {
    for (Chunk& c : *chunks) {
      // The vertex array goes first: a buffer it still names would keep its storage.
      if (c.vao) gl_->glDeleteVertexArrays(1, &c.vao);
      for (unsigned* b : {&c.vertices, &c.colours})
        if (*b) gl_->glDeleteBuffers(1, b);
    }
    chunks->clear();
  }
}

void LineGpu::release() {
  if (!gl_) return;
  delete_chunks();
  for (unsigned* b : {&elements_, &palette_buffer_})
    if (*b) gl_->glDeleteBuffers(1, b);
  if (palette_texture_) gl_->glDeleteTextures(1, &palette_texture_);
  elements_ = palette_buffer_ = palette_texture_ = 0;
  plan_ = {};
  source_ = {};
  keep_.reset();
  sent_ = 0;
  gl_ = nullptr;
}

LineGpu::Chunk& LineGpu::chunk(bool line_layout, std::size_t index) {
  std::vector<Chunk>& chunks = line_layout ? line_ : plain_;
  if (chunks.size() <= index) chunks.resize(index + 1);
  Chunk& c = chunks[index];
  if (c.vao) return c;
  const std::size_t per = chunk_segments(line_layout);
  const std::size_t total = line_layout ? plan_.line_segments : plan_.plain_segments;
  const std::size_t segments = std::min(per, total - index * per);
  while (gl_->glGetError() != GL_NO_ERROR) {
  }
  // Storage only: the segments are packed into it piece by piece.
  const auto storage = [this](std::size_t bytes) {
    GLuint b = 0;
    gl_->glGenBuffers(1, &b);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, b);
    gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    return b;
  };
  gl_->glGenVertexArrays(1, &c.vao);
  gl_->glBindVertexArray(c.vao);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements_);
  if (line_layout) {
    c.vertices = storage(segments * kLineSegmentFloats * sizeof(float));
    auto attrib = [this](GLuint loc, GLint size, std::size_t offset) {
      gl_->glEnableVertexAttribArray(loc);
      gl_->glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, kLineStrideBytes, reinterpret_cast<const void*>(offset));
    };
    attrib(0, 2, 0);
    attrib(1, 4, 8);
    attrib(2, 1, 24);
    attrib(3, 1, 28);
  } else {
    c.vertices = storage(segments * kPlainPositionFloats * sizeof(float));
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kPositionStrideBytes, nullptr);
    c.colours = storage(segments * 2 * plan_.colour_index_bytes);
    gl_->glEnableVertexAttribArray(1);
    gl_->glVertexAttribIPointer(1, 1, plan_.colour_index_bytes == 1 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT,
                                static_cast<GLsizei>(plan_.colour_index_bytes), nullptr);
  }
  gl_->glBindVertexArray(0);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLenum err = gl_->glGetError();
  if (err != GL_NO_ERROR) throw_gl(err);
  return c;
}

void LineGpu::set_chunk_segments(std::size_t plain, std::size_t line) {
  next_plain_chunk_ = std::max<std::size_t>(plain, 1);
  next_line_chunk_ = std::max<std::size_t>(line, 1);
}

void LineGpu::begin(LinePlan plan, std::span<const double> flat7, std::shared_ptr<const void> keep) {
  delete_chunks();
  // The geometry of one upload lies in chunks of one size.
  plain_chunk_ = next_plain_chunk_;
  line_chunk_ = next_line_chunk_;
  plan_ = std::move(plan);
  source_ = flat7;
  keep_ = std::move(keep);
  sent_ = 0;
  // The palette: one RGBA texel per colour, read by the plain program's geometry stage.
  std::vector<float> texels;
  texels.reserve(plan_.palette.size() / 3 * 4);
  for (std::size_t i = 0; i + 2 < plan_.palette.size(); i += 3)
    texels.insert(texels.end(), {plan_.palette[i], plan_.palette[i + 1], plan_.palette[i + 2], 1.0f});
  if (texels.empty()) texels.assign(4, 0.0f);
  gl_->glBindBuffer(GL_TEXTURE_BUFFER, palette_buffer_);
  gl_->glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(texels.size() * sizeof(float)), texels.data(),
                    GL_STATIC_DRAW);
  gl_->glBindBuffer(GL_TEXTURE_BUFFER, 0);
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glBindTexture(GL_TEXTURE_BUFFER, palette_texture_);
  gl_->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, palette_buffer_);
  gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
}

template <typename Fn>
void LineGpu::for_each_stretch(std::size_t from, std::size_t to, Fn fn) const {
  for (std::size_t i = run_containing(plan_, from); i < plan_.runs.size() && from < to; ++i) {
    const LineRun& r = plan_.runs[i];
    const std::size_t end = std::min(to, r.first + r.count);
    const std::size_t per = chunk_segments(r.line_layout);
    while (from < end) {
      const std::size_t offset = r.offset + (from - r.first);
      const std::size_t in_chunk = offset % per;
      const std::size_t count = std::min(end - from, per - in_chunk);
      fn(Place{r.line_layout, offset / per, in_chunk}, from, count);
      from += count;
    }
  }
}

bool LineGpu::send_some(std::size_t max_segments) {
  if (complete()) return true;
  const std::size_t from = sent_;
  const std::size_t cap = std::min(plan_.segments, from + std::max<std::size_t>(max_segments, 1));
  // The piece ends where either layout's data leaves the chunk it starts in.
  const PlannedRange start = planned_range(plan_, from, from);
  const std::size_t plain_limit = (start.plain_first / plain_chunk_ + 1) * plain_chunk_;
  const std::size_t line_limit = (start.line_first / line_chunk_ + 1) * line_chunk_;
  std::size_t to = from, plain_end = start.plain_first, line_end = start.line_first;
  for (std::size_t i = run_containing(plan_, from); i < plan_.runs.size() && to < cap; ++i) {
    const LineRun& r = plan_.runs[i];
    const std::size_t a = std::max(to, r.first);
    const std::size_t len = std::min(cap, r.first + r.count) - a;
    std::size_t& used = r.line_layout ? line_end : plain_end;
    const std::size_t take = std::min(len, (r.line_layout ? line_limit : plain_limit) - used);
    used += take;
    to = a + take;
    if (take < len) break;
  }

  // Each layout's part of the piece is one stretch of one chunk, mapped for writing only: the
  // packer fills graphics memory directly. A driver that cannot map takes a packed copy.
  struct Mapped {
    std::uint8_t* data = nullptr;
    std::vector<std::uint8_t> fallback;
    unsigned buffer = 0;
    std::size_t offset = 0;
  };
  // `unit`: bytes per segment of that buffer; `first`, `end`: the stretch inside the chunk.
  auto map = [this](unsigned buffer, std::size_t first, std::size_t end, std::size_t unit) {
    Mapped m;
    if (end == first) return m;
    m.buffer = buffer;
    m.offset = first * unit;
    gl_->glBindBuffer(GL_ARRAY_BUFFER, buffer);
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
  auto finish = [this](Mapped& m) {
    if (!m.data) return;
    gl_->glBindBuffer(GL_ARRAY_BUFFER, m.buffer);
    if (m.fallback.empty()) {
      if (gl_->glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
      // The driver lost the mapped data (a display mode switch, say): the piece is not there.
      throw BufferError("Çizim verisi grafik kartına yüklenemedi (eşleme kayboldu).");
    }
    gl_->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(m.offset),
                         static_cast<GLsizeiptr>(m.fallback.size()), m.fallback.data());
  };
  try {
    const std::size_t ib = plan_.colour_index_bytes;
    Mapped plain, colour, line;
    if (plain_end > start.plain_first) {
      const std::size_t c = start.plain_first / plain_chunk_, base = c * plain_chunk_;
      const Chunk& ch = chunk(false, c);
      plain = map(ch.vertices, start.plain_first - base, plain_end - base, kPlainPositionFloats * sizeof(float));
      colour = map(ch.colours, start.plain_first - base, plain_end - base, 2 * ib);
    }
    if (line_end > start.line_first) {
      const std::size_t c = start.line_first / line_chunk_, base = c * line_chunk_;
      const Chunk& ch = chunk(true, c);
      line = map(ch.vertices, start.line_first - base, line_end - base, kLineSegmentFloats * sizeof(float));
    }
    std::exception_ptr packing;
    try {
      pack_planned_segments(plan_, source_, from, to, reinterpret_cast<float*>(plain.data), colour.data,
                            reinterpret_cast<float*>(line.data));
    } catch (...) {
      packing = std::current_exception();
    }
    finish(plain);
    finish(colour);
    finish(line);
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
  if (gl_) delete_chunks();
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
  int program = -1;  // 0 plain, 1 line
  const auto use = [&](const Place& at) {
    const int layout = at.line_layout ? 1 : 0;
    if (layout != program) {
      program = layout;
      if (at.line_layout) {
        use_line();
      } else {
        use_plain();
        gl_->glActiveTexture(GL_TEXTURE0);
        gl_->glBindTexture(GL_TEXTURE_BUFFER, palette_texture_);
      }
    }
    gl_->glBindVertexArray((at.line_layout ? line_ : plain_)[at.chunk].vao);
  };
  if (!cull || flat7.size() / kSegmentStride != plan_.segments) {
    const std::size_t drawn = to - from;
    for_each_stretch(from, to, [&](const Place& at, std::size_t, std::size_t count) {
      use(at);
      gl_->glDrawArrays(GL_LINES, static_cast<GLint>(2 * at.at), static_cast<GLsizei>(2 * count));
    });
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
    return drawn;
  }

  // The vertices of the segments that may cover a sample, found on several threads, a range of
  // the buffer each (its stretches kept apart by run and chunk). A long stretch of the buffer is
  // culled and drawn a batch of ranges at a time, so that the vertex list (and the driver's copy
  // of it) stays small; the batches draw in buffer order, as one list over the whole stretch
  // would.
  const std::size_t batch = cull_batch_;
  const std::size_t range = std::min<std::size_t>(batch, 1u << 16);
  struct Found {
    std::vector<std::uint32_t> vertices;
    std::vector<std::pair<Place, std::size_t>> stretches;  // where, vertices of each
  };
  struct Draw {
    Place at;
    std::size_t first, count;
  };
  std::size_t drawn = 0;
  std::vector<Found> found;
  std::vector<Draw> draws;
  for (std::size_t batch_from = from; batch_from < to; batch_from += batch) {
    const std::size_t batch_to = std::min(to, batch_from + batch);
    const std::size_t ranges = (batch_to - batch_from + range - 1) / range;
    found.assign(ranges, Found{});
    platform::run_parallel(ranges, [&](std::size_t k) {
      const std::size_t a = batch_from + k * range, b = std::min(batch_to, a + range);
      Found& f = found[k];
      for_each_stretch(a, b, [&](const Place& at, std::size_t first, std::size_t count) {
        const std::size_t before = f.vertices.size();
        append_covering_segments(*cull, flat7, first, count, static_cast<std::uint32_t>(2 * at.at), f.vertices);
        f.stretches.emplace_back(at, f.vertices.size() - before);
      });
    });
    // One list for the batch; neighbouring stretches of one chunk become one draw (the list
    // names the vertices, so what lies between them does not matter).
    draws.clear();
    std::size_t total = 0;
    for (const Found& f : found) {
      for (const auto& [at, count] : f.stretches) {
        if (count == 0) continue;
        if (!draws.empty() && draws.back().at.line_layout == at.line_layout && draws.back().at.chunk == at.chunk) {
          draws.back().count += count;
        } else {
          draws.push_back({at, total, count});
        }
        total += count;
      }
    }
    if (total == 0) continue;
    // The element list's binding lives in the vertex arrays (each names this one list).
    use(draws.front().at);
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
      use(d.at);
      gl_->glDrawElements(GL_LINES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
                          reinterpret_cast<const void*>(d.first * sizeof(std::uint32_t)));
    }
    drawn += total / 2;
    // What the batch binned goes to the rasterizer now, so that a software rasterizer holds the
    // binned work of a batch or two rather than of the whole stretch (and draws it meanwhile).
    if (batch_to < to) gl_->glFlush();
  }
  gl_->glBindVertexArray(0);
  gl_->glBindTexture(GL_TEXTURE_BUFFER, 0);
  return drawn;
}

}  // namespace velkora::view
