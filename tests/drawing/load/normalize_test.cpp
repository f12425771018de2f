/*
 * Checks how line segments in world coordinates are moved near the origin and how far leftovers
 * are removed. A buffer holds seven numbers per segment: two end points and a colour. The smaller
 * operations (box centre, median-based centre, limit mask) are checked first, then the origin
 * policy that chooses between the centres and drops segments, and last the helpers that apply its
 * result to parallel lists and fill triangles. Large inputs are compared with plain sorted or
 * single-loop references written in the tests, often for exact equality.
 */
#include "cad_engine/drawing/load/normalize.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace velkora {
namespace {

// The two end points of a segment, without its colour.
struct Seg {
  double x1, y1, x2, y2;
};

// Builds a buffer in which each segment has the same three unequal colour values, so a shift
// applied to the wrong column shows up in a comparison.
std::vector<double> flat7(std::initializer_list<Seg> segs) {
  std::vector<double> out;
  for (const auto& s : segs) out.insert(out.end(), {s.x1, s.y1, s.x2, s.y2, 0.5, 0.25, 1.0});
  return out;
}

// Reference median by sorting, for checking the selection used on large buffers.
double sorted_median(std::vector<double> v) {
  // Sorts its own copy, so the caller's order is kept. The input must not be empty: the even
  // branch would read before the first element.
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The x values span -10 to 30 and the y values 0 to 60, which puts the box centre at (10, 30). An
// empty buffer is valid input and gives a maximum of 0 and no inliers.
TEST(Normalize, BufferOperations) {
  const auto buf = flat7({{10, 20, 30, 60}, {-10, 0, 0, 40}});
  const auto bbox = colored_flat7_subtract_bbox_center(buf);
  EXPECT_DOUBLE_EQ(bbox.cx, 10.0);
  EXPECT_DOUBLE_EQ(bbox.cy, 30.0);
  const std::vector<double> expected = {0, -10, 20, 30, 0.5, 0.25, 1.0, -20, -30, -10, 10, 0.5, 0.25, 1.0};
  EXPECT_EQ(bbox.buf, expected);
  EXPECT_DOUBLE_EQ(flat7_max_abs_xy(bbox.buf), 30.0);
  EXPECT_DOUBLE_EQ(flat7_max_abs_xy({}), 0.0);

  const auto empty = colored_flat7_subtract_mad_center({});
  EXPECT_TRUE(empty.buf.empty());
  EXPECT_EQ(empty.inliers, 0u);

  // The mask is inclusive at the limit and all-true for a non-positive limit.
  const auto edge = flat7({{-50000, 0, 50000, 0}, {0, 0, 50000.001, 0}});
  // The first segment touches the limit at both ends and passes; the second has one end 0.001
  // beyond it, which is enough to fail the whole segment.
  EXPECT_EQ(flat7_inlier_segment_mask(edge, 50000.0), (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(flat7_inlier_segment_mask(edge, 0.0), (std::vector<std::uint8_t>{1, 1}));
}

TEST(Normalize, BufferErrors) {
  const std::vector<double> eight(8, 0.0);
  auto nan = flat7({{0, 0, 1, 1}});
  // Index 4 is a colour, not a coordinate, so this pins that all seven columns are checked for
  // finite values.
  nan[4] = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [buf, text] : {std::pair{eight, "buffer size must be a multiple of 7"},
                                  std::pair{nan, "line buffer contains non-finite values (nan/inf)"}}) {
    try {
      colored_flat7_subtract_bbox_center(buf);
      // Reached only if no exception was thrown; without it a call that accepts the bad buffer
      // would pass silently.
      ADD_FAILURE() << text;
    } catch (const BufferError& e) {
      EXPECT_STREQ(e.what(), text);
    }
    GeometryLoadStats stats;
    // The policy must refuse the same buffers and not return a partial result.
    EXPECT_THROW(apply_origin_policy(buf, stats), BufferError);
  }
}

// The limit here is 6 x 100 = 600 about the median 0. The four inliers span x from 0 to 300, hence
// the centre 150. All y values are 0, so that axis falls back to a deviation of 1.
TEST(Normalize, MadCentreWidensAZeroDeviationFromTheAxisRange) {
  // Six x values of 0: the deviation is 0 and becomes max(1, range / 10000) = 100, so a segment
  // 300 units out is still within 6 deviations; one a million units out is not.
  const auto buf = flat7({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {300, 0, 300, 0},
                          {1e6, 0, 1e6, 0}});
  const auto r = colored_flat7_subtract_mad_center(buf);
  EXPECT_EQ(r.inliers, 4u);
  EXPECT_DOUBLE_EQ(r.cx, 150.0);
  EXPECT_DOUBLE_EQ(r.cy, 0.0);
  // The x of the fifth segment: outliers do not influence the centre, but they stay in the buffer
  // and are shifted like the rest.
  EXPECT_DOUBLE_EQ(r.buf[7 * 4], 1e6 - 150.0);
}

// Sizes cover one and two elements, odd and even counts, and inputs long enough for sampling. The
// shapes are spread values, only four distinct values (0 to 3, so many ties at the median), and
// small negatives mixed with values up to 1e9.
TEST(Normalize, MedianOfLargeInputsMatchesSorting) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{9000}, std::size_t{50000},
                        std::size_t{50001}}) {
    for (int shape = 0; shape < 3; ++shape) {
      std::vector<double> v(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double r = u(rng);
        v[i] = shape == 0 ? r : shape == 1 ? std::floor(r * 4) : (i % 2 ? 1e9 * r : -r);
      }
      if (shape == 2) std::sort(v.begin(), v.end());  // sorted input: strided samples stay fair
      // Exact equality is intended: the selection has to find the very elements that sorting puts
      // in the middle, and average the two for an even count.
      EXPECT_EQ(median_value(v), sorted_median(v)) << n << " " << shape;
    }
  }
}

