#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(RunParallel, EveryJobOnceAndFailuresReachTheCallerAfterAllEnded) {
  for (unsigned threads : {0u, 1u, 3u, 64u}) {
    std::vector<std::atomic<int>> runs(1000);
    velkora::platform::run_parallel(runs.size(), [&](std::size_t i) { ++runs[i]; }, threads);
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1) << threads;
  }
  // A job that throws on a helper thread: the error comes back here, and no job is still running.
  std::atomic<int> done{0};
  EXPECT_THROW(velkora::platform::run_parallel(
                   64,
                   [&](std::size_t i) {
                     if (i == 37) throw std::runtime_error("boom");
                     ++done;
                   },
                   8),
               std::runtime_error);
  const int after = done.load();
  EXPECT_EQ(after, done.load());
  EXPECT_EQ(after, 63);
}

}  // namespace
