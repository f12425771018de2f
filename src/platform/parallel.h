#pragma once
// Work spread over a few threads for the large arrays and texts of a drawing.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace velkora::platform {

// Runs job(i) for every i in [0, n) on up to `max_threads` threads (0: one per hardware thread),
// the calling thread among them; with one thread, or one job, everything runs on the caller.
// Returns once every job has ended, then rethrows the first failure: jobs usually read the
// caller's data, so none may outlive the call.
template <typename Job>
void run_parallel(std::size_t n, Job job, unsigned max_threads = 0) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>(max_threads ? max_threads : hw, n);
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) job(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) job(i);
  };
  std::vector<std::future<void>> helpers;
  helpers.reserve(threads - 1);
  std::exception_ptr first;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.push_back(std::async(std::launch::async, work));
    work();
  } catch (...) {
    first = std::current_exception();
  }
  for (auto& h : helpers) {
    try {
      h.get();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace velkora::platform