TEST(Normalize, MadCentreOfALargeBufferMatchesASortedReference) {
  // Large enough for the sampled selection; clustered, duplicated and far values mixed.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 3; ++round) {
    std::vector<double> buf;
    // The segment count changes from round to round, but each segment gives two values per axis,
    // so the medians here are always the mean of two middle values.
    const int n = 30001 + round;
    for (int i = 0; i < n; ++i) {
      const double r = u(rng);
      // About 30% of the segments start at exactly x = 100, 60% lie below 1000 and 10% reach up to
      // 1e7.
      double x = r < 0.3 ? 100.0 : (r < 0.9 ? 1000.0 * u(rng) : 1e7 * u(rng));
      // In round 2 the y values are 5, 6 or 7, and two thirds of them are 5. The median deviation
      // is therefore 0 and the fallback max(1, 2 x 0.0001) = 1 is used, which the other rounds do
      // not reach on this axis.
      double y = round == 2 ? 5.0 : 500.0 * u(rng) + (r > 0.95 ? 1e6 : 0.0);
      buf.insert(buf.end(), {x, y, x + u(rng), y + (i % 3), 0, 0, 0});
    }
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < buf.size(); i += 7) {
      xs.insert(xs.end(), {buf[i], buf[i + 2]});
      ys.insert(ys.end(), {buf[i + 1], buf[i + 3]});
    }
    // Median and median absolute deviation of one axis, with the same widening of a zero deviation
    // as the code under test. Change the two together.
    auto spread = [](const std::vector<double>& v) {
      const double med = sorted_median(v);
      std::vector<double> dev;
      for (double x : v) dev.push_back(std::fabs(x - med));
      double mad = sorted_median(dev);
      if (mad <= 0.0) {
        const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
        mad = std::max(1.0, (*mx - *mn) * 0.0001);
      }
      return std::pair{med, mad};
    };
    const auto [mx, madx] = spread(xs);
    const auto [my, mady] = spread(ys);
    std::size_t inliers = 0;
    // The box starts inside out, so the first inlier replaces all four bounds.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (std::size_t i = 0; i < buf.size(); i += 7) {
      bool in = true;
      // A segment counts as an inlier only if both of its ends lie within 6 deviations on both
      // axes; offsets 0 and 2 are the x values, 1 and 3 the y values.
      for (int c : {0, 2}) in = in && std::fabs(buf[i + c] - mx) <= 6 * madx;
      for (int c : {1, 3}) in = in && std::fabs(buf[i + c] - my) <= 6 * mady;
      if (!in) continue;
      ++inliers;
      x0 = std::min({x0, buf[i], buf[i + 2]});
      x1 = std::max({x1, buf[i], buf[i + 2]});
      y0 = std::min({y0, buf[i + 1], buf[i + 3]});
      y1 = std::max({y1, buf[i + 1], buf[i + 3]});
    }
    const auto r = colored_flat7_subtract_mad_center(buf);
    EXPECT_EQ(r.inliers, inliers) << round;
    // Compared without tolerance, which works because the centre is computed from four input
    // values by the same formula.
    EXPECT_EQ(r.cx, (x0 + x1) / 2.0) << round;
    EXPECT_EQ(r.cy, (y0 + y1) / 2.0) << round;
  }
}

