#pragma once
// Timing for the plain benchmark executables: a step run a few times, its median in milliseconds.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace velkora::bench {

// Runs `step` `runs` times (at least once) and returns the median wall time in milliseconds.
inline double median_ms(const std::function<void()>& step, int runs = 3) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> t;
  for (int i = 0; i < std::max(runs, 1); ++i) {
    const auto t0 = Clock::now();
    step();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace velkora::bench
