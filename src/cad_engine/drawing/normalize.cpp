#include "cad_engine/drawing/normalize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "platform/text_forms.h"

namespace velkora {

namespace {

constexpr const char* kNotMultipleOf7 = "buffer size must be a multiple of 7";
constexpr const char* kNonFinite = "line buffer contains non-finite values (nan/inf)";

void check_size(std::span<const double> buf) {
  if (buf.size() % 7 != 0) throw BufferError(kNotMultipleOf7);
}

void check_finite(std::span<const double> buf) {
  for (double v : buf)
    if (!std::isfinite(v)) throw BufferError(kNonFinite);
}

struct Box {
  double xmin, ymin, xmax, ymax;
};

// Bounding box of the end points of a non-empty buffer.
Box end_point_box(std::span<const double> buf) {
  Box b{buf[0], buf[1], buf[0], buf[1]};
  for (std::size_t i = 0; i < buf.size(); i += 7) {
    b.xmin = std::min({b.xmin, buf[i], buf[i + 2]});
    b.xmax = std::max({b.xmax, buf[i], buf[i + 2]});
    b.ymin = std::min({b.ymin, buf[i + 1], buf[i + 3]});
    b.ymax = std::max({b.ymax, buf[i + 1], buf[i + 3]});
  }
  return b;
}

// The end-point box of a non-empty buffer, checking every value (colours included) for NaN and
// infinity on the same pass: the policy reads a large scene once instead of twice.
Box finite_end_point_box(std::span<const double> buf) {
  Box b{buf[0], buf[1], buf[0], buf[1]};
  bool finite = true;
  for (std::size_t i = 0; i < buf.size(); i += 7) {
    const double* s = buf.data() + i;
    finite = finite && std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]) &&
             std::isfinite(s[3]) && std::isfinite(s[4]) && std::isfinite(s[5]) && std::isfinite(s[6]);
    b.xmin = std::min({b.xmin, s[0], s[2]});
    b.xmax = std::max({b.xmax, s[0], s[2]});
    b.ymin = std::min({b.ymin, s[1], s[3]});
    b.ymax = std::max({b.ymax, s[1], s[3]});
  }
  if (!finite) throw BufferError(kNonFinite);
  return b;
}

std::vector<double> shifted_copy(std::span<const double> buf, double cx, double cy) {
  std::vector<double> out(buf.begin(), buf.end());
  for (std::size_t i = 0; i < out.size(); i += 7) {
    out[i] -= cx;
    out[i + 2] -= cx;
    out[i + 1] -= cy;
    out[i + 3] -= cy;
  }
  return out;
}

// Largest coordinate magnitude after subtracting (cx, cy), without building the shifted buffer:
// the same arithmetic as flat7_max_abs_xy over a shifted copy.
double max_abs_shifted(std::span<const double> buf, double cx, double cy) {
  double m = 0.0;
  for (std::size_t i = 0; i < buf.size(); i += 7) {
    m = std::max({m, std::fabs(buf[i] - cx), std::fabs(buf[i + 1] - cy),
                  std::fabs(buf[i + 2] - cx), std::fabs(buf[i + 3] - cy)});
  }
  return m;
}

// The k-th and (k+1)-th smallest (from 0) of n values given by get(i), exactly (the second only
// when k + 1 < n). Large scenes have tens of millions of end points, so instead of a full
// selection over a copy, a sorted sample brackets the wanted ranks, one streaming pass counts the
// values below the bracket and keeps those inside it, and only that small set is selected from.
// The sample is taken at fixed strides, so the work (not only the result) is the same on every
// run; when the bracket misses, a full selection gives the answer.
template <class Get>
std::pair<double, double> kth_pair(std::size_t n, std::size_t k, const Get& get) {
  auto select = [](std::vector<double>& v, std::size_t r) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(r), v.end());
    const double first = v[r];
    double second = first;
    if (r + 1 < v.size()) second = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(r) + 1, v.end());
    return std::make_pair(first, second);
  };
  auto full = [&] {
    std::vector<double> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = get(i);
    return select(all, k);
  };
  if (n <= 8192) return full();
  const std::size_t m = std::max<std::size_t>(1024, static_cast<std::size_t>(4.0 * std::sqrt(static_cast<double>(n))));
  const std::size_t stride = n / m;
  std::vector<double> sample(m);
  for (std::size_t j = 0; j < m; ++j) sample[j] = get(j * stride);
  std::sort(sample.begin(), sample.end());
  const double pos = static_cast<double>(k) / static_cast<double>(n) * static_cast<double>(m);
  const double delta = 3.0 * std::sqrt(static_cast<double>(m)) + 2.0;
  const std::size_t ilo = pos > delta ? static_cast<std::size_t>(pos - delta) : 0;
  const std::size_t ihi = std::min(m - 1, static_cast<std::size_t>(pos + delta));
  const double lo = ilo == 0 ? -std::numeric_limits<double>::infinity() : sample[ilo];
  const double hi = ihi == m - 1 ? std::numeric_limits<double>::infinity() : sample[ihi];
  std::size_t below = 0;
  std::vector<double> inside;
  inside.reserve(static_cast<std::size_t>(static_cast<double>(n) * static_cast<double>(ihi - ilo + 1) /
                                          static_cast<double>(m) * 1.25) + 16);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = get(i);
    if (x < lo) ++below;
    else if (x <= hi) inside.push_back(x);
  }
  // Both ranks must fall inside the bracket (the second may be the last value overall).
  if (k < below || k + 1 - below >= inside.size() + (k + 1 == n ? 1 : 0)) return full();
  return select(inside, k - below);
}

