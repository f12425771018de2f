// The line upload's plan: which segments go to which vertex layout, the runs that keep buffer
// order, and that packing by plan writes exactly what the whole-buffer packers write.
#include "cad_engine/view/line_upload.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace velkora::view {
namespace {

// Builds rows of seven doubles: two end points in ±40000, then r, g, b in 0..1. Braced lists
// evaluate left to right, so one seed gives the same buffer on each run, and colours are
// practically distinct, so the palette grows with n.
std::vector<double> random_segments(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> c(-40000.0, 40000.0), col(0.0, 1.0);
  std::vector<double> buf;
  for (std::size_t i = 0; i < n; ++i) buf.insert(buf.end(), {c(rng), c(rng), c(rng), c(rng), col(rng), col(rng), col(rng)});
  return buf;
}

// The layout of each segment, as a text of 'p' and 'l', and the runs as "first+count:layout".
std::string runs_text(const LinePlan& plan) {
  std::string s;
  // Each run ends with a space, the last one too, so expected texts need it: a line run over
  // segments 10 and 11 reads "10+2l ".
  for (const LineRun& r : plan.runs)
    s += std::to_string(r.first) + "+" + std::to_string(r.count) + (r.line_layout ? "l " : "p ");
  return s;
}

TEST(LinePlan, LayoutOfEachSegment) {
  const std::size_t n = 400;
  const auto buf = random_segments(n, 1);
  std::vector<std::uint8_t> none(n, 0), opaque(n, 255);
  std::vector<std::uint8_t> lt(n, 0);
  lt[10] = 1;
  // Patterns at 10 and 11 are neighbours and form the single run 10+2, while 300 stands alone as
  // 300+1.
  lt[11] = 3;
  lt[300] = 2;
  // Only the last segment is translucent, so a line run must also be closed correctly at the very
  // end of the buffer.
  std::vector<std::uint8_t> one_translucent(n, 255);
  one_translucent[399] = 128;
  std::vector<float> nearly_opaque(n, 1.0f);
  nearly_opaque[5] = 0.9995f;  // kept as it is once another value chooses the wider layout
  nearly_opaque[6] = 0.5f;
  struct Case {
    const char* what;
    std::span<const std::uint8_t> lt;
    AlphaPerSegment alpha;
    std::string runs;
  } cases[] = {
      {"no lists", {}, {}, "0+400p "},
      {"continuous and opaque", none, std::span<const std::uint8_t>(opaque), "0+400p "},
      {"short list ignored", std::span<const std::uint8_t>(lt).first(399), {}, "0+400p "},
      // The plain gap 12..299 is long enough to stay apart.
      {"patterns", lt, {}, "0+10p 10+2l 12+288p 300+1l 301+99p "},
      {"one translucent", none, std::span<const std::uint8_t>(one_translucent), "0+399p 399+1l "},
      {"fractions", {}, std::span<const float>(nearly_opaque), "0+5p 5+2l 7+393p "},
  };
  // Beyond the runs, the plan's two totals must agree with them, because the packing test below
  // sizes its output arrays from those totals.
  for (const Case& c : cases) {
    const LinePlan plan = plan_line_upload(buf, c.lt, c.alpha);
    EXPECT_EQ(runs_text(plan), c.runs) << c.what;
    std::size_t line = 0;
    for (const LineRun& r : plan.runs) line += r.line_layout ? r.count : 0;
    EXPECT_EQ(plan.line_segments, line) << c.what;
    EXPECT_EQ(plan.plain_segments + plan.line_segments, n) << c.what;
  }
}

TEST(LinePlan, ShortGapsJoinAndMostlyPatternedGoesWhole) {
  const std::size_t n = 1000;
  const auto buf = random_segments(n, 2);
  std::vector<std::uint8_t> lt(n, 0);
  lt[100] = 1;
  // The joined run spans both patterned ends and the gap between them, hence kMinPlainGap + 1
  // segments. The next plain run starts at 101 + kMinPlainGap and ends before 600, hence 499 -
  // kMinPlainGap.
  lt[100 + kMinPlainGap] = 1;  // a gap of kMinPlainGap - 1 plain segments: joined
  lt[600] = 1;
  const LinePlan joined = plan_line_upload(buf, lt, {});
  EXPECT_EQ(runs_text(joined), "0+100p 100+" + std::to_string(kMinPlainGap + 1) + "l " +
                                   std::to_string(101 + kMinPlainGap) + "+" + std::to_string(499 - kMinPlainGap) +
                                   "p 600+1l 601+399p ");

  // Two of every three segments are patterned. Segments 0 and 999 are plain and lie outside any
  // gap between patterned ones, so the single run 0+1000 shows that the ends are taken in as well.
  std::vector<std::uint8_t> mostly(n, 1);
  for (std::size_t i = 0; i < n; i += 3) mostly[i] = 0;
  EXPECT_EQ(runs_text(plan_line_upload(buf, mostly, {})), "0+1000l ");
}

TEST(LinePlan, PackingByPlanWritesWhatTheWholeBufferPackersWrite) {
  const std::size_t n = 3000;
  const auto buf = random_segments(n, 3);
  std::vector<std::uint8_t> lt(n, 0), alpha(n, 255);
  std::mt19937 rng(5);
  for (int i = 0; i < 40; ++i) lt[rng() % n] = static_cast<std::uint8_t>(1 + rng() % 4);
  // The remainder stays within 0..254, so each segment drawn here is truly translucent. Draws may
  // repeat an index, so the number of line segments is not fixed.
  for (int i = 0; i < 10; ++i) alpha[rng() % n] = static_cast<std::uint8_t>(rng() % 255);
  const AlphaPerSegment a = std::span<const std::uint8_t>(alpha);
  const LinePlan plan = plan_line_upload(buf, lt, a);
  // Guards the test itself: with few runs, the pieces below would hardly cut through any layout
  // change.
  ASSERT_GT(plan.runs.size(), 3u);
  const std::vector<float> plain_all = colored_flat7_to_interleaved_float32_vbo(buf);
  const std::vector<float> line_all = colored_flat7_with_linetype_to_vbo7(buf, lt, a);

  // Packed in uneven pieces that start and end inside runs, as a sliced upload does.
  const std::size_t ib = plan.colour_index_bytes;
  // The arrays have exactly the planned size, counted per layout and not per buffer segment. A
  // colour entry takes two vertices times ib bytes.
  std::vector<float> plain(plan.plain_segments * kPlainPositionFloats), line(plan.line_segments * kLineSegmentFloats);
  std::vector<std::uint8_t> colour(plan.plain_segments * 2 * ib);
  for (std::size_t from = 0; from < n; from += 777) {
    const std::size_t to = std::min(n, from + 777);
    // The range tells how many segments of each layout come before this piece, so each piece
    // writes at its own place in both arrays. The last piece is shorter, 2331 to 3000.
    const PlannedRange r = planned_range(plan, from, to);
    pack_planned_segments(plan, buf, from, to, plain.data() + r.plain_first * kPlainPositionFloats,
                          colour.data() + r.plain_first * 2 * ib, line.data() + r.line_first * kLineSegmentFloats);
  }
  for (const LineRun& run : plan.runs) {
    for (std::size_t k = 0; k < run.count; ++k) {
      // Here seg counts in the source buffer and at counts within the run's own layout. The
      // whole-buffer arrays are indexed by seg, the planned ones by at.
      const std::size_t seg = run.first + k, at = run.offset + k;
      if (run.line_layout) {
        ASSERT_TRUE(std::equal(line.begin() + at * 16, line.begin() + at * 16 + 16, line_all.begin() + seg * 16)) << seg;
        continue;
      }
      // End points as the 5-float layout has them, and both vertices naming the palette entry
      // that holds its colour.
      const float* p = plain_all.data() + seg * 10;
      // The reference has x, y, r, g, b per vertex, so the second end point starts at float 5 and
      // the first vertex's colour at float 2.
      const float want[] = {p[0], p[1], p[5], p[6]};
      ASSERT_TRUE(std::equal(want, want + 4, plain.begin() + at * 4)) << seg;
      // Vertex v of the segment has number 2 * at + v. Two-byte numbers are read low byte first:
      // for at = 5 and v = 1 that is entry 11, bytes 22 and 23.
      const auto number = [&](std::size_t v) {
        return ib == 1 ? colour[2 * at + v] : colour[2 * (2 * at + v)] | (colour[2 * (2 * at + v) + 1] << 8);
      };
      ASSERT_EQ(number(0), number(1)) << seg;
      const float* rgb = plan.palette.data() + 3 * number(0);
      EXPECT_TRUE(std::equal(rgb, rgb + 3, p + 2)) << seg;
    }
  }
}

TEST(LinePlan, PaletteHoldsEachColourOnceAndTooManyGoWhole) {
  auto buf = random_segments(300, 6);
  for (std::size_t i = 0; i < 300; ++i) {
    // Red cycles through 0, 0.5 and 1, so 300 segments share three palette entries, listed in
    // order of first use.
    buf[i * 7 + 4] = (i % 3) / 2.0;
    buf[i * 7 + 5] = 0.25;
    buf[i * 7 + 6] = (i % 3 == 1) ? -0.0 : 0.0;  // the bits count: -0.0 is another colour
  }
  const LinePlan plan = plan_line_upload(buf, {}, {});
  EXPECT_EQ(plan.palette, (std::vector<float>{0, 0.25f, 0, 0.5f, 0.25f, -0.0f, 1, 0.25f, 0}));
  EXPECT_EQ(plan.colour_index_bytes, 1u);

  const std::size_t n = kMaxPaletteColours + 1;
  std::vector<double> many;
  // Each red value i / n is different, which makes one colour more than the palette may hold. All
  // segments then take the line layout, and no palette is left.
  for (std::size_t i = 0; i < n; ++i)
    many.insert(many.end(), {0, 0, 1, 1, static_cast<double>(i) / n, 0.5, 0.5});
  const LinePlan whole = plan_line_upload(many, {}, {});
  EXPECT_EQ(runs_text(whole), "0+" + std::to_string(n) + "l ");
  EXPECT_TRUE(whole.palette.empty());
  many.resize(7 * 300);  // 300 colours: two bytes a number
  EXPECT_EQ(plan_line_upload(many, {}, {}).colour_index_bytes, 2u);
}

TEST(LinePlan, LargeBufferPlannedOnSeveralThreadsKeepsItsRules) {
  // Stretches and colours that cross the edges of the pieces the planning threads take.
  const std::size_t n = 700000;
  auto buf = random_segments(n, 8);
  std::vector<std::uint8_t> lt(n, 0);
  // Segments 262143 to 262145 and 524287 to 524288 form stretches across multiples of 262144; 0
  // and 699999 put a pattern at both ends of the buffer.
  for (std::size_t at : {0ul, 262143ul, 262144ul, 262145ul, 400000ul, 524287ul, 524288ul, 699999ul}) lt[at] = 2;
  for (std::size_t i = 0; i < n; ++i) {
    // Seven colours in bands of 1000 segments. Band 262000..262999 crosses an edge too, so a
    // colour met on both sides must still get one entry.
    const double c = static_cast<double>((i / 1000) % 7) / 6.0;
    buf[i * 7 + 4] = c;
    buf[i * 7 + 5] = 1.0 - c;
    buf[i * 7 + 6] = 0.5;
  }
  const LinePlan plan = plan_line_upload(buf, lt, {});
  std::size_t next = 0;
  std::vector<float> first_use;
  for (const LineRun& r : plan.runs) {
    // Each run must start where the previous one ended; together with the final check against n,
    // this proves that no segment is skipped or planned twice.
    ASSERT_EQ(r.first, next);
    next += r.count;
    for (std::size_t k = r.first; k < r.first + r.count; ++k) {
      // Line runs may contain plain segments from joined gaps, so only plain runs are checked for
      // patterns, and only their colours belong in the palette.
      if (r.line_layout) continue;
      ASSERT_EQ(lt[k], 0) << k;
      // The palette lists the plain colours in order of first use.
      const float rgb[] = {float(buf[k * 7 + 4]), float(buf[k * 7 + 5]), float(buf[k * 7 + 6])};
      bool known = false;
      for (std::size_t j = 0; j < first_use.size(); j += 3) known |= std::equal(rgb, rgb + 3, first_use.begin() + j);
      if (!known) first_use.insert(first_use.end(), rgb, rgb + 3);
    }
  }
  EXPECT_EQ(next, n);
  EXPECT_EQ(plan.palette, first_use);
  for (std::size_t at : {262143ul, 262144ul, 524288ul}) EXPECT_TRUE(plan.runs[run_containing(plan, at)].line_layout) << at;
}

TEST(LinePlan, BoundsOverSeveralThreadsAreThoseOfOnePass) {
  const auto buf = random_segments(700000, 4);
  // Starting from the first end point rather than zero keeps a value that is not in the buffer out
  // of the result.
  Bounds b{buf[0], buf[0], buf[1], buf[1]};
  for (std::size_t i = 0; i < buf.size(); i += 7) {
    b.min_x = std::min({b.min_x, buf[i], buf[i + 2]});
    b.max_x = std::max({b.max_x, buf[i], buf[i + 2]});
    b.min_y = std::min({b.min_y, buf[i + 1], buf[i + 3]});
    b.max_y = std::max({b.max_y, buf[i + 1], buf[i + 3]});
  }
  // Minimum and maximum do not depend on the order of the pieces, so the results are compared
  // exactly, without a tolerance.
  const Bounds got = flat7_bounds(buf);
  EXPECT_EQ(got.min_x, b.min_x);
  EXPECT_EQ(got.max_x, b.max_x);
  EXPECT_EQ(got.min_y, b.min_y);
  EXPECT_EQ(got.max_y, b.max_y);
}

}  // namespace
}  // namespace velkora::view