// A scene with the origin, removal mask and warnings the policy must produce for it.
struct PolicyCase {
  const char* name;
  std::vector<double> world;
  double origin_x, origin_y;
  std::vector<std::uint8_t> keep;  // empty: nothing removed
  std::vector<std::string> warnings;
};

// In the second row the box centre is x = 1e6, which leaves a largest coordinate of 2e6. The
// median centre 0 has 2 of 4 segments as inliers and is taken, although the largest coordinate
// grows to 3e6. In the third row the median centre (50, 50) is only 50 units from the box centre
// (0, 50), so the box centre stays.
TEST(Normalize, OriginPolicyTable) {
  // In the row where nothing is removed, the 4/5 of the warning is not counted from the returned
  // origin: from (5e5, 5e5) all five segments are equally far out. It is counted about the
  // median-based centre near (0.5, 0), which has only the first segment close by.
  const std::vector<PolicyCase> cases = {
      {"within the limit keeps the box centre", flat7({{-50000, 0, 50000, 10}}), 0, 5, {}, {}},
      {"exactly half inliers take the median centre, exactly half inside removes the rest",
       flat7({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 3e6, 0}, {0, 0, -1e6, 0}}),
       0, 0, {1, 1, 0, 0},
       {"normalize: MAD-merkez kullanıldı (2/4 normal segment) — classic |max|=2e+06 → 3e+06",
        "normalize: 2 uzak segment sahneden çıkarıldı — DXF'in çoğunluğundan çok uzaktaki "
        "entity'ler (CBS/UTM artığı). 2 normal segment kalan."}},
      {"a median centre near the box centre is not taken",
       flat7({{0, 0, 100, 100}, {10, 10, 20, 20}, {-60000, 50, 60000, 50}}),
       0, 50, {1, 1, 0},
       {"normalize: 1 uzak segment sahneden çıkarıldı — DXF'in çoğunluğundan çok uzaktaki "
        "entity'ler (CBS/UTM artığı). 2 normal segment kalan."}},
      {"fewer than half near the body: nothing removed",
       flat7({{0, 0, 1, 0}, {1e6, 0, 1e6, 0}, {1e6, 0, 1e6, 0}, {0, 1e6, 0, 1e6}, {0, 1e6, 0, 1e6}}),
       5e5, 5e5, {},
       {"normalize: çoğunluk segment sınır dışı (4/5) — DXF'in koordinat sistemi olağandışı, "
        "görüntü bozuk olabilir."}},
      // A 130 m hall in millimetres about its centre: beyond the limit, but all of it is the
      // drawing's body, which is never removed.
      {"a wide drawing keeps its whole body",
       flat7({{-65000, -20000, 65000, -20000}, {65000, -20000, 65000, 20000}, {65000, 20000, -65000, 20000},
              {-65000, 20000, -65000, -20000}, {-65000, 0, -55000, 0}, {55000, 0, 65000, 0}}),
       0, 0, {}, {}},
      // The body reaches 20000 about its centre (the median-based inliers); two leftovers 200 m
      // out on either side are far beyond it and go, though the box centre stays put.
      {"leftovers far beyond the body go",
       flat7({{-20000, -20000, 20000, -20000}, {20000, -20000, 20000, 20000}, {20000, 20000, -20000, 20000},
              {-20000, 20000, -20000, -20000}, {-20000, 0, 20000, 0}, {0, -20000, 0, 20000}, {0, 0, 0, 0},
              {0, 0, 0, 0}, {195000, 0, 200000, 0}, {-200000, 0, -195000, 0}}),
       0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
       {"normalize: 2 uzak segment sahneden çıkarıldı — DXF'in çoğunluğundan çok uzaktaki "
        "entity'ler (CBS/UTM artığı). 8 normal segment kalan."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each row, so that warnings of one scene are not compared with those of the next.
    GeometryLoadStats stats;
    const auto r = apply_origin_policy(c.world, stats);
    EXPECT_DOUBLE_EQ(r.origin_x, c.origin_x);
    EXPECT_DOUBLE_EQ(r.origin_y, c.origin_y);
    // An empty mask and a mask of ones are different results: the policy returns an empty one when
    // it removes nothing.
    EXPECT_EQ(r.keep, c.keep);
    EXPECT_EQ(stats.warnings, c.warnings);
    // Counts the input segments, including those that were removed.
    EXPECT_EQ(r.segments_before, c.world.size() / 7);
    // The kept segments, in order, shifted by the origin; colours untouched.
    std::vector<double> expected;
    for (std::size_t k = 0; k < c.world.size() / 7; ++k) {
      if (!c.keep.empty() && !c.keep[k]) continue;
      const double* s = c.world.data() + 7 * k;
      // Uses the returned origin, so this checks that origin, mask and buffer agree with each
      // other; the origin itself was checked above.
      expected.insert(expected.end(), {s[0] - r.origin_x, s[1] - r.origin_y, s[2] - r.origin_x,
                                       s[3] - r.origin_y, s[4], s[5], s[6]});
    }
    EXPECT_EQ(r.buf, expected);
  }
}

TEST(Normalize, OriginPolicyOnALargeSceneMatchesAPlainReference) {
  // Large enough for the passes to be split over several threads: a plan in map-grid
  // coordinates with a tenth of its segments far away, so that every step of the policy runs
  // (median centre taken, far segments removed).
  std::mt19937_64 rng(5);
  // The fixed seed makes the scene the same on each run, and the braced lists below draw their
  // random numbers from left to right.
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::size_t n = 600000;
  std::vector<double> world;
  world.reserve(7 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // Every tenth segment, spread through the whole buffer, so that each thread's share contains
    // far segments and the kept ones must be joined in their original order.
    const bool far = i % 10 == 3;
    const double bx = far ? 4e9 : 5e6, by = far ? -3e9 : 3e6;
    const double x = bx + 40000.0 * u(rng), y = by + 30000.0 * u(rng);
    world.insert(world.end(), {x, y, x + u(rng), y - u(rng), u(rng), 0.5, 1.0});
  }

  std::vector<double> xs, ys;
  for (std::size_t i = 0; i < world.size(); i += 7) {
    xs.insert(xs.end(), {world[i], world[i + 2]});
    ys.insert(ys.end(), {world[i + 1], world[i + 3]});
  }
  // No widening of a zero deviation here: the coordinates are spread over tens of thousands of
  // units, so the deviation cannot be 0.
  auto spread = [](const std::vector<double>& v) {
    const double med = sorted_median(v);
    std::vector<double> dev;
    for (double x : v) dev.push_back(std::fabs(x - med));
    return std::pair{med, sorted_median(dev)};
  };
  const auto [mx, madx] = spread(xs);
  const auto [my, mady] = spread(ys);
  std::size_t inliers = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (std::size_t i = 0; i < world.size(); i += 7) {
    bool in = true;
    for (int c : {0, 2}) in = in && std::fabs(world[i + c] - mx) <= 6 * madx;
    for (int c : {1, 3}) in = in && std::fabs(world[i + c] - my) <= 6 * mady;
    if (!in) continue;
    // The box starts from the first inlier. Starting from 0 would pull it towards the world
    // origin, millions of units away from this plan.
    if (inliers++ == 0) {
      x0 = x1 = world[i];
      y0 = y1 = world[i + 1];
    }
    x0 = std::min({x0, world[i], world[i + 2]});
    x1 = std::max({x1, world[i], world[i + 2]});
    y0 = std::min({y0, world[i + 1], world[i + 3]});
    y1 = std::max({y1, world[i + 1], world[i + 3]});
  }
  const double ox = (x0 + x1) / 2.0, oy = (y0 + y1) / 2.0;
  std::vector<double> expected;
  std::vector<std::uint8_t> keep;
  for (std::size_t i = 0; i < world.size(); i += 7) {
    // Shifts first and tests the shifted values against the limit, because the comparison with the
    // result is made on the exact rounded differences.
    const double s[4] = {world[i] - ox, world[i + 1] - oy, world[i + 2] - ox, world[i + 3] - oy};
    // The plan measures about 40000 by 30000, so around its centre each coordinate stays near
    // 20000 or below and well inside 50000, while the far group is billions of units out.
    const bool in = std::all_of(s, s + 4, [](double v) { return std::fabs(v) <= 50000.0; });
    keep.push_back(in ? 1 : 0);
    if (in) expected.insert(expected.end(), {s[0], s[1], s[2], s[3], world[i + 4], world[i + 5], world[i + 6]});
  }
  // Checks the reference itself: it must have removed exactly the 60,000 far segments, or the
  // comparison below would prove less than intended.
  ASSERT_EQ(expected.size(), 7 * (n - n / 10));

  GeometryLoadStats stats;
  const auto r = apply_origin_policy(world, stats);
  EXPECT_EQ(r.origin_x, ox);
  EXPECT_EQ(r.origin_y, oy);
  EXPECT_EQ(r.keep, keep);
  ASSERT_EQ(r.buf.size(), expected.size());
  // Compares bytes, which is stricter than comparing numbers (0.0 and -0.0 differ), and does not
  // print millions of values on failure.
  EXPECT_EQ(std::memcmp(r.buf.data(), expected.data(), expected.size() * sizeof(double)), 0);
  ASSERT_EQ(stats.warnings.size(), 2u);
  // rfind with position 0 tests for a prefix. The end of the text holds rounded coordinate figures
  // and is not pinned.
  EXPECT_EQ(stats.warnings[0].rfind("normalize: MAD-merkez kullanıldı (540,000/600,000 normal segment)", 0), 0u)
      << stats.warnings[0];
  EXPECT_EQ(stats.warnings[1].rfind("normalize: 60,000 uzak segment", 0), 0u) << stats.warnings[1];

  // The box centre of the same scene, split or not, is the plain running box's.
  const auto bbox = colored_flat7_subtract_bbox_center(world);
  const auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.end());
  const auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.end());
  // Taken over all segments, far ones included, unlike the median-based centre above.
  EXPECT_EQ(bbox.cx, (*xmin + *xmax) / 2.0);
  EXPECT_EQ(bbox.cy, (*ymin + *ymax) / 2.0);
}

