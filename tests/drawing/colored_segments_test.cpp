#include "cad_engine/drawing/colored_segments.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velkora {
namespace {

TEST(StringInterner, IdsFollowFirstAppearanceThroughGrowthAndRepeats) {
  // Enough texts for the index to grow many times; every text is asked for again right away,
  // again after others, and as a prefix or extension of another.
  StringInterner in;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string t = "H" + std::to_string(i);
    EXPECT_EQ(in.intern(t), expected.size()) << t;
    expected.push_back(t);
    EXPECT_EQ(in.intern(t), expected.size() - 1) << t;
    if (i % 7 == 0) {
      EXPECT_EQ(in.intern(expected[static_cast<std::size_t>(i / 2)]), static_cast<std::uint32_t>(i / 2));
    }
  }
  for (const std::string t : {"", "H1x", "H"}) {
    EXPECT_EQ(in.intern(t), expected.size()) << t;
    expected.push_back(t);
  }
  EXPECT_EQ(in.intern(""), expected.size() - 3);
  EXPECT_EQ(in.intern("H1"), 1u);
  EXPECT_EQ(in.table(), expected);

  // A copy goes on handing out ids on its own.
  StringInterner copy = in;
  EXPECT_EQ(copy.intern("neu"), expected.size());
  EXPECT_EQ(in.intern("other"), expected.size());
  EXPECT_EQ(copy.intern("H4999"), 4999u);
}

}  // namespace
}  // namespace velkora
