// Pins the segment sequence of two real drawings. Projects store segment indices, so any change
// to the order (or number) of extracted segments breaks saved work: when this test fails, the
// change must be deliberate, and the pinned figures are updated with it.
#include <bit>
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/dxf/reader.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

// FNV-1a over the bit patterns of the seven numbers of every segment and its producer handle.
std::uint64_t segment_hash(const Flat7WithTags& b) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (std::size_t k = 0; k < b.flat7->size() / 7; ++k) {
    for (std::size_t i = 0; i < 7; ++i) {
      const auto bits = std::bit_cast<std::uint64_t>((*b.flat7)[7 * k + i]);
      for (int s = 0; s < 64; s += 8) mix((bits >> s) & 0xFF);
    }
    for (char c : b.handles->at(k)) mix(static_cast<unsigned char>(c));
    mix(0);
  }
  return h;
}

struct Golden {
  const char* file;
  std::size_t count;
  std::uint64_t hash;
};

TEST(GoldenSegments, OrderOfRealDrawingsIsPinned) {
  const Golden cases[] = {
      {"hatches_1.dxf", 168, 0xb88858e2bd273481ull},
      {"custom_blocks.dxf", 48, 0xc22e04564aa895c7ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = test::corpus_file(c.file);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
    const dxf::Document doc = dxf::read_file(path);
    ColoredSegmentColumns cols;
    GeometryLoadStats stats;
    colored_segments_from_doc(doc, cols, stats);
    const Flat7WithTags built = colored_segments10_to_flat7_layers_handles(cols);
    const std::uint64_t h = segment_hash(built);
    EXPECT_EQ(cols.size(), c.count);
    EXPECT_EQ(h, c.hash) << "count " << cols.size() << " hash 0x" << std::hex << h;
  }
}

}  // namespace
}  // namespace velkora