// An empty scene is not an error: it gives origin (0, 0) and no warning.
TEST(Normalize, OriginPolicyOfEmptyBufferIsZero) {
  GeometryLoadStats stats;
  const auto r = apply_origin_policy({}, stats);
  EXPECT_TRUE(r.buf.empty());
  EXPECT_EQ(r.origin_x, 0.0);
  EXPECT_EQ(r.origin_y, 0.0);
  EXPECT_TRUE(stats.warnings.empty());
}

// Lists that run parallel to the segments, such as ids, must be filtered with the same mask, or
// their entries would no longer line up with the segments.
TEST(Normalize, KeepByMaskAppliesToParallelLists) {
  const std::vector<std::uint32_t> ids = {5, 6, 7, 8};
  EXPECT_EQ(keep_by_mask(ids, {1, 0, 0, 1}), (std::vector<std::uint32_t>{5, 8}));
}

// A triangle takes nine numbers, three corners and a colour. One corner beyond the limit drops the
// whole triangle, and a corner exactly on it is kept.
TEST(Normalize, FarFillTrianglesAreDropped) {
  const std::vector<double> tris = {0, 0, 1, 0, 0, 1, 1, 0, 0,  // inside
                                    0, 0, 1, 0, 0, 50000.5, 0, 1, 0,  // one corner beyond
                                    -50000, 50000, 0, 0, 1, 1, 0, 0, 1};  // on the limit
  GeometryLoadStats stats;
  const auto kept = drop_far_fill_triangles(tris, stats);
  ASSERT_EQ(kept.size(), 18u);
  // The third triangle has moved up into the place of the dropped one, so the result has no gap.
  EXPECT_EQ(kept[9], -50000.0);
  EXPECT_EQ(stats.warnings,
            (std::vector<std::string>{"normalize: 1 dolgu üçgeni sahneden çıkarıldı (uzak HATCH/SOLID)."}));

  // The warning is added only if something was dropped.
  GeometryLoadStats none;
  EXPECT_EQ(drop_far_fill_triangles({0, 0, 1, 0, 0, 1, 1, 1, 1}, none).size(), 9u);
  EXPECT_TRUE(none.warnings.empty());
  EXPECT_TRUE(drop_far_fill_triangles({9e9, 0, 1, 0, 0, 1, 1, 1, 1}, none).empty());

  // About the body's centre (100, -200) with a reach of 10: x is measured from 100 and y from
  // -200, so only the first triangle stays.
  const std::vector<double> about_body = {95, -205, 105, -195, 100, -210, 1, 0, 0,  // within reach
                                          0, 0, 1, 0, 0, 1, 0, 1, 0,                // at the origin
                                          100, -200, 100, -185, 95, -200, 0, 0, 1};  // y beyond
  GeometryLoadStats body;
  // In the first triangle y = -210 is exactly 10 from the centre and still counts as inside; in
  // the third, y = -185 is 15 away. The kept triangle comes back with its coordinates unchanged:
  // the centre is used for measuring, not for shifting.
  EXPECT_EQ(drop_far_fill_triangles(about_body, body, 10.0, 100.0, -200.0),
            std::vector<double>(about_body.begin(), about_body.begin() + 9));
}

}  // namespace
}  // namespace velkora
