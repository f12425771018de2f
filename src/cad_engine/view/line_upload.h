#pragma once
// What the canvas makes of a line buffer before anything reaches the graphics card: the bounds,
// the vertex layout and the packed vertex data. Kept apart from the widget so that a failure
// (bad size, NaN, coordinates beyond the 32-bit limit) is known before the view changes.
#include <cstdint>
#include <span>
#include <vector>

#include "cad_engine/drawing/line_buffer.h"
#include "cad_engine/view/camera.h"

namespace velkora::view {

// (min x, max x, min y, max y) over both end points of every segment; the buffer must not be
// empty and its size must be a multiple of 7.
Bounds flat7_bounds(std::span<const double> flat7);

struct PackedLines {
  std::vector<float> vertices;
  bool uses_linetype = false;  // 8 floats per vertex instead of 5
  std::size_t vertex_count() const {
    return vertices.size() / (uses_linetype ? kLineVertexFloats : kPlainVertexFloats);
  }
};

// Chooses the layout and packs. The 8-float layout is used when a linetype list of the segment
// count holds an id above 0, or an alpha list of the segment count holds a value below opaque
// (255, or 0.999 for fractions); lists of another length are ignored. Extent checking is on
// unless `skip_validate`. Throws the packers' BufferError.
PackedLines pack_line_upload(std::span<const double> flat7, std::span<const std::uint8_t> linetypes,
                             AlphaPerSegment alphas, bool skip_validate);

}  // namespace velkora::view
