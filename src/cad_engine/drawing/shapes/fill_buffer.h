#pragma once
// The fill triangles of a scene as one flat array (nine doubles per triangle:
// x1 y1 x2 y2 x3 y3 r g b) and its packing into 32-bit vertex data (x y r g b per corner).
// Fills carry no layer, handle or index: they are neither picked nor filtered by layer.
#include <span>
#include <vector>

#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora {

// One fill triangle: three corners in drawing units and its colour, channels 0..1.
struct FillTriangle9 {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
  double r = 0.0, g = 0.0, b = 0.0;
};

// An empty fill buffer.
std::vector<double> empty_fill_buffer();

// Lays the triangles out row by row; triangles holding NaN or infinity are dropped, the others
// keep their order.
std::vector<double> fill_triangles_to_flat9(std::span<const FillTriangle9> triangles);

// A copy with (cx, cy) subtracted from every corner; colours unchanged. Throws BufferError
// "fill buffer size must be a multiple of 9".
std::vector<double> fill_flat9_subtract_origin(std::span<const double> buf, double cx, double cy);

// Packs into 15 floats per triangle (three corners of x y r g b). Throws BufferError on a size
// that is not a multiple of 9, on any non-finite value (always checked) and, with
// `strict_extent`, on a coordinate magnitude above `max_abs`.
std::vector<float> fill_flat9_to_interleaved_float32_vbo(
    std::span<const double> buf, double max_abs = DEFAULT_FLOAT32_VBO_MAX_ABS,
    bool strict_extent = true);

}  // namespace velkora
