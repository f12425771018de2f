/*
 * Runs a table of texts through the sample count parser: absent or non-integer text gives 4,
 * integers such as 3, 32 or -4 give 0, and surrounding spaces are ignored.
 */
#include "cad_engine/view/surface_format.h"

#include <gtest/gtest.h>

namespace velkora::view {
namespace {

TEST(SurfaceFormat, MsaaSampleCountFromEnvironmentText) {
  const std::pair<std::optional<std::string>, int> cases[] = {
      {std::nullopt, 4}, {"8", 8},  {" 16 ", 16}, {"2", 2}, {"x", 4}, {"", 4},
      {"0", 0},          {"3", 0},  {"32", 0},    {"-4", 0}, {"4.0", 4},
  };
  for (const auto& [text, samples] : cases) {
    EXPECT_EQ(parse_msaa_samples(text), samples) << (text ? *text : "<absent>");
  }
}

}  // namespace
}  // namespace velkora::view
