#include "cad_engine/view/picking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "cad_engine/drawing/shapes/line_buffer.h"

namespace velkora::view {
namespace {

constexpr std::array<double, 5> kSegmentLadder{1.0, 1.45, 1.9, 2.5, 3.0};
constexpr std::array<double, 4> kInsertLadder{1.0, 1.5, 2.2, 3.0};
constexpr double kSegmentPickPixels = 22.0;
constexpr double kSegmentPickFloor = 0.25;  // drawing units: far zoomed in, 22 px is too little
constexpr double kCableFactor = 2.2;        // cables are picked from further away
constexpr double kInsertTightPixels = 18.0;
constexpr double kInsertPixels = 24.0;
constexpr double kDistanceTie = 1e-12;

// Squared distance from p to the nearest point of the segment a-b.
inline double point_segment_distance2(double px, double py, const double* s) {
  const double ax = s[kSegX1], ay = s[kSegY1];
  const double dx = s[kSegX2] - ax, dy = s[kSegY2] - ay;
  const double len2 = dx * dx + dy * dy;
  double t = ((px - ax) * dx + (py - ay) * dy) / std::max(len2, 1e-30);
  t = std::clamp(t, 0.0, 1.0);
  const double ex = ax + t * dx - px;
  const double ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

inline double segment_length(const double* s) {
  const double dx = s[kSegX2] - s[kSegX1], dy = s[kSegY2] - s[kSegY1];
  return std::sqrt(dx * dx + dy * dy);
}

bool column_fits(const StringColumn* col, std::size_t n) { return col && col->size() == n; }

// Squared distance in 32-bit from (px, py) to one segment of the compact index, branch-free.
inline float preselect_distance2(const float* s, float px, float py) {
  const float ax = s[0], ay = s[1];
  const float dx = s[2] - ax, dy = s[3] - ay;
  const float len2 = dx * dx + dy * dy;
  float t = ((px - ax) * dx + (py - ay) * dy) / std::max(len2, 1e-30f);
  t = std::min(std::max(t, 0.0f), 1.0f);
  const float ex = ax + t * dx - px, ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

// Appends the index of every segment whose 32-bit squared distance is at most lim2. Four
// segments at a time where SSE is there: clicks land anywhere, so clamping the projection by
// branches would mispredict about half the time, and the pass runs over millions of segments.
void preselect_segments(const std::vector<float>& xy, float px, float py, float lim2,
                        std::vector<std::size_t>& out) {
  const std::size_t n = xy.size() / 4;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128 vpx = _mm_set1_ps(px), vpy = _mm_set1_ps(py), vlim2 = _mm_set1_ps(lim2);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), tiny = _mm_set1_ps(1e-30f);
  for (; k + 4 <= n; k += 4) {
    // Rows are segments (x1 y1 x2 y2); transposed, each register holds one field of four.
    __m128 ax = _mm_loadu_ps(&xy[k * 4]);
    __m128 ay = _mm_loadu_ps(&xy[k * 4 + 4]);
    __m128 bx = _mm_loadu_ps(&xy[k * 4 + 8]);
    __m128 by = _mm_loadu_ps(&xy[k * 4 + 12]);
    _MM_TRANSPOSE4_PS(ax, ay, bx, by);
    const __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
    const __m128 len2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 num = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(vpx, ax), dx), _mm_mul_ps(_mm_sub_ps(vpy, ay), dy));
    __m128 t = _mm_div_ps(num, _mm_max_ps(len2, tiny));
    t = _mm_min_ps(_mm_max_ps(t, zero), one);
    const __m128 ex = _mm_sub_ps(_mm_add_ps(ax, _mm_mul_ps(t, dx)), vpx);
    const __m128 ey = _mm_sub_ps(_mm_add_ps(ay, _mm_mul_ps(t, dy)), vpy);
    const __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
    int mask = _mm_movemask_ps(_mm_cmple_ps(d2, vlim2));
    while (mask) {
      const int bit = __builtin_ctz(static_cast<unsigned>(mask));
      out.push_back(k + static_cast<std::size_t>(bit));
      mask &= mask - 1;
    }
  }
#endif
  for (; k < n; ++k) {
    if (preselect_distance2(&xy[k * 4], px, py) <= lim2) out.push_back(k);
  }
}

}  // namespace