// Median of n values (the mean of the two middle ones for an even count).
template <class Get>
double median_of(std::size_t n, const Get& get) {
  if (n % 2 == 1) return kth_pair(n, n / 2, get).first;
  const auto [lo, hi] = kth_pair(n, n / 2 - 1, get);
  return (lo + hi) / 2.0;
}

struct AxisSpread {
  double median, mad, vmin, vmax;
};

// Median, median absolute deviation and range of one axis (0 = x, 1 = y) over both end points
// of every segment, read in place from the buffer.
AxisSpread axis_spread(std::span<const double> buf, int axis) {
  // One contiguous copy of the axis: the selections below stream over it several times, and
  // reading two of every seven numbers of the buffer would cost three times the memory traffic.
  const std::size_t n = 2 * (buf.size() / 7);
  std::vector<double> vals(n);
  for (std::size_t k = 0; k < n / 2; ++k) {
    vals[2 * k] = buf[7 * k + static_cast<std::size_t>(axis)];
    vals[2 * k + 1] = buf[7 * k + 2 + static_cast<std::size_t>(axis)];
  }
  AxisSpread s{};
  const auto [mn, mx] = std::minmax_element(vals.begin(), vals.end());
  s.vmin = *mn;
  s.vmax = *mx;
  s.median = median_of(n, [&vals](std::size_t i) { return vals[i]; });
  const double med = s.median;
  s.mad = median_of(n, [&vals, med](std::size_t i) { return std::fabs(vals[i] - med); });
  // A mostly constant axis would make every other value an outlier; give it a small width
  // taken from the axis' own range.
  if (s.mad <= 0.0) s.mad = std::max(1.0, (s.vmax - s.vmin) * 0.0001);
  return s;
}

struct MadCenter {
  double cx, cy;
  std::size_t inliers;
};

MadCenter mad_center(std::span<const double> buf, double mad_factor) {
  // The two axes are independent; on a large scene each takes a noticeable time.
  AxisSpread sx{};
  std::thread x_axis([&sx, buf] { sx = axis_spread(buf, 0); });
  const AxisSpread sy = axis_spread(buf, 1);
  x_axis.join();
  const double factor = std::max(1.0, mad_factor);
  const double thr_x = factor * sx.mad;
  const double thr_y = factor * sy.mad;

  std::size_t count = 0;
  Box box{0, 0, 0, 0};
  for (std::size_t i = 0; i < buf.size(); i += 7) {
    const double x1 = buf[i], y1 = buf[i + 1], x2 = buf[i + 2], y2 = buf[i + 3];
    if (std::fabs(x1 - sx.median) > thr_x || std::fabs(y1 - sy.median) > thr_y ||
        std::fabs(x2 - sx.median) > thr_x || std::fabs(y2 - sy.median) > thr_y)
      continue;
    if (count == 0) box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    box.xmin = std::min({box.xmin, x1, x2});
    box.xmax = std::max({box.xmax, x1, x2});
    box.ymin = std::min({box.ymin, y1, y2});
    box.ymax = std::max({box.ymax, y1, y2});
    ++count;
  }
  if (count == 0) return {sx.median, sy.median, 0};
  return {(box.xmin + box.xmax) / 2.0, (box.ymin + box.ymax) / 2.0, count};
}

bool segment_inside(const double* s, double max_abs) {
  return std::fabs(s[0]) <= max_abs && std::fabs(s[1]) <= max_abs && std::fabs(s[2]) <= max_abs &&
         std::fabs(s[3]) <= max_abs;
}

