#pragma once
// Which segments of a frame can change its picture at all.
//
// At the fitted view of a large plan nearly every segment is far smaller than a pixel: its quad
// (the line program's geometry stage makes one quad of the line width across each segment) is a
// sliver that covers none of the framebuffer's sample points, so it writes nothing. A software
// rasterizer still spends most of the frame setting such slivers up. This module finds them on
// the CPU, before anything is drawn, with the arithmetic of the geometry stage redone in double
// precision from the same 32-bit inputs, and keeps every segment whose quad, grown by a margin
// larger than the rasterizer's snapping and the shader's rounding, reaches a sample point. A
// segment left out therefore never covers a sample, and the picture stays exactly what drawing
// every segment gives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velkora::view {

// What decides where the quads land and where the samples lie.
struct SampleGrid {
  std::array<float, 16> mvp{};       // the projection, as the shaders get it (column-major)
  double viewport_w = 1.0;           // u_viewport: framebuffer pixels
  double viewport_h = 1.0;
  int pixels_w = 1;                  // the GL viewport, in whole pixels
  int pixels_h = 1;
  double line_width = 1.0;           // u_line_width, pixels
  std::vector<std::array<double, 2>> samples;  // positions inside a pixel, (0.5, 0.5) without MSAA
  double margin = 1.0 / 32.0;        // pixels added on every side of a quad
};

// The margin for a rasterizer with `subpixel_bits` bits of subpixel precision: twice its snapping
// step, plus room for the shader's rounding.
double cull_margin_for_subpixel_bits(int subpixel_bits);

// True unless the quad of the segment (x1, y1) - (x2, y2) certainly covers no sample point of the
// framebuffer (beyond the margin).
bool segment_may_cover_a_sample(const SampleGrid& grid, float x1, float y1, float x2, float y2);

// Appends base + 2k and base + 2k + 1, the vertex indices of segment k, for every segment k in
// [first, first + count) of the line buffer (7 values per segment) that may cover a sample, in
// order. The coordinates are taken as the vertex data holds them (rounded to 32 bits).
void append_covering_segments(const SampleGrid& grid, std::span<const double> flat7, std::size_t first,
                              std::size_t count, std::uint32_t base, std::vector<std::uint32_t>& out);

}  // namespace velkora::view