std::vector<std::uint8_t> compute_pick_ranks(std::size_t n, const StringColumn* handles,
                                             const StringColumn* blocks) {
  std::vector<std::uint8_t> ranks(n, 0);
  const bool use_h = column_fits(handles, n);
  const bool use_b = column_fits(blocks, n);
  for (std::size_t k = 0; k < n; ++k) {
    if (use_h && !handles->at(k).empty()) {
      ranks[k] = 2;
    } else if (use_b && !blocks->at(k).empty()) {
      ranks[k] = 1;
    }
  }
  return ranks;
}

SegmentPickIndex build_segment_pick_index(std::span<const double> flat7) {
  SegmentPickIndex index;
  const std::size_t n = flat7.size() / kSegmentStride;
  index.xy.resize(n * 4);
  double m = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double* s = flat7.data() + k * kSegmentStride;
    for (std::size_t c = 0; c < 4; ++c) {
      index.xy[k * 4 + c] = static_cast<float>(s[c]);
      m = std::max(m, std::fabs(s[c]));
    }
  }
  index.max_abs = std::isfinite(m) ? m : 0.0;
  return index;
}

std::optional<std::size_t> pick_segment_local(std::span<const double> flat7,
                                              std::span<const std::uint8_t> ranks, double wx,
                                              double wy, double sx, double sy, bool cable_mode,
                                              const SegmentPickIndex* index) {
  const std::size_t n = flat7.size() / kSegmentStride;
  if (n == 0) return std::nullopt;
  SegmentPickIndex own;
  if (!index || index->xy.size() != n * 4) {
    own = build_segment_pick_index(flat7);
    index = &own;
  }
  double base = std::max({std::fabs(sx) * kSegmentPickPixels, std::fabs(sy) * kSegmentPickPixels,
                          kSegmentPickFloor});
  if (cable_mode) base *= kCableFactor;
  const double max_reach = base * kSegmentLadder.back();

  // Preselection in 32-bit: everything that could lie within the last ladder step. The margin
  // covers the rounding of coordinates and arithmetic to 32-bit (relative error near 1e-7,
  // allowed for a hundred times over).
  const double margin =
      1e-5 * (index->max_abs + std::fabs(wx) + std::fabs(wy) + max_reach) + 1e-9;
  const float lim = static_cast<float>(max_reach + margin);
  std::vector<std::size_t> near;
  preselect_segments(index->xy, static_cast<float>(wx), static_cast<float>(wy), lim * lim, near);

  // Exact distances of the preselected segments; the nearest decides the ladder step: the first
  // step that reaches it is the first step with any candidate.
  const double* s = flat7.data();
  std::vector<std::pair<std::size_t, double>> measured;
  measured.reserve(near.size());
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t k : near) {
    const double d = std::sqrt(point_segment_distance2(wx, wy, s + k * kSegmentStride));
    if (!(d <= max_reach)) continue;
    measured.emplace_back(k, d);
    nearest = std::min(nearest, d);
  }
  double reach = -1.0;
  for (double f : kSegmentLadder) {
    if (nearest <= base * f) {
      reach = base * f;
      break;
    }
  }
  if (reach < 0.0) return std::nullopt;

  // Within that step, for a symbol click: rank first, then distance, then length. A cable click
  // wants the line under the cursor: cables end at symbols, so most of a cable lies within reach
  // of one, and a symbol's edge must not win over the nearer cable. There the nearest segment
  // wins and, at equal distance, the loose one (lowest rank), then the longest.
  if (cable_mode) {
    std::optional<std::size_t> hit;
    int hit_rank = 0;
    double hit_len = -1.0;
    for (const auto& [k, d] : measured) {
      if (d - nearest > kDistanceTie) continue;
      const int rank = k < ranks.size() ? ranks[k] : 0;
      const double len = segment_length(s + k * kSegmentStride);
      // Strictly better only: on a full tie the earlier segment stays.
      if (!hit || rank < hit_rank || (rank == hit_rank && len > hit_len)) {
        hit = k;
        hit_rank = rank;
        hit_len = len;
      }
    }
    return hit;
  }
  int best_rank = -1;
  double best_dist = 0.0;
  std::vector<std::pair<std::size_t, double>> candidates;
  for (const auto& [k, d] : measured) {
    if (!(d <= reach)) continue;
    const int rank = k < ranks.size() ? ranks[k] : 0;
    if (rank > best_rank) {
      best_rank = rank;
      best_dist = d;
      candidates.clear();
    } else if (rank < best_rank) {
      continue;
    }
    best_dist = std::min(best_dist, d);
    candidates.emplace_back(k, d);
  }
  std::optional<std::size_t> hit;
  double hit_len = -1.0;
  for (const auto& [k, d] : candidates) {
    if (d - best_dist > kDistanceTie) continue;
    const double len = segment_length(s + k * kSegmentStride);
    if (len > hit_len) {  // strictly longer: equal lengths keep the earlier segment
      hit = k;
      hit_len = len;
    }
  }
  return hit;
}

