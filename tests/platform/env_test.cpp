/*
 * Walks one environment variable through absent, set and empty, and checks that an empty value
 * still counts as present. Each step starts from the state the one before it left, so their order
 * matters.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

namespace vp = velkora::platform;

namespace {

const char* const kVar = "VELKORA_ENV_TEST_VARIABLE";

TEST(Env, AbsentEmptyAndSetAreThreeStates) {
  vp::env_unset(kVar);
  EXPECT_FALSE(vp::env_present(kVar));
  EXPECT_EQ(vp::env_get(kVar), std::nullopt);

  vp::env_set_unless_present(kVar, "first");
  EXPECT_EQ(vp::env_get(kVar), "first");
  vp::env_set_unless_present(kVar, "second");  // present: kept
  EXPECT_EQ(vp::env_get(kVar), "first");

  vp::env_set(kVar, "");
  EXPECT_TRUE(vp::env_present(kVar));
  EXPECT_EQ(vp::env_get(kVar), "");
  vp::env_set_unless_present(kVar, "third");  // present though empty: kept
  EXPECT_EQ(vp::env_get(kVar), "");

  vp::env_set(kVar, "T\u00FCrk\u00E7e");
  EXPECT_EQ(vp::env_get(kVar), "T\u00FCrk\u00E7e");
  // Also leaves no trace for whatever runs later in this process.
  vp::env_unset(kVar);
  EXPECT_FALSE(vp::env_present(kVar));
}

}  // namespace
