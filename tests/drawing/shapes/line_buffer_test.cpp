/*
 * Checks how coloured line segments become vertex data. Columns of segments are first joined into
 * a flat buffer of seven doubles per segment (two end points, then one colour) with layer, handle
 * and block columns beside it. That buffer can be filtered by layer, counted, or packed as float32
 * in a five-value or an eight-value vertex layout. Both packers share their size, finiteness and
 * extent rules, so the same cases run through each.
 */
#include "cad_engine/drawing/shapes/line_buffer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velkora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives two rows that differ in every number, layer, handle and block, so that swapped rows or
// columns show up. Text is interned first because push takes table ids, not strings.
ColoredSegmentColumns two_segments() {
  ColoredSegmentColumns c;
  const auto l0 = c.layers.intern("ELEK");
  const auto l1 = c.layers.intern("0");
  const auto none = c.handles.intern("");
  const auto h = c.handles.intern("2F");
  const auto nob = c.blocks.intern("");
  const auto b = c.blocks.intern("PRIZ");
  c.push(0, 0, 3, 4, 1, 0, 0, l0, none, nob, 0, 255);
  c.push(10, 20, 30, 40, 0, 1, 0, l1, h, b, 1, 128);
  return c;
}

TEST(LineBufferBuild, LaysOutRowsAndTextColumns) {
  const auto copied = two_segments();
  const auto out = colored_segments10_to_flat7_layers_handles(copied);
  auto moved_from = two_segments();
  // A temporary's columns may be taken over instead of copied, but the result must equal the
  // copying call. The source is not read again after the move.
  const auto taken = colored_segments10_to_flat7_layers_handles(std::move(moved_from));
  EXPECT_EQ(*taken.flat7, *out.flat7);
  EXPECT_EQ(taken.blocks->at(1), "PRIZ");
  // Rows lie end to end: values 0 to 6 are the first segment, 7 to 13 the second.
  EXPECT_EQ(*out.flat7, (std::vector<double>{0, 0, 3, 4, 1, 0, 0, 10, 20, 30, 40, 0, 1, 0}));
  ASSERT_EQ(out.layers->size(), 2u);
  EXPECT_EQ(out.layers->at(0), "ELEK");
  EXPECT_EQ(out.layers->at(1), "0");
  EXPECT_EQ(out.handles->at(0), "");
  EXPECT_EQ(out.handles->at(1), "2F");
  EXPECT_EQ(out.blocks->at(0), "");
  EXPECT_EQ(out.blocks->at(1), "PRIZ");
}

TEST(LineBufferBuild, EmptyInputGivesEmptyBufferAndColumns) {
  const auto out = colored_segments10_to_flat7_layers_handles(ColoredSegmentColumns{});
  // Empty input still yields buffers and columns that can be dereferenced, not null pointers.
  EXPECT_TRUE(out.flat7->empty());
  EXPECT_EQ(out.layers->size(), 0u);
  EXPECT_EQ(out.handles->size(), 0u);
  EXPECT_EQ(out.blocks->size(), 0u);
}

TEST(LineBufferBuild, RefusesNonFiniteAndMismatchedColumns) {
  // Fields 0, 3 and 6 are the first coordinate, the last coordinate and the last colour value, so
  // both ends of a row and both kinds of value are covered.
  for (std::size_t field : {0u, 3u, 6u}) {
    for (double bad : {kNaN, kInf, -kInf}) {
      auto c = two_segments();
      // The offset of 7 puts the bad value in the second row; a check that stopped after the first
      // would miss it.
      c.xyrgb[7 + field] = bad;
      try {
        colored_segments10_to_flat7_layers_handles(c);
        ADD_FAILURE() << "accepted a non-finite value in field " << field;
      } catch (const BufferError& e) {
        EXPECT_STREQ(e.what(), "line buffer contains non-finite values (nan/inf)");
      }
    }
  }
  const char* tuple = "each segment must be a 10-tuple (7 floats + layer + insert_handle + block)";
  // Three ways for columns to disagree, all with one message: a block id too few, a handle id
  // beyond its table, and 15 numbers where two segments need 14.
  auto short_blocks = two_segments();
  short_blocks.block.pop_back();
  auto bad_id = two_segments();
  bad_id.handle[1] = 99;  // names no entry of the handle table
  auto extra_number = two_segments();
  extra_number.xyrgb.push_back(1.0);
  for (const auto* c : {&short_blocks, &bad_id, &extra_number}) {
    try {
      colored_segments10_to_flat7_layers_handles(*c);
      ADD_FAILURE() << "accepted inconsistent columns";
    } catch (const BufferError& e) {
      EXPECT_STREQ(e.what(), tuple);
    }
  }
}

