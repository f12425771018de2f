#include "cad_engine/drawing/load/normalize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <thread>

#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora {

namespace {

// Segments within this many times the half extent of the drawing's body, about its centre, are
// kept (never less than the limit).
constexpr double kBodyReachFactor = 4.0;

constexpr const char* kNotMultipleOf7 = "buffer size must be a multiple of 7";
constexpr const char* kNonFinite = "line buffer contains non-finite values (nan/inf)";

void check_size(std::span<const double> buf) {
  if (buf.size() % kSegmentStride != 0) throw BufferError(kNotMultipleOf7);
}

// ---- splitting a pass over a large buffer ------------------------------------------------------
//
// A large plan has tens of millions of segments, a gigabyte of numbers; one core reads that at a
// fraction of what the memory delivers to several. Each pass below is split into contiguous runs of
// segments whose partial results are combined in run order, so the outcome is the one a single
// front-to-back pass gives, bit for bit, whatever the number of runs.

constexpr std::size_t kSegmentsPerRun = std::size_t{1} << 17;
constexpr std::size_t kMaxRuns = 8;

// How many runs a pass over n segments is split into (1 for ordinary drawings).
std::size_t run_count(std::size_t n) {
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(n / kSegmentsPerRun, 1, std::min(cores, kMaxRuns));
}

// Calls body(run, first, last) for `runs` contiguous ranges of the segments [0, n), the first on
// the calling thread and the others on helper threads that have all ended when this returns. An
// error of any run is raised here; a helper thread that cannot be started leaves its run to the
// calling thread.
template <class Body>
void for_each_run(std::size_t n, std::size_t runs, const Body& body) {
  if (runs <= 1) {
    body(std::size_t{0}, std::size_t{0}, n);
    return;
  }
  std::vector<std::exception_ptr> errors(runs);
  auto run = [&](std::size_t r) {
    try {
      body(r, n * r / runs, n * (r + 1) / runs);
    } catch (...) {
      errors[r] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(runs - 1);
  std::size_t started = 1;
  try {
    for (; started < runs; ++started) helpers.emplace_back(run, started);
  } catch (...) {
    platform::log_ignored("normalize: start a helper thread, its runs go to the calling thread");
  }
  run(0);
  for (std::size_t r = started; r < runs; ++r) run(r);
  for (auto& t : helpers) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

// ---- boxes -----------------------------------------------------------------------------------

// The end points' bounding box. Where equal minima (or maxima) differ only in the sign of zero, the
// first one in buffer order stands, as in a plain running minimum.
struct Box {
  double xmin, ymin, xmax, ymax;

  static Box of_segment(const double* s) {
    return {std::min(s[kSegX1], s[kSegX2]), std::min(s[kSegY1], s[kSegY2]), std::max(s[kSegX1], s[kSegX2]),
            std::max(s[kSegY1], s[kSegY2])};
  }
  void add_segment(const double* s) {
    xmin = std::min({xmin, s[kSegX1], s[kSegX2]});
    xmax = std::max({xmax, s[kSegX1], s[kSegX2]});
    ymin = std::min({ymin, s[kSegY1], s[kSegY2]});
    ymax = std::max({ymax, s[kSegY1], s[kSegY2]});
  }
  // Joins the box of a later run: only a strictly smaller (larger) value replaces.
  void add_box(const Box& later) {
    if (later.xmin < xmin) xmin = later.xmin;
    if (later.ymin < ymin) ymin = later.ymin;
    if (xmax < later.xmax) xmax = later.xmax;
    if (ymax < later.ymax) ymax = later.ymax;
  }
};

// The end-point box of a non-empty buffer, checking every value (colours included) for NaN and
// infinity on the same pass: the policy reads a large scene once instead of twice.
Box finite_end_point_box(std::span<const double> buf) {
  const std::size_t n = buf.size() / kSegmentStride;
  const std::size_t runs = run_count(n);
  std::vector<Box> boxes(runs);
  std::vector<std::uint8_t> finite(runs, 1);
  for_each_run(n, runs, [&](std::size_t r, std::size_t first, std::size_t last) {
    if (first == last) return;
    Box b = Box::of_segment(buf.data() + kSegmentStride * first);
    bool ok = true;
    for (std::size_t k = first; k < last; ++k) {
      const double* s = buf.data() + kSegmentStride * k;
      ok = ok && std::isfinite(s[kSegX1]) && std::isfinite(s[kSegY1]) && std::isfinite(s[kSegX2]) &&
           std::isfinite(s[kSegY2]) && std::isfinite(s[kSegR]) && std::isfinite(s[kSegG]) &&
           std::isfinite(s[kSegB]);
      b.add_segment(s);
    }
    boxes[r] = b;
    finite[r] = ok ? 1 : 0;
  });
  if (std::find(finite.begin(), finite.end(), 0) != finite.end()) throw BufferError(kNonFinite);
  Box b = boxes[0];
  for (std::size_t r = 1; r < runs; ++r) b.add_box(boxes[r]);
  return b;
}

// Largest coordinate magnitude after subtracting (cx, cy), from the box alone: x - cx rounds
// monotonically in x, so the extremes of |x - cx| lie at the box's edges. The value equals that
// of a pass over the shifted buffer.
double max_abs_shifted(const Box& b, double cx, double cy) {
  return std::max({std::fabs(b.xmin - cx), std::fabs(b.xmax - cx), std::fabs(b.ymin - cy),
                   std::fabs(b.ymax - cy)});
}

void shift_segments(std::span<double> buf, std::size_t first, std::size_t last, double cx, double cy) {
  for (std::size_t k = first; k < last; ++k) {
    double* s = buf.data() + kSegmentStride * k;
    s[kSegX1] -= cx;
    s[kSegX2] -= cx;
    s[kSegY1] -= cy;
    s[kSegY2] -= cy;
  }
}

std::vector<double> shifted_copy(std::span<const double> buf, double cx, double cy) {
  std::vector<double> out(buf.begin(), buf.end());
  const std::size_t n = out.size() / kSegmentStride;
  for_each_run(n, run_count(n), [&](std::size_t, std::size_t first, std::size_t last) {
    shift_segments(out, first, last, cx, cy);
  });
  return out;
}

// All four coordinates within `reach` of (cx, cy), in x and in y (inclusive).
bool segment_near(const double* s, double cx, double cy, double reach) {
  return std::fabs(s[kSegX1] - cx) <= reach && std::fabs(s[kSegY1] - cy) <= reach &&
         std::fabs(s[kSegX2] - cx) <= reach && std::fabs(s[kSegY2] - cy) <= reach;
}

bool segment_inside(const double* s, double max_abs) {
  return std::fabs(s[kSegX1]) <= max_abs && std::fabs(s[kSegY1]) <= max_abs &&
         std::fabs(s[kSegX2]) <= max_abs && std::fabs(s[kSegY2]) <= max_abs;
}

// ---- exact order statistics --------------------------------------------------------------------
//
// The k-th and (k+1)-th smallest (from 0) of n values given by get(i), exactly. Large scenes have
// tens of millions of end points, so instead of a full selection over a copy, a sorted sample
// brackets the wanted ranks, one streaming pass counts the values below the bracket and keeps
// those inside it, and only that small set is selected from. The sample is taken at fixed
// strides, so the work (not only the result) is the same on every run; when the bracket misses, a
// full selection gives the answer. The kept values are selected from in index order, so that even
// the sign of a zero rank is the same however the streaming pass was split.

struct RankBracket {
  std::size_t n = 0;
  std::size_t k = 0;
  bool full = false;  // few values: select over all of them, no streaming pass
  double lo = 0.0;    // the pass keeps values in [lo, hi] and counts those below lo
  double hi = 0.0;
  double keep_fraction = 0.0;  // expected share of values kept, for reserving
};

// What a streaming pass gathered for one bracket over a run of the values.
struct RankGather {
  std::size_t below = 0;
  std::vector<double> inside;
};

// Feeds one run of a streaming pass into a RankGather. Whether a value lies below, inside or above
// the bracket is close to random in a large scene, so instead of branching on it every value is
// written to a small staging block and kept by advancing the block's fill; the block is emptied
// into the gathering when full and by finish().
class RankFeeder {
 public:
  RankFeeder(const RankBracket& b, std::size_t values) : lo_(b.lo), hi_(b.hi) {
    out_.inside.reserve(static_cast<std::size_t>(static_cast<double>(values) * b.keep_fraction * 1.25) + 16);
  }
  void take(double x) {
    const bool below = x < lo_;
    out_.below += below ? 1 : 0;
    stage_[staged_] = x;
    // !below rather than x >= lo: a NaN counts neither below nor inside.
    staged_ += (!below && x <= hi_) ? 1 : 0;
    if (staged_ == stage_.size()) flush();
  }
  RankGather finish() {
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    out_.inside.insert(out_.inside.end(), stage_.begin(), stage_.begin() + static_cast<std::ptrdiff_t>(staged_));
    staged_ = 0;
  }

  double lo_, hi_;
  RankGather out_;
  std::array<double, 256> stage_;
  std::size_t staged_ = 0;
};

template <class Get>
RankBracket rank_bracket(std::size_t n, std::size_t k, const Get& get) {
  RankBracket b;
  b.n = n;
  b.k = k;
  if (n <= 8192) {
    b.full = true;
    return b;
  }
  const std::size_t m = std::max<std::size_t>(1024, static_cast<std::size_t>(4.0 * std::sqrt(static_cast<double>(n))));
  const std::size_t stride = n / m;
  std::vector<double> sample(m);
  for (std::size_t j = 0; j < m; ++j) sample[j] = get(j * stride);
  std::sort(sample.begin(), sample.end());
  const double pos = static_cast<double>(k) / static_cast<double>(n) * static_cast<double>(m);
  const double delta = 3.0 * std::sqrt(static_cast<double>(m)) + 2.0;
  const std::size_t ilo = pos > delta ? static_cast<std::size_t>(pos - delta) : 0;
  const std::size_t ihi = std::min(m - 1, static_cast<std::size_t>(pos + delta));
  b.lo = ilo == 0 ? -std::numeric_limits<double>::infinity() : sample[ilo];
  b.hi = ihi == m - 1 ? std::numeric_limits<double>::infinity() : sample[ihi];
  b.keep_fraction = static_cast<double>(ihi - ilo + 1) / static_cast<double>(m);
  return b;
}

std::pair<double, double> select_pair(std::vector<double>& v, std::size_t r) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(r), v.end());
  const double first = v[r];
  double second = first;
  if (r + 1 < v.size()) second = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(r) + 1, v.end());
  return std::make_pair(first, second);
}

// The pair of ranks from the runs' gatherings (in run order), or from a full selection when the
// bracket is a full one or missed.
template <class Get>
std::pair<double, double> rank_pair(const RankBracket& b, std::vector<RankGather>& runs, const Get& get) {
  auto full = [&] {
    std::vector<double> all(b.n);
    for (std::size_t i = 0; i < b.n; ++i) all[i] = get(i);
    return select_pair(all, b.k);
  };
  if (b.full) return full();
  std::size_t below = 0;
  std::size_t kept = 0;
  for (const auto& g : runs) {
    below += g.below;
    kept += g.inside.size();
  }
  // Both ranks must fall inside the bracket (the second may be the last value overall).
  const std::size_t k = b.k;
  if (k < below || k + 1 - below >= kept + (k + 1 == b.n ? 1 : 0)) return full();
  std::vector<double> inside = std::move(runs[0].inside);
  inside.reserve(kept);
  for (std::size_t r = 1; r < runs.size(); ++r) {
    inside.insert(inside.end(), runs[r].inside.begin(), runs[r].inside.end());
    runs[r].inside = {};
  }
  return select_pair(inside, k - below);
}

// Which pair of ranks gives the median of n values (the mean of the two middle ones for an even
// count), and the median from that pair.
std::size_t median_rank(std::size_t n) { return n % 2 == 1 ? n / 2 : n / 2 - 1; }
double median_from(std::size_t n, std::pair<double, double> p) {
  return n % 2 == 1 ? p.first : (p.first + p.second) / 2.0;
}

// The end-point values of one axis of a buffer in the order x1, x2 of segment 0, x1, x2 of
// segment 1, ... (axis 1: the y values), read in place. Each end point's y follows its x.
struct AxisValues {
  const double* data;
  std::size_t axis;
  double operator()(std::size_t i) const {
    return data[kSegmentStride * (i >> 1) + kSegX1 + (kSegX2 - kSegX1) * (i & 1) + axis];
  }
};

struct AxisDeviation {
  AxisValues values;
  double median;
  double operator()(std::size_t i) const { return std::fabs(values(i) - median); }
};

// One streaming pass over the segments feeding both axes' brackets; the two values of each axis
// are fed in end-point order. `value(axis, v)` maps a coordinate to the ranked value.
template <class Value>
void gather_both_axes(std::span<const double> buf, const RankBracket (&brackets)[2],
                      std::vector<RankGather> (&gathered)[2], const Value& value) {
  const std::size_t n = buf.size() / kSegmentStride;
  const std::size_t runs = run_count(n);
  for (auto& g : gathered) g.assign(runs, RankGather{});
  const bool skip_x = brackets[0].full, skip_y = brackets[1].full;
  if (skip_x && skip_y) return;
  for_each_run(n, runs, [&](std::size_t r, std::size_t first, std::size_t last) {
    // Fed locally and handed over at the end: the runs' slots share cache lines.
    RankFeeder fx(brackets[0], skip_x ? 0 : 2 * (last - first));
    RankFeeder fy(brackets[1], skip_y ? 0 : 2 * (last - first));
    for (std::size_t k = first; k < last; ++k) {
      const double* s = buf.data() + kSegmentStride * k;
      if (!skip_x) {
        fx.take(value(0, s[kSegX1]));
        fx.take(value(0, s[kSegX2]));
      }
      if (!skip_y) {
        fy.take(value(1, s[kSegY1]));
        fy.take(value(1, s[kSegY2]));
      }
    }
    gathered[0][r] = fx.finish();
    gathered[1][r] = fy.finish();
  });
}

struct AxisSpread {
  double median, mad;
};

// Median and median absolute deviation of both axes over both end points of every segment, read
// in place from the buffer (`box`: the end points' bounding box, for widening a zero deviation).
void axis_spreads(std::span<const double> buf, const Box& box, AxisSpread (&out)[2]) {
  const std::size_t count = 2 * (buf.size() / kSegmentStride);
  const std::size_t rank = median_rank(count);
  const AxisValues values[2] = {{buf.data(), 0}, {buf.data(), 1}};
  std::vector<RankGather> gathered[2];

  const RankBracket med_brackets[2] = {rank_bracket(count, rank, values[0]),
                                       rank_bracket(count, rank, values[1])};
  gather_both_axes(buf, med_brackets, gathered, [](std::size_t, double v) { return v; });
  // The selections of the two axes are independent: one of them on a helper thread.
  double median[2];
  for_each_run(2, 2, [&](std::size_t a, std::size_t, std::size_t) {
    median[a] = median_from(count, rank_pair(med_brackets[a], gathered[a], values[a]));
  });

  const AxisDeviation deviation[2] = {{values[0], median[0]}, {values[1], median[1]}};
  const RankBracket mad_brackets[2] = {rank_bracket(count, rank, deviation[0]),
                                       rank_bracket(count, rank, deviation[1])};
  gather_both_axes(buf, mad_brackets, gathered,
                   [&median](std::size_t a, double v) { return std::fabs(v - median[a]); });
  const double vmin[2] = {box.xmin, box.ymin}, vmax[2] = {box.xmax, box.ymax};
  for_each_run(2, 2, [&](std::size_t a, std::size_t, std::size_t) {
    double mad = median_from(count, rank_pair(mad_brackets[a], gathered[a], deviation[a]));
    // A mostly constant axis would make every other value an outlier; give it a small width
    // taken from the axis' own range.
    if (mad <= 0.0) mad = std::max(1.0, (vmax[a] - vmin[a]) * 0.0001);
    out[a] = {median[a], mad};
  });
}

struct MadCenter {
  double cx, cy;
  std::size_t inliers;
  Box inlier_box;  // of the inliers' end points; meaningless without inliers
};

MadCenter mad_center(std::span<const double> buf, const Box& box, double mad_factor) {
  AxisSpread spread[2];
  axis_spreads(buf, box, spread);
  const AxisSpread& sx = spread[0];
  const AxisSpread& sy = spread[1];
  const double factor = std::max(1.0, mad_factor);
  const double thr_x = factor * sx.mad;
  const double thr_y = factor * sy.mad;

  const std::size_t n = buf.size() / kSegmentStride;
  const std::size_t runs = run_count(n);
  std::vector<std::size_t> counts(runs, 0);
  std::vector<Box> boxes(runs);
  for_each_run(n, runs, [&](std::size_t r, std::size_t first, std::size_t last) {
    std::size_t count = 0;
    Box b{0, 0, 0, 0};
    for (std::size_t k = first; k < last; ++k) {
      const double* s = buf.data() + kSegmentStride * k;
      if (std::fabs(s[kSegX1] - sx.median) > thr_x || std::fabs(s[kSegY1] - sy.median) > thr_y ||
          std::fabs(s[kSegX2] - sx.median) > thr_x || std::fabs(s[kSegY2] - sy.median) > thr_y)
        continue;
      if (count == 0) b = Box::of_segment(s);
      else b.add_segment(s);
      ++count;
    }
    counts[r] = count;
    boxes[r] = b;
  });
  std::size_t count = 0;
  Box inliers{0, 0, 0, 0};
  for (std::size_t r = 0; r < runs; ++r) {
    if (counts[r] == 0) continue;
    if (count == 0) inliers = boxes[r];
    else inliers.add_box(boxes[r]);
    count += counts[r];
  }
  if (count == 0) return {sx.median, sy.median, 0, inliers};
  return {(inliers.xmin + inliers.xmax) / 2.0, (inliers.ymin + inliers.ymax) / 2.0, count, inliers};
}

std::string grouped(std::size_t n) { return platform::format_int_grouped(static_cast<std::int64_t>(n)); }

}  // namespace

