/*
 * Checks the path of filled triangles to the graphics buffer: flattening to nine doubles each
 * (three x, y points, then one colour), shifting to a local origin, and packing as float32
 * vertices of x, y, r, g, b. One step's result feeds the next, so the layouts must agree. Bad
 * input is expected as a BufferError whose text is compared exactly.
 */
#include "cad_engine/drawing/shapes/fill_buffer.h"

#include <limits>

#include <gtest/gtest.h>

namespace velkora {
namespace {

TEST(FillBuffer, EmptyStaysEmptyThroughEveryStep) {
  const auto buf = fill_triangles_to_flat9({});
  EXPECT_TRUE(buf.empty());
  EXPECT_TRUE(empty_fill_buffer().empty());
  EXPECT_TRUE(fill_flat9_subtract_origin(buf, 5, 5).empty());
  EXPECT_TRUE(fill_flat9_to_interleaved_float32_vbo(buf).empty());
}

TEST(FillBuffer, DropsNonFiniteTrianglesKeepingOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<FillTriangle9> tris{{0, 0, 1, 0, 0, 1, 1, 0, 0},
                                        {0, 0, nan, 0, 0, 1, 0, 1, 0},
                                        {5, 5, 6, 5, 5, 6, 0, 0, 1}};
  // One NaN in the second triangle drops all nine of its values, so the third follows the first
  // directly and stays aligned to nine.
  EXPECT_EQ(fill_triangles_to_flat9(tris),
            (std::vector<double>{0, 0, 1, 0, 0, 1, 1, 0, 0, 5, 5, 6, 5, 5, 6, 0, 0, 1}));
}

TEST(FillBuffer, SubtractOriginThenPack) {
  const std::vector<double> world{100, 200, 110, 200, 100, 210, 1, 0, 0};
  // Only the six coordinates shift: 110 - 100 gives 10 and 210 - 200 gives 10, while the colour 1,
  // 0, 0 stays.
  const auto local = fill_flat9_subtract_origin(world, 100, 200);
  EXPECT_EQ(local, (std::vector<double>{0, 0, 10, 0, 0, 10, 1, 0, 0}));
  EXPECT_EQ(world[0], 100);  // the input is not changed
  EXPECT_EQ(fill_flat9_to_interleaved_float32_vbo(local),
            (std::vector<float>{0, 0, 1, 0, 0, 10, 0, 1, 0, 0, 0, 10, 1, 0, 0}));
}

TEST(FillBuffer, ErrorsTable) {
  const std::vector<double> ten(10, 0.0);
  const char* size9 = "fill buffer size must be a multiple of 9";
  struct Case {
    std::vector<double> buf;
    bool strict;
    const char* error;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The strict flag governs the range test alone: 50000.5 passes without it, yet infinity is
  // refused even then. The limit is inclusive, as 50000.0 packs.
  const Case cases[] = {
      {ten, true, size9},
      {{0, 0, 50000.5, 0, 0, 1, 1, 1, 1}, true,
       "Fill koordinatları float32/VBO için çok geniş (|max|=50000.5 > 50000). Önce origin'i çıkarın."},
      {{0, 0, 50000.5, 0, 0, 1, 1, 1, 1}, false, nullptr},
      {{0, 0, 50000.0, 0, 0, 1, 1, 1, 1}, true, nullptr},
      {{0, 0, 1, 0, 0, 1, 1, 1, 1e9}, true, nullptr},  // colours are not coordinates
      {{0, 0, 1, 0, 0, 1, inf, 1, 1}, false, "fill buffer contains non-finite values (nan/inf)"},
  };
  for (const auto& c : cases) {
    try {
      fill_flat9_to_interleaved_float32_vbo(c.buf, DEFAULT_FLOAT32_VBO_MAX_ABS, c.strict);
      EXPECT_EQ(c.error, nullptr);
    } catch (const BufferError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  try {
    fill_flat9_subtract_origin(ten, 1, 1);
    ADD_FAILURE();
  } catch (const BufferError& e) {
    EXPECT_STREQ(e.what(), size9);
  }
}

}  // namespace
}  // namespace velkora