// Stores each distinct name once, in order of first appearance, and one id per segment. The names
// A, B, A give the table A, B and the ids 0, 1, 0.
StringColumn layer_column(const std::vector<std::string>& names) {
  StringColumn col;
  for (const auto& n : names) {
    auto it = std::find(col.table.begin(), col.table.end(), n);
    if (it == col.table.end()) {
      col.table.push_back(n);
      // push_back can reallocate the table and invalidate the iterator, so it is taken anew before
      // the id is computed from it.
      it = col.table.end() - 1;
    }
    col.ids.push_back(static_cast<std::uint32_t>(it - col.table.begin()));
  }
  return col;
}

TEST(LineBufferFilter, KeepsVisibleLayersInOrder) {
  const std::vector<double> buf{0, 0, 1, 1, 1, 0, 0,  2, 2, 3, 3, 0, 1, 0,  4, 4, 5, 5, 0, 0, 1};
  const auto layers = layer_column({"A", "B", "A"});
  // Rows 0 and 2 are copied whole, giving 14 values with coordinates and colours unchanged.
  EXPECT_EQ(filter_colored_flat7_by_layers(buf, layers, {"A"}),
            (std::vector<double>{0, 0, 1, 1, 1, 0, 0, 4, 4, 5, 5, 0, 0, 1}));
  EXPECT_EQ(filter_colored_flat7_by_layers(buf, layers, {"A", "B"}), buf);
  // A visible layer that no segment uses is not an error; it just keeps nothing.
  EXPECT_TRUE(filter_colored_flat7_by_layers(buf, layers, {"C"}).empty());
  EXPECT_TRUE(filter_colored_flat7_by_layers({}, StringColumn{}, {"A"}).empty());
}

TEST(LineBufferFilter, RefusesBadSizes) {
  // Fourteen values make two segments, but the layer column has one id, and the message reports
  // both figures.
  const std::vector<double> buf(14, 0.0);
  try {
    filter_colored_flat7_by_layers(buf, layer_column({"A"}), {"A"});
    ADD_FAILURE();
  } catch (const BufferError& e) {
    EXPECT_STREQ(e.what(), "layer_per_segment length 1 != segment count 2");
  }
}

TEST(LineBufferSizes, EightValuesAreRefusedEverywhere) {
  const std::vector<double> eight(8, 0.0);
  // One layer matches 8 / 7 = 1 in integer division, so the length check would pass and only the
  // multiple-of-7 test can refuse the buffer.
  const auto layers = layer_column({"A"});
  const auto expect_refused = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "accepted 8 values";
    } catch (const BufferError& e) {
      EXPECT_STREQ(e.what(), "buffer size must be a multiple of 7");
    }
  };
  expect_refused([&] { filter_colored_flat7_by_layers(eight, layers, {"A"}); });
  expect_refused([&] { colored_line_segment_count(eight); });
  expect_refused([&] { colored_flat7_to_interleaved_float32_vbo(eight); });
  expect_refused([&] { colored_flat7_with_linetype_to_vbo7(eight); });
  EXPECT_EQ(colored_line_segment_count({}), 0u);
  EXPECT_EQ(colored_line_segment_count(std::vector<double>(21, 0.0)), 3u);
  EXPECT_TRUE(colored_flat7_to_interleaved_float32_vbo({}).empty());
  EXPECT_TRUE(colored_flat7_with_linetype_to_vbo7({}).empty());
}