CenterShift colored_flat7_subtract_bbox_center(std::span<const double> buf) {
  check_size(buf);
  if (buf.empty()) return {};
  const Box b = finite_end_point_box(buf);
  const double cx = (b.xmin + b.xmax) / 2.0;
  const double cy = (b.ymin + b.ymax) / 2.0;
  return {shifted_copy(buf, cx, cy), cx, cy};
}

MadCenterShift colored_flat7_subtract_mad_center(std::span<const double> buf, double mad_factor) {
  check_size(buf);
  if (buf.empty()) return {};
  const Box b = finite_end_point_box(buf);
  const MadCenter c = mad_center(buf, b, mad_factor);
  return {shifted_copy(buf, c.cx, c.cy), c.cx, c.cy, c.inliers};
}

std::vector<std::uint8_t> flat7_inlier_segment_mask(std::span<const double> buf, double max_abs) {
  check_size(buf);
  const std::size_t n = buf.size() / kSegmentStride;
  if (max_abs <= 0.0) return std::vector<std::uint8_t>(n, 1);
  std::vector<std::uint8_t> mask(n);
  for (std::size_t k = 0; k < n; ++k) mask[k] = segment_inside(buf.data() + kSegmentStride * k, max_abs) ? 1 : 0;
  return mask;
}

