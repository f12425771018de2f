#pragma once
// Moving a drawing's geometry to a load origin near its centre, so that the 32-bit vertex data
// of the view stays precise and within DEFAULT_FLOAT32_VBO_MAX_ABS, and the origin policy the
// load worker applies (bounding-box centre, median-based centre, removal of far geometry).
//
// The buffer operations return new buffers and never change their input. Size and finiteness
// failures throw BufferError (line_buffer.h) with the same texts as the line buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cad_engine/drawing/load/load_stats.h"
#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora {

// The coordinate limit of the origin policy (inclusive).
inline constexpr double ORIGIN_LIMIT = DEFAULT_FLOAT32_VBO_MAX_ABS;

struct CenterShift {
  std::vector<double> buf;
  double cx = 0.0;
  double cy = 0.0;
};

struct MadCenterShift {
  std::vector<double> buf;
  double cx = 0.0;
  double cy = 0.0;
  std::size_t inliers = 0;
};

// Shifts a Flat7Buffer by the centre of its end points' bounding box. Empty input gives
// (empty, 0, 0). Throws on a size not a multiple of 7 and on non-finite values.
CenterShift colored_flat7_subtract_bbox_center(std::span<const double> buf);

// Shifts a Flat7Buffer by a centre that ignores outliers: the bounding-box centre of the
// segments within mad_factor (at least 1) median absolute deviations of the median on both
// axes, or the medians themselves when no segment qualifies. Empty input gives (empty, 0, 0, 0).
MadCenterShift colored_flat7_subtract_mad_center(std::span<const double> buf,
                                                 double mad_factor = 6.0);

// One flag per segment: all four coordinates within ±max_abs (inclusive). max_abs <= 0 gives
// all true. No finiteness check.
std::vector<std::uint8_t> flat7_inlier_segment_mask(std::span<const double> buf, double max_abs);

// Largest |x1|, |y1|, |x2|, |y2| over all segments; 0 for an empty buffer.
double flat7_max_abs_xy(std::span<const double> buf);

// Median of the values (the mean of the two middle ones for an even count), exactly; for the
// median-based centre and its tests. Empty input gives 0.
double median_value(std::span<const double> values);

// Outcome of the origin policy on one load's world line buffer.
struct OriginPolicyResult {
  std::vector<double> buf;   // shifted, far segments removed when the policy removed them
  double origin_x = 0.0;
  double origin_y = 0.0;
  std::size_t segments_before = 0;
  // Segments (and fill triangles) with a coordinate farther than `reach` in x or y from
  // (body_x, body_y), the centre of the drawing's body in shifted coordinates, are removed; the
  // reach is the limit, or four times the body's half extent when that is larger. Without a
  // known body: the limit about the origin.
  double reach = ORIGIN_LIMIT;
  double body_x = 0.0;
  double body_y = 0.0;
  // Empty when every segment stays; otherwise one flag per original segment (1 = kept), to be
  // applied to every per-segment list with keep_by_mask.
  std::vector<std::uint8_t> keep;
};

// Applies the origin policy to the world-coordinate line buffer (taken over; shifted in place
// so that no second copy of a large scene is made) and records its warnings in `stats`.
// A drawing that reaches beyond the limit about its box centre may be moved to its median-based
// centre (far leftovers pulling the box away); then the segments beyond the reach about the
// body (see OriginPolicyResult) are removed when they are the minority. The body itself is never removed,
// however wide: its kept coordinates may exceed the limit (32-bit vertex data still resolves
// 0.01 units up to about 131000).
// Throws BufferError for a size not a multiple of 7 or non-finite values.
OriginPolicyResult apply_origin_policy(std::vector<double> world, GeometryLoadStats& stats,
                                       double limit = ORIGIN_LIMIT);

// The entries of `v` whose flag is set, in order. `v` must be as long as `keep`.
template <typename T>
std::vector<T> keep_by_mask(const std::vector<T>& v, const std::vector<std::uint8_t>& keep) {
  std::vector<T> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size() && i < keep.size(); ++i)
    if (keep[i]) out.push_back(v[i]);
  return out;
}

// Keeps the fill triangles (Flat9Buffer, already shifted to the load origin) whose six corner
// coordinates lie within ±limit of (cx, cy) (the origin policy's reach about the drawing's
// body); when some are removed, records the warning in `stats`.
std::vector<double> drop_far_fill_triangles(std::vector<double> shifted_flat9,
                                            GeometryLoadStats& stats,
                                            double limit = ORIGIN_LIMIT, double cx = 0.0,
                                            double cy = 0.0);

}  // namespace velkora