TEST(LineBufferPacking, RedSegmentInBothLayouts) {
  const std::vector<double> buf{0, 0, 3, 4, 1, 0, 0};
  // The colour is repeated for each end point, so seven doubles become two vertices of five
  // floats.
  EXPECT_EQ(colored_flat7_to_interleaved_float32_vbo(buf),
            (std::vector<float>{0, 0, 1, 0, 0, 3, 4, 1, 0, 0}));
  const std::vector<std::uint8_t> lt{1}, alpha{128};
  // Computed in double and then narrowed, so that the exact float comparison below holds.
  const float a = static_cast<float>(128.0 / 255.0);
  // Each vertex is x, y, r, g, b, alpha, distance along the segment, and line pattern. The
  // distance starts at 0 and ends at 5, the length of the 3-4-5 segment. The explicit span type
  // tells byte alphas from fractions.
  EXPECT_EQ(colored_flat7_with_linetype_to_vbo7(buf, lt, std::span<const std::uint8_t>(alpha)),
            (std::vector<float>{0, 0, 1, 0, 0, a, 0, 1, 3, 4, 1, 0, 0, a, 5, 1}));
  // Fractions are used as given and clamped to 0..1.
  const std::vector<float> frac{1.5f};
  const auto packed = colored_flat7_with_linetype_to_vbo7(buf, lt, std::span<const float>(frac));
  EXPECT_EQ(packed[5], 1.0f);
}

TEST(LineBufferPacking, ListsOfAnotherLengthAreIgnored) {
  const std::vector<double> buf{0, 0, 3, 4, 1, 0, 0, 1, 1, 2, 2, 0, 0, 1};
  // One entry each for two segments, so neither list applies. The values 2 and 0 differ from the
  // defaults of pattern 0 and alpha 1, so any use of them would show.
  const std::vector<std::uint8_t> lt{2}, alpha{0};
  const auto packed = colored_flat7_with_linetype_to_vbo7(buf, lt, std::span<const std::uint8_t>(alpha));
  // Two segments times two vertices times eight floats make 32.
  ASSERT_EQ(packed.size(), 32u);
  for (std::size_t v = 0; v < 4; ++v) {
    EXPECT_EQ(packed[v * 8 + 5], 1.0f) << "alpha of vertex " << v;
    EXPECT_EQ(packed[v * 8 + 7], 0.0f) << "pattern of vertex " << v;
  }
}

TEST(LineBufferPacking, ExtentAndValidationTable) {
  struct Case {
    double coord;
    bool strict, skip;
    const char* error;  // nullptr: packs
  };
  // The message shortens the number: 50000.0001 is printed as 50000, though the comparison uses
  // the full value.
  const char* over =
      "Koordinatlar float32/VBO için çok geniş (|max|=50000 > 50000). Önce bbox merkezine göre "
      "normalize edin; sonra float32'ye çevirin.";
  const char* nonfinite = "line buffer contains non-finite values (nan/inf)";
  // Strict controls only the extent test, so 1e30 packs without it while NaN is still refused.
  // Skip turns off both tests, even when strict is set. The extent uses absolute values, as
  // -60000.5 is reported as 60000.5.
  const Case cases[] = {
      {50000.0, true, false, nullptr},
      {50000.0001, true, false, over},
      {-60000.5, true, false,
       "Koordinatlar float32/VBO için çok geniş (|max|=60000.5 > 50000). Önce bbox merkezine göre "
       "normalize edin; sonra float32'ye çevirin."},
      {1e30, false, false, nullptr},
      {1e30, true, true, nullptr},
      {kNaN, false, false, nonfinite},
      {kNaN, true, true, nullptr},
  };
  for (const auto& c : cases) {
    // The coordinate sits in the second end point, which is tested after the first.
    const std::vector<double> buf{0, 0, 1, c.coord, 1, 1, 1};
    for (int layout = 0; layout < 2; ++layout) {
      try {
        if (layout == 0) {
          colored_flat7_to_interleaved_float32_vbo(buf, DEFAULT_FLOAT32_VBO_MAX_ABS, c.strict, c.skip);
        } else {
          colored_flat7_with_linetype_to_vbo7(buf, {}, {}, DEFAULT_FLOAT32_VBO_MAX_ABS, c.strict, c.skip);
        }
        EXPECT_EQ(c.error, nullptr) << "coord " << c.coord << " layout " << layout;
      } catch (const BufferError& e) {
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_STREQ(e.what(), c.error);
      }
    }
  }
  // Colours are not part of the extent.
  EXPECT_NO_THROW(colored_flat7_to_interleaved_float32_vbo(std::vector<double>{0, 0, 1, 1, 1e9, 0, 0}));
}

}  // namespace
}  // namespace velkora