std::optional<std::size_t> pick_insert_index(std::span<const double> xy, double wx, double wy,
                                             double sx, double sy, bool tight) {
  const std::size_t n = xy.size() / 2;
  if (n == 0) return std::nullopt;
  const double p = tight ? kInsertTightPixels : kInsertPixels;
  const double base = std::max({std::fabs(sx) * p, std::fabs(sy) * p, 1e-9});
  std::size_t best = 0;
  double best_d2 = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = xy[2 * i] - wx, dy = xy[2 * i + 1] - wy;
    const double d2 = dx * dx + dy * dy;
    if (d2 < best_d2) {
      best_d2 = d2;
      best = i;
    }
  }
  // The nearest point is within the first step that reaches anything; a tight pick has one step.
  const std::span<const double> ladder =
      tight ? std::span<const double>(kInsertLadder.data(), 1) : std::span<const double>(kInsertLadder);
  for (double f : ladder) {
    const double r = base * f;
    if (best_d2 <= r * r) return best;
  }
  return std::nullopt;
}

std::string trim_handle(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

InsertPickData insert_pick_data(const std::vector<InsertRef>& refs) {
  InsertPickData out;
  out.xy.reserve(refs.size() * 2);
  for (const InsertRef& r : refs) {
    out.xy.push_back(r.x);
    out.xy.push_back(r.y);
    std::string h = trim_handle(r.handle);
    if (!h.empty()) out.handles.insert(std::move(h));
  }
  return out;
}

std::string magic_pick_token(const MagicPickInput& in, double wx, double wy, double sx,
                             double sy) {
  const std::size_t n = in.flat7.size() / kSegmentStride;
  const auto hit = pick_segment_local(in.flat7, in.ranks, wx, wy, sx, sy, false, in.index);
  // Without a handle column every segment has the empty handle; a column of another length
  // only has entries for its own rows.
  const std::size_t handle_rows = in.handles ? in.handles->size() : n;
  if (hit && *hit < handle_rows && *hit < in.global_idx.size()) {
    if (in.handles && in.insert_handles) {
      const std::string h = trim_handle(in.handles->at(*hit));
      if (!h.empty() && in.insert_handles->count(h)) return "h|" + h;
    }
    if (!in.insert_xy.empty()) {
      if (auto i = pick_insert_index(in.insert_xy, wx, wy, sx, sy, true)) {
        return "i|" + std::to_string(*i);
      }
    }
    return "s|" + std::to_string(in.global_idx[*hit]);
  }
  if (!in.insert_xy.empty()) {
    if (auto i = pick_insert_index(in.insert_xy, wx, wy, sx, sy, false)) {
      return "i|" + std::to_string(*i);
    }
  }
  return "";
}

int cable_pick_index(std::span<const double> flat7, std::span<const std::uint8_t> ranks,
                     std::span<const int> global_idx, double wx, double wy, double sx, double sy,
                     const SegmentPickIndex* index) {
  const auto hit = pick_segment_local(flat7, ranks, wx, wy, sx, sy, true, index);
  if (hit && *hit < global_idx.size()) return global_idx[*hit];
  return -1;
}

}  // namespace velkora::view
