#include "cad_engine/view/sample_cull.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora::view {
namespace {

// Quads longer than this (pixels) are kept without a search: they reach some sample anyway, or
// so nearly always that looking would cost more than drawing them.
constexpr double kSearchedLength = 4.0;

// How far (normalized device units) the vertex stage's 32-bit result may lie from the exact
// one: the product and sum of one row of the projection, each rounded once, for values of about
// 1. Twice that, to be safe.
constexpr double kClipRounding = 2.5e-7;

}  // namespace

double cull_margin_for_subpixel_bits(int subpixel_bits) {
  const int bits = std::clamp(subpixel_bits, 1, 16);
  return 2.0 * std::ldexp(1.0, -bits) + 1.0 / 64.0;
}

bool segment_may_cover_a_sample(const SampleGrid& grid, float x1, float y1, float x2, float y2) {
  const auto& m = grid.mvp;
  // gl_Position of both end points, as the vertex stage makes it from the 32-bit coordinates.
  const double c0x = m[0] * double(x1) + m[4] * double(y1) + m[12];
  const double c0y = m[1] * double(x1) + m[5] * double(y1) + m[13];
  const double c0w = m[3] * double(x1) + m[7] * double(y1) + m[15];
  const double c1x = m[0] * double(x2) + m[4] * double(y2) + m[12];
  const double c1y = m[1] * double(x2) + m[5] * double(y2) + m[13];
  const double c1w = m[3] * double(x2) + m[7] * double(y2) + m[15];
  // Only the canvas's own projection (w = 1) is looked into; anything else is simply drawn.
  if (!(c0w > 0.5 && c0w < 2.0 && c1w > 0.5 && c1w < 2.0)) return true;
  const double n0x = c0x / c0w, n0y = c0y / c0w, n1x = c1x / c1w, n1y = c1y / c1w;

  // The geometry stage: end points in half-viewport pixels, the direction, the normal of half
  // the line width, and back to normalized units.
  const double hvx = 0.5 * std::max(grid.viewport_w, 1.0), hvy = 0.5 * std::max(grid.viewport_h, 1.0);
  const double dx = (n1x - n0x) * hvx, dy = (n1y - n0y) * hvy;
  const double len = std::sqrt(dx * dx + dy * dy);
  const double half = 0.5 * grid.line_width;

  // Window coordinates (the GL viewport from 0): the quad is A + t (B - A) + u O, t and u in
  // [0, 1] and [-1, 1].
  const double sx = 0.5 * grid.pixels_w, sy = 0.5 * grid.pixels_h;
  const double ax = (n0x + 1.0) * sx, ay = (n0y + 1.0) * sy;
  const double bx = (n1x + 1.0) * sx, by = (n1y + 1.0) * sy;
  if (len > kSearchedLength) return true;

  // The shader's rounding moves each end point by up to `e` pixels; its direction, taken from
  // their difference, turns by up to `turn` radians. A quad whose direction is that uncertain
  // may point anywhere: it is searched as the disc it may sweep.
  const double scale = std::max({hvx, hvy, sx, sy});
  const double e = kClipRounding * scale;
  const bool any_direction = len <= 4.0 * e + 2e-6;
  const double turn = any_direction ? 0.0 : std::asin(std::min(1.0, 2.0 * e / len));
  const double margin = grid.margin + e + half * turn * 1.01;
  const double reach = half + len + margin;

  const double min_x = std::min(ax, bx) - reach, max_x = std::max(ax, bx) + reach;
  const double min_y = std::min(ay, by) - reach, max_y = std::max(ay, by) + reach;
  if (max_x < 0.0 || max_y < 0.0 || min_x > grid.pixels_w || min_y > grid.pixels_h) return false;

  // In the quad's own frame (window pixels): along from A, across from the centre line. The
  // normal is perpendicular in half-viewport units; a viewport that is not exactly the
  // framebuffer scales it by less than a thousandth, well inside the margin.
  double ux = 1.0, uy = 0.0;
  if (!any_direction) {
    ux = (bx - ax) / std::max(std::hypot(bx - ax, by - ay), 1e-300);
    uy = (by - ay) / std::max(std::hypot(bx - ax, by - ay), 1e-300);
  }
  const double wlen = std::hypot(bx - ax, by - ay);
  const int px0 = std::max(0, static_cast<int>(std::floor(min_x)));
  const int px1 = std::min(grid.pixels_w - 1, static_cast<int>(std::floor(max_x)));
  const int py0 = std::max(0, static_cast<int>(std::floor(min_y)));
  const int py1 = std::min(grid.pixels_h - 1, static_cast<int>(std::floor(max_y)));
  const double across_limit = half * std::max(sx / hvx, sy / hvy) + margin;
  for (int py = py0; py <= py1; ++py) {
    for (int px = px0; px <= px1; ++px) {
      for (const auto& s : grid.samples) {
        const double qx = px + s[0] - ax, qy = py + s[1] - ay;
        if (any_direction) {
          if (qx * qx + qy * qy <= reach * reach) return true;
          continue;
        }
        const double along = qx * ux + qy * uy;
        const double across = -qx * uy + qy * ux;
        if (along >= -margin && along <= wlen + margin && std::fabs(across) <= across_limit) return true;
      }
    }
  }
  return false;
}

void append_covering_segments(const SampleGrid& grid, std::span<const double> flat7, std::size_t first,
                              std::size_t count, std::uint32_t base, std::vector<std::uint32_t>& out) {
  const double* s = flat7.data() + first * kSegmentStride;
  for (std::size_t j = 0; j < count; ++j, s += kSegmentStride) {
    if (!segment_may_cover_a_sample(grid, static_cast<float>(s[kSegX1]), static_cast<float>(s[kSegY1]),
                                    static_cast<float>(s[kSegX2]), static_cast<float>(s[kSegY2])))
      continue;
    const auto v = static_cast<std::uint32_t>(base + 2 * j);
    out.push_back(v);
    out.push_back(v + 1);
  }
}

}  // namespace velkora::view