std::string grouped(std::size_t n) { return platform::format_int_grouped(static_cast<std::int64_t>(n)); }

}  // namespace

CenterShift colored_flat7_subtract_bbox_center(std::span<const double> buf) {
  check_size(buf);
  if (buf.empty()) return {};
  check_finite(buf);
  const Box b = end_point_box(buf);
  const double cx = (b.xmin + b.xmax) / 2.0;
  const double cy = (b.ymin + b.ymax) / 2.0;
  return {shifted_copy(buf, cx, cy), cx, cy};
}

MadCenterShift colored_flat7_subtract_mad_center(std::span<const double> buf, double mad_factor) {
  check_size(buf);
  if (buf.empty()) return {};
  check_finite(buf);
  const MadCenter c = mad_center(buf, mad_factor);
  return {shifted_copy(buf, c.cx, c.cy), c.cx, c.cy, c.inliers};
}

std::vector<std::uint8_t> flat7_inlier_segment_mask(std::span<const double> buf, double max_abs) {
  check_size(buf);
  const std::size_t n = buf.size() / 7;
  if (max_abs <= 0.0) return std::vector<std::uint8_t>(n, 1);
  std::vector<std::uint8_t> mask(n);
  for (std::size_t k = 0; k < n; ++k) mask[k] = segment_inside(buf.data() + 7 * k, max_abs) ? 1 : 0;
  return mask;
}

double median_value(std::span<const double> values) {
  if (values.empty()) return 0.0;
  return median_of(values.size(), [values](std::size_t i) { return values[i]; });
}

double flat7_max_abs_xy(std::span<const double> buf) {
  check_size(buf);
  return max_abs_shifted(buf, 0.0, 0.0);
}

OriginPolicyResult apply_origin_policy(std::vector<double> world, GeometryLoadStats& stats,
                                       double limit) {
  check_size(world);
  OriginPolicyResult r;
  const std::size_t n = world.size() / 7;
  r.segments_before = n;
  if (n == 0) return r;

  // Step 1: bounding-box centre. Its extent is measured without a shifted copy; the buffer is
  // shifted once, in place, by whichever origin the policy settles on.
  const Box b = finite_end_point_box(world);
  double ox = (b.xmin + b.xmax) / 2.0;
  double oy = (b.ymin + b.ymax) / 2.0;
  double m = max_abs_shifted(world, ox, oy);

  if (m > limit) {
    // Step 2: a few far-away entities (map-grid leftovers) can pull the box centre away from the
    // drawing itself; a median-based centre finds where most of the geometry lies.
    const MadCenter c = mad_center(world, 6.0);
    if (static_cast<double>(c.inliers) >= static_cast<double>(n) * 0.5 &&
        (std::fabs(c.cx - ox) > limit || std::fabs(c.cy - oy) > limit)) {
      const double m_classic = m;
      ox = c.cx;
      oy = c.cy;
      m = max_abs_shifted(world, ox, oy);
      stats.add_warning("normalize: MAD-merkez kullanıldı (" + grouped(c.inliers) + "/" +
                        grouped(n) + " normal segment) — classic |max|=" +
                        platform::format_g(m_classic, 3) + " → " + platform::format_g(m, 3));
    }
  }

  for (std::size_t i = 0; i < world.size(); i += 7) {
    world[i] -= ox;
    world[i + 2] -= ox;
    world[i + 1] -= oy;
    world[i + 3] -= oy;
  }
  r.origin_x = ox;
  r.origin_y = oy;

  if (m > limit) {
    // Step 3: whatever still lies beyond the limit cannot be drawn in 32-bit vertex data; drop it
    // when it is the minority, otherwise keep everything and say the drawing looks broken.
    std::vector<std::uint8_t> keep = flat7_inlier_segment_mask(world, limit);
    std::size_t n_keep = 0;
    for (auto k : keep) n_keep += k;
    const std::size_t n_drop = n - n_keep;
    if (n_drop > 0 && static_cast<double>(n_keep) >= static_cast<double>(n) * 0.5) {
      std::size_t w = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (!keep[k]) continue;
        if (w != k) std::copy_n(world.begin() + 7 * k, 7, world.begin() + 7 * w);
        ++w;
      }
      world.resize(7 * w);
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
                                            double limit) {
  const std::size_t n = buf.size() / 9;
  std::size_t w = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double* t = buf.data() + 9 * k;
    bool inside = true;
    for (int c = 0; c < 6; ++c) inside = inside && std::fabs(t[c]) <= limit;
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
