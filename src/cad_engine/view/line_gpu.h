#pragma once
// The canvas's line geometry on the graphics card: the plain layout's end points and palette
// numbers, the 8-float layout's vertices, the palette of colours, and the plan whose runs draw
// them in buffer order.
//
// The vertex data is packed straight from the scene's line buffer into graphics memory, a piece
// at a time, so that no client-side copy of it exists and a large drawing can be sent between
// turns of the event loop. Every call needs the view's GL context current.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "cad_engine/view/line_upload.h"
#include "cad_engine/view/sample_cull.h"

class QOpenGLFunctions_3_3_Core;

namespace velkora::view {

class LineGpu {
 public:
  // Creates the two vertex arrays.
  void init(QOpenGLFunctions_3_3_Core* gl);
  // Deletes buffers and arrays; the geometry is gone.
  void release();

  // Replaces the geometry by `plan` over `flat7`, which `keep` (may be null for a source that
  // outlives the upload) keeps alive until every segment has been sent: allocates both buffers
  // at their full size. Throws BufferError, keeping the old geometry, when the driver refuses
  // them. Nothing is sent yet.
  void begin(LinePlan plan, std::span<const double> flat7, std::shared_ptr<const void> keep);
  // Sends up to `max_segments` more segments; true once all are on the card (the source is then
  // let go). Throws BufferError when the driver fails; the geometry is then empty.
  bool send_some(std::size_t max_segments);
  // Empties both buffers.
  void clear();

  bool complete() const { return sent_ == plan_.segments; }
  std::size_t sent() const { return sent_; }
  const LinePlan& plan() const { return plan_; }

  // Draws the segments [from, to) of a complete upload in buffer order: the plain runs after
  // `use_plain()` (with the palette bound to texture unit 0), the 8-float runs after
  // `use_line()` (each called when the layout changes).
  // With `cull` (and the line buffer the upload was made from), only the segments that may cover
  // a sample are drawn, through a list of their vertices: the same picture for less work.
  // Returns the number of segments drawn.
  std::size_t draw(std::size_t from, std::size_t to, const std::function<void()>& use_plain,
                   const std::function<void()>& use_line, const SampleGrid* cull = nullptr,
                   std::span<const double> flat7 = {});

 private:
  unsigned fresh_buffer(std::size_t bytes, unsigned target = 0x8892 /* GL_ARRAY_BUFFER */);
  void attach_line(unsigned fresh);
  void attach_plain(unsigned fresh_pos, unsigned fresh_colour, std::size_t index_bytes);

  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  unsigned plain_vao_ = 0, plain_pos_ = 0, plain_colour_ = 0, line_vao_ = 0, line_vbo_ = 0;
  unsigned palette_buffer_ = 0, palette_texture_ = 0;
  unsigned elements_ = 0;  // the vertex list of a culled draw, bound to both vertex arrays
  LinePlan plan_;
  std::span<const double> source_;
  std::shared_ptr<const void> keep_;
  std::size_t sent_ = 0;
};

}  // namespace velkora::view
