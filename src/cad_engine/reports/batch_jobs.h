#pragma once
// The drawings of a batch analysis read on a few worker threads at once, so that the caller's
// thread stays free to repaint and to take a cancel while a large drawing is read.
//
// Drawings are started in list order, at most `max_parallel` at a time and, past the first one
// running, only while the files being read add up to no more than `byte_budget` bytes (a read
// document takes a few times its file's size in memory). Each finished drawing is handed over
// once through wait_next(), in the order the reads end.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cad_engine/reports/batch_processor.h"

namespace velkora::reports {

struct BatchJobLimits {
  unsigned max_parallel = 0;  // 0: up to four, never more than the machine's hardware threads
  std::uint64_t byte_budget = 384ull << 20;
};

class BatchAnalysisJobs {
 public:
  struct Done {
    std::size_t index = 0;  // position in the list given
    BatchFileRecord record;
  };

  // Starts reading at once.
  explicit BatchAnalysisJobs(std::vector<std::filesystem::path> paths, BatchJobLimits limits = {});
  // Cancels and waits for the reads still running.
  ~BatchAnalysisJobs();
  BatchAnalysisJobs(const BatchAnalysisJobs&) = delete;
  BatchAnalysisJobs& operator=(const BatchAnalysisJobs&) = delete;

  std::size_t size() const { return paths_.size(); }
  const std::vector<std::filesystem::path>& paths() const { return paths_; }

  // The next finished drawing, waiting up to `timeout` for one; none when no drawing ended in that
  // time, after a cancel, or when every drawing has been handed over.
  std::optional<Done> wait_next(std::chrono::milliseconds timeout);

  // Starts no further drawing. Drawings being read run to their end, and they and every drawing
  // not yet handed over are dropped: after a cancel only what wait_next() gave counts.
  void cancel();

  // True once no read runs any more (every drawing done, or cancelled and the running reads
  // ended); waits up to `timeout` for that.
  bool wait_idle(std::chrono::milliseconds timeout);

  // The lowest position not yet handed over (size() when all were): the drawing the caller is
  // waiting for.
  std::size_t first_pending() const;

  // True once nothing more will come from wait_next(): every drawing handed over, or cancelled.
  bool drained() const;

 private:
  void work();

  const std::vector<std::filesystem::path> paths_;
  const BatchJobLimits limits_;
  std::vector<std::uint64_t> sizes_;  // file sizes at the start, for the byte budget
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;       // next position to start
  std::size_t running_ = 0;    // reads under way
  std::uint64_t running_bytes_ = 0;
  bool cancelled_ = false;
  std::deque<Done> finished_;  // ended, not yet handed over
  std::vector<bool> handed_;
  std::size_t first_pending_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace velkora::reports