double median_value(std::span<const double> values) {
  if (values.empty()) return 0.0;
  const auto get = [values](std::size_t i) { return values[i]; };
  const std::size_t n = values.size();
  const RankBracket b = rank_bracket(n, median_rank(n), get);
  std::vector<RankGather> gathered(1);
  if (!b.full) {
    RankFeeder feed(b, n);
    for (double v : values) feed.take(v);
    gathered[0] = feed.finish();
  }
  return median_from(n, rank_pair(b, gathered, get));
}

double flat7_max_abs_xy(std::span<const double> buf) {
  check_size(buf);
  double m = 0.0;
  for (std::size_t i = 0; i < buf.size(); i += kSegmentStride)
    m = std::max({m, std::fabs(buf[i + kSegX1]), std::fabs(buf[i + kSegY1]), std::fabs(buf[i + kSegX2]),
                  std::fabs(buf[i + kSegY2])});
  return m;
}

OriginPolicyResult apply_origin_policy(std::vector<double> world, GeometryLoadStats& stats,
                                       double limit) {
  check_size(world);
  OriginPolicyResult r;
  const std::size_t n = world.size() / kSegmentStride;
  r.segments_before = n;
  r.reach = limit;
  if (n == 0) return r;

  // Step 1: bounding-box centre. Its extent follows from the box without a shifted copy; the
  // buffer is shifted once, in place, by whichever origin the policy settles on.
  const Box b = finite_end_point_box(world);
  double ox = (b.xmin + b.xmax) / 2.0;
  double oy = (b.ymin + b.ymax) / 2.0;
  double m = max_abs_shifted(b, ox, oy);
  // Where segments are kept: within `reach` of the drawing body's centre (in shifted
  // coordinates), in x and in y; the limit about the origin until the body is known.
  double reach = limit;
  double body_x = 0.0, body_y = 0.0;

  if (m > limit) {
    // Step 2: a few far-away entities (map-grid leftovers) can pull the box centre away from the
    // drawing itself; a median-based centre finds where most of the geometry lies.
    const MadCenter c = mad_center(world, b, 6.0);
    if (static_cast<double>(c.inliers) >= static_cast<double>(n) * 0.5 &&
        (std::fabs(c.cx - ox) > limit || std::fabs(c.cy - oy) > limit)) {
      const double m_classic = m;
      ox = c.cx;
      oy = c.cy;
      m = max_abs_shifted(b, ox, oy);
      stats.add_warning("normalize: MAD-merkez kullanıldı (" + grouped(c.inliers) + "/" +
                        grouped(n) + " normal segment) — classic |max|=" +
                        platform::format_g(m_classic, 3) + " → " + platform::format_g(m, 3));
    }
    // The drawing's body is where the median-based inliers lie, about the origin now chosen; a
    // wide drawing (a 130 m hall in millimetres reaches 65000 units from its centre) is all body
    // and keeps every segment. Only what lies far beyond it, such as survey leftovers thousands
    // of kilometres away, is removed.
    if (c.inliers > 0 && limit > 0.0) {
      const Box& body = c.inlier_box;
      body_x = (body.xmin + body.xmax) / 2.0 - ox;
      body_y = (body.ymin + body.ymax) / 2.0 - oy;
      const double half = std::max(body.xmax - body.xmin, body.ymax - body.ymin) / 2.0;
      reach = std::max(limit, kBodyReachFactor * half);
    }
  }

  // The shift and, when something still lies beyond the reach, the inside test of step 3 share
  // one pass over the buffer.
  const bool test_inside = m > limit && limit > 0.0;
  std::vector<std::uint8_t> keep;
  if (test_inside) keep.resize(n);
  const std::size_t runs = run_count(n);
  std::vector<std::size_t> inside(runs, 0);
  for_each_run(n, runs, [&](std::size_t run, std::size_t first, std::size_t last) {
    shift_segments(world, first, last, ox, oy);
    if (!test_inside) return;
    std::size_t count = 0;
    for (std::size_t k = first; k < last; ++k) {
      const bool in = segment_near(world.data() + kSegmentStride * k, body_x, body_y, reach);
      keep[k] = in ? 1 : 0;
      count += in ? 1 : 0;
    }
    inside[run] = count;
  });
  r.origin_x = ox;
  r.origin_y = oy;
  r.reach = reach;
  r.body_x = body_x;
  r.body_y = body_y;

  if (test_inside) {
    // Step 3: whatever lies beyond the drawing's body is no part of the drawing; drop it when it
    // is the minority, otherwise keep everything and say the drawing looks broken.
    std::size_t n_keep = 0;
    for (std::size_t c : inside) n_keep += c;
    const std::size_t n_drop = n - n_keep;
    if (n_drop > 0 && static_cast<double>(n_keep) >= static_cast<double>(n) * 0.5) {
      std::size_t w = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (!keep[k]) continue;
        if (w != k) std::copy_n(world.begin() + kSegmentStride * k, kSegmentStride, world.begin() + kSegmentStride * w);
        ++w;
      }
      world.resize(kSegmentStride * w);
      world.shrink_to_fit();
      r.keep = std::move(keep);
      stats.add_warning("normalize: " + grouped(n_drop) +
                        " uzak segment sahneden çıkarıldı — DXF'in çoğunluğundan çok uzaktaki "
                        "entity'ler (CBS/UTM artığı). " +
                        grouped(n_keep) + " normal segment kalan.");
    } else if (n_drop > 0) {
      stats.add_warning("normalize: çoğunluk segment sınır dışı (" + grouped(n_drop) + "/" +
                        grouped(n) +
                        ") — DXF'in koordinat sistemi olağandışı, görüntü bozuk olabilir.");
    }
  }
  r.buf = std::move(world);
  return r;
}

std::vector<double> drop_far_fill_triangles(std::vector<double> buf, GeometryLoadStats& stats,
                                            double limit, double cx, double cy) {
  const std::size_t n = buf.size() / 9;
  std::size_t w = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double* t = buf.data() + 9 * k;
    bool inside = true;
    for (int c = 0; c < 6; ++c) inside = inside && std::fabs(t[c] - (c % 2 ? cy : cx)) <= limit;
    if (!inside) continue;
    if (w != k) std::copy_n(buf.begin() + 9 * k, 9, buf.begin() + 9 * w);
    ++w;
  }
  if (w == n) return buf;
  buf.resize(9 * w);
  buf.shrink_to_fit();
  stats.add_warning("normalize: " + grouped(n - w) +
                    " dolgu üçgeni sahneden çıkarıldı (uzak HATCH/SOLID).");
  return buf;
}

}  // namespace velkora
