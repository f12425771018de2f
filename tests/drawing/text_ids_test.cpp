// The per-row text ids: stored as narrow as their values allow, read back as the same 32-bit ids
// however they were built and however far they had to widen on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "cad_engine/drawing/text_ids.h"

namespace velkora {
namespace {

std::vector<std::uint32_t> read_by_index(const TextIds& ids) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < ids.size(); ++i) out.push_back(ids[i]);
  return out;
}

std::vector<std::uint32_t> read_by_visit(const TextIds& ids) {
  std::vector<std::uint32_t> out;
  ids.visit([&](auto span) { out.assign(span.begin(), span.end()); });
  return out;
}

TEST(TextIds, EveryWayOfBuildingKeepsTheValuesAtTheNarrowestWidth) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::vector<std::uint32_t> values;
    unsigned width;
  };
  const Case cases[] = {
      {{}, 1},
      {{0, 0, 7, 255}, 1},
      {{3, 256, 0}, 2},
      {{255, 65535, 1}, 2},
      {{1, 65536, 255}, 4},
      {{0, 300, 70000, kMax, 2}, 4},
  };
  for (const Case& c : cases) {
    const TextIds from_vector = c.values;
    EXPECT_EQ(from_vector.width(), c.width);
    EXPECT_EQ(from_vector.size(), c.values.size());
    EXPECT_EQ(read_by_index(from_vector), c.values);
    EXPECT_EQ(read_by_visit(from_vector), c.values);
    EXPECT_EQ(std::vector<std::uint32_t>(from_vector.begin(), from_vector.end()), c.values);

    // Grown row by row from one byte: every id that outgrows the width moves the rows before it.
    TextIds grown;
    grown.reserve(2);
    for (std::uint32_t v : c.values) grown.push_back(v);
    EXPECT_EQ(grown.width(), c.width);
    EXPECT_EQ(read_by_visit(grown), c.values);
    EXPECT_EQ(grown, from_vector);
    grown.shrink_to_fit();
    EXPECT_EQ(read_by_index(grown), c.values);

    if (!c.values.empty()) {
      TextIds filled;
      filled.assign(3, c.values.back());
      EXPECT_EQ(read_by_index(filled), std::vector<std::uint32_t>(3, c.values.back()));
    }
  }
}

TEST(TextIds, TheBoundSetsTheWidthAndEqualityComparesValues) {
  EXPECT_EQ(TextIds::with_bound(0).width(), 1u);
  EXPECT_EQ(TextIds::with_bound(256).width(), 1u);
  EXPECT_EQ(TextIds::with_bound(257).width(), 2u);
  EXPECT_EQ(TextIds::with_bound(65536).width(), 2u);
  EXPECT_EQ(TextIds::with_bound(65537).width(), 4u);

  TextIds wide = TextIds::with_bound(100000);
  for (std::uint32_t v : {4u, 0u, 9u}) wide.push_back(v);
  EXPECT_EQ(wide.width(), 4u);
  EXPECT_EQ(wide, (TextIds{4, 0, 9}));
  EXPECT_FALSE(wide == (TextIds{4, 0, 8}));
  EXPECT_FALSE(wide == (TextIds{4, 0}));
}

}  // namespace
}  // namespace velkora
