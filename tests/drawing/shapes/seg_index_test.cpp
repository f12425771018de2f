// The segment count a scene may have: drawings beyond what a 32-bit index numbers are refused
// with a message the user can act on.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "cad_engine/drawing/load/load_errors.h"
#include "cad_engine/drawing/shapes/seg_index.h"

namespace velkora {
namespace {

TEST(SceneSegmentCount, DrawingsBeyondTheIndexRangeAreRefused) {
  const struct {
    std::size_t segments;
    bool refused;
  } cases[] = {
      {0, false},
      {kMaxSceneSegments, false},
      {kMaxSceneSegments + 1, true},
      {std::size_t{std::numeric_limits<SegIndex>::max()} + 1, true},
      {std::numeric_limits<std::size_t>::max() / 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segments);
    if (!c.refused) {
      EXPECT_NO_THROW(check_scene_segment_count(c.segments));
      continue;
    }
    try {
      check_scene_segment_count(c.segments);
      ADD_FAILURE() << "accepted";
    } catch (const std::length_error& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("Çizim çok büyük"), std::string::npos) << text;
      EXPECT_NE(text.find("2,147,483,646"), std::string::npos) << text;  // the limit, as the user reads numbers
      // The load's message box shows the text itself.
      EXPECT_NE(humanize_dxf_load_error(text).body.find(text), std::string::npos);
    }
  }
  // Every index of a scene at the limit, and the id of its last component, fit their 32-bit types.
  static_assert(kMaxSceneSegments <= std::numeric_limits<SegIndex>::max());
  static_assert(kMaxSceneSegments < std::size_t{std::numeric_limits<std::int32_t>::max()});
}

}  // namespace
}  // namespace velkora
