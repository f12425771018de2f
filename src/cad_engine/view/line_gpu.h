#pragma once
// The canvas's line geometry on the graphics card: the plain layout's end points and palette
// numbers, the 8-float layout's vertices, the palette of colours, and the plan whose runs draw
// them in buffer order.
//
// The vertex data is packed straight from the scene's line buffer into graphics memory, a piece
// at a time, so that no client-side copy of it exists and a large drawing can be sent between
// turns of the event loop. Each layout's data lies in chunks of a bounded size, each made when
// the first piece reaches it: drivers clear new storage, and one chunk costs one short pause
// where a whole buffer of hundreds of megabytes would freeze the window. Every call needs the
// view's GL context current.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "cad_engine/view/line_upload.h"
#include "cad_engine/view/sample_cull.h"

class QOpenGLFunctions_3_3_Core;

namespace velkora::view {

// Segments per chunk of each layout's data (16 MB of plain end points, 16 MB of 8-float vertices).
inline constexpr std::size_t kPlainChunkSegments = 1u << 20;
// Segments a culled draw looks through and draws at a time: its vertex list, and the driver's
// copy of it, hold at most two vertices of each.
inline constexpr std::size_t kCullBatchSegments = 1u << 20;
inline constexpr std::size_t kLineChunkSegments = 1u << 18;

class LineGpu {
 public:
  // Creates the element list and the palette texture.
  void init(QOpenGLFunctions_3_3_Core* gl);
  // Deletes everything; the geometry is gone.
  void release();

  // Replaces the geometry by `plan` over `flat7`, which `keep` (may be null for a source that
  // outlives the upload) keeps alive until every segment has been sent. The old geometry goes;
  // nothing is sent yet.
  void begin(LinePlan plan, std::span<const double> flat7, std::shared_ptr<const void> keep);
  // Sends up to `max_segments` more segments (fewer where a chunk ends); true once all are on
  // the card (the source is then let go). Throws BufferError when the driver fails; the geometry
  // is then empty.
  bool send_some(std::size_t max_segments);
  // Empties the geometry.
  void clear();

  // Segments per chunk of each layout from the next begin() on (the defaults above when never
  // set): small chunks put a small drawing across chunk boundaries, for tests.
  void set_chunk_segments(std::size_t plain, std::size_t line);
  // Segments culled and drawn at a time by a culled draw (at least 1; small values put a small
  // drawing across batch boundaries, for tests).
  void set_cull_batch_segments(std::size_t n) { cull_batch_ = std::max<std::size_t>(n, 1); }
  // Chunks made so far, both layouts.
  std::size_t chunk_count() const { return plain_.size() + line_.size(); }

  bool complete() const { return sent_ == plan_.segments; }
  std::size_t sent() const { return sent_; }
  const LinePlan& plan() const { return plan_; }

  // Draws the segments [from, to) of a complete upload in buffer order: the plain runs after
  // `use_plain()` (with the palette bound to texture unit 0), the 8-float runs after
  // `use_line()` (each called when the layout changes). With `cull` (and the line buffer the
  // upload was made from), only the segments that may cover a sample are drawn, through a list
  // of their vertices: the same picture for less work. Returns the number of segments drawn.
  std::size_t draw(std::size_t from, std::size_t to, const std::function<void()>& use_plain,
                   const std::function<void()>& use_line, const SampleGrid* cull = nullptr,
                   std::span<const double> flat7 = {});

 private:
  // One chunk of a layout's data: its vertex array and buffers (made on first use).
  struct Chunk {
    unsigned vao = 0;
    unsigned vertices = 0;  // plain: end points; 8-float layout: the vertices
    unsigned colours = 0;   // plain: palette numbers
  };
  // Where a layout's segment at `offset` lies: its chunk and its place in it.
  struct Place {
    bool line_layout = false;
    std::size_t chunk = 0;
    std::size_t at = 0;
  };
  std::size_t chunk_segments(bool line_layout) const { return line_layout ? line_chunk_ : plain_chunk_; }
  Chunk& chunk(bool line_layout, std::size_t index);  // made when missing; throws BufferError
  void delete_chunks();
  // Calls fn(place, first, count) for the stretches of [from, to) that lie in one run and one
  // chunk each, in buffer order.
  template <typename Fn>
  void for_each_stretch(std::size_t from, std::size_t to, Fn fn) const;

  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  std::vector<Chunk> plain_, line_;
  std::size_t plain_chunk_ = kPlainChunkSegments, line_chunk_ = kLineChunkSegments;
  std::size_t cull_batch_ = kCullBatchSegments;
  std::size_t next_plain_chunk_ = kPlainChunkSegments, next_line_chunk_ = kLineChunkSegments;
  unsigned palette_buffer_ = 0, palette_texture_ = 0;
  unsigned elements_ = 0;  // the vertex list of a culled draw, bound to every vertex array
  LinePlan plan_;
  std::span<const double> source_;
  std::shared_ptr<const void> keep_;
  std::size_t sent_ = 0;
};

}  // namespace velkora::view
