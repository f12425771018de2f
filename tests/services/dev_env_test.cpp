/*
 * Runs one environment variable through a table of spellings and checks that dev_env_flag takes 1,
 * yes and true as on, ignoring case and surrounding white space, and stays off in a packaged
 * build.
 */
#include "cad_engine/services/dev_env.h"

#include <gtest/gtest.h>

#include "platform/env.h"

namespace vp = velkora::platform;

namespace {

TEST(DevEnv, FlagIsTrueOnlyForOneYesTrueAndNeverInAPackagedBuild) {
  const char* const name = "QIRANA_TEST_DEV_FLAG";
  const auto saved = vp::env_get(name);
  struct Case {
    std::optional<std::string> value;
    bool truthy;
  };
  const Case cases[] = {
      {" YES ", true}, {"True", true}, {"1", true},   {"\tyes\n", true}, {"TRUE", true},
      {"on", false},   {"y", false},   {"2", false},  {"", false},       {std::nullopt, false},
      {"0", false},    {"false", false}, {"yes!", false}, {"1 1", false},
  };
#ifdef VELKORA_PACKAGED
  EXPECT_TRUE(velkora::is_frozen_release());
#else
  EXPECT_FALSE(velkora::is_frozen_release());
#endif
  for (const auto& c : cases) {
    if (c.value) vp::env_set(name, *c.value);
    else vp::env_unset(name);
    // A packaged build turns the right side false for every row, so there even " YES " must read
    // as off.
    EXPECT_EQ(velkora::dev_env_flag(name), c.truthy && !velkora::is_frozen_release())
        << (c.value ? "'" + *c.value + "'" : "unset");
  }
  if (saved) vp::env_set(name, *saved);
  else vp::env_unset(name);
}

}  // namespace
