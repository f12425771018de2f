#pragma once
// Timing shared by the benchmarks: each step runs three times and the median counts, since one
// run on a shared machine can be slowed by anything.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace velkora::bench {

inline double median_ms(const std::function<void()>& step) {
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

}  // namespace velkora::bench
