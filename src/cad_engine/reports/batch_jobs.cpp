/*
 * Runs the analyses on worker threads that take drawings in list order under a limit on the bytes
 * being read at once. The constructor measures the files and starts the threads; each loops in
 * work(), claiming the next position, analysing it without the lock and queueing the record.
 * wait_next() empties that queue on the caller's side. One mutex guards the counters, the queue
 * and the cancel flag, and one condition variable signals changes in them to workers and callers
 * alike.
 */
#include "cad_engine/reports/batch_jobs.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "platform/log_ignored.h"

namespace velkora::reports {

namespace {

unsigned thread_count(const BatchJobLimits& limits, std::size_t jobs) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = limits.max_parallel ? limits.max_parallel : std::min(hw, 4u);
  // Never more threads than drawings, so an empty list starts none. With max_parallel 0, eight
  // hardware threads and three drawings, wanted is 4 and the result 3.
  return static_cast<unsigned>(std::min<std::size_t>(std::max(1u, wanted), jobs));
}

std::uint64_t size_or_zero(const std::filesystem::path& p) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  // An unreadable size counts as 0 bytes, so the file takes nothing from the budget and still gets
  // its turn.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// analyze_dxf_file does not fail; only memory running out around it could, and that too must
// end as a record rather than leave the thread.
BatchFileRecord analyze_safely(const std::filesystem::path& p) {
  try {
    return analyze_dxf_file(p);
  } catch (const std::exception& e) {
    BatchFileRecord rec;
    rec.file = p.string();
    rec.name = p.filename().string();
    rec.error = std::string("read: ") + e.what();
    return rec;
  }
}

}  // namespace

BatchAnalysisJobs::BatchAnalysisJobs(std::vector<std::filesystem::path> paths, BatchJobLimits limits)
    : paths_(std::move(paths)), limits_(limits), handed_(paths_.size(), false) {
  sizes_.reserve(paths_.size());
  // Must be complete before the first thread starts, since workers index sizes_ by position.
  for (const auto& p : paths_) sizes_.push_back(size_or_zero(p));
  const unsigned n = thread_count(limits_, paths_.size());
  threads_.reserve(n);
  try {
    for (unsigned t = 0; t < n; ++t) threads_.emplace_back([this] { work(); });
  } catch (...) {
    // Fewer threads than planned still read everything; with none at all, nothing can run.
    if (threads_.empty()) {
      cancel();
      throw;
    }
    platform::log_ignored("batch analysis: start all planned threads");
  }
}

BatchAnalysisJobs::~BatchAnalysisJobs() {
  cancel();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void BatchAnalysisJobs::work() {
  for (;;) {
    std::size_t index = 0;
    std::uint64_t bytes = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        if (cancelled_ || next_ >= paths_.size()) return;
        bytes = sizes_[next_];
        // With nothing running, a file larger than the whole budget still starts; otherwise it
        // would wait for ever. At a budget of 384 MiB with 300 running, a 100 MiB file waits, and
        // so do smaller ones behind it.
        if (running_ == 0 || running_bytes_ + bytes <= limits_.byte_budget) break;
        changed_.wait(lock);
      }
      index = next_++;
      ++running_;
      running_bytes_ += bytes;
    }
    std::optional<Done> done;
    try {
      done.emplace(Done{index, analyze_safely(paths_[index])});
    } catch (...) {
      // Not even a record could be made: the drawing is dropped, the others go on.
      platform::log_ignored("batch analysis: make a drawing's record");
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Released even when no record was made, or the budget would stay occupied and wait_idle()
      // would never see zero.
      --running_;
      running_bytes_ -= bytes;
      if (done && !cancelled_) {
        try {
          finished_.push_back(std::move(*done));
        } catch (...) {
          platform::log_ignored("batch analysis: hand over a drawing's record");
        }
      }
    }
    changed_.notify_all();
  }
}

std::optional<BatchAnalysisJobs::Done> BatchAnalysisJobs::wait_next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [this] {
    // The last condition ends the wait when a dropped drawing keeps first_pending_ from reaching
    // the end.
    return cancelled_ || !finished_.empty() || first_pending_ >= paths_.size() ||
           (running_ == 0 && next_ >= paths_.size());
  });
  if (cancelled_ || finished_.empty()) return std::nullopt;
  Done d = std::move(finished_.front());
  finished_.pop_front();
  // If position 1 is handed over before 0, first_pending_ stays 0, then jumps to 2.
  handed_[d.index] = true;
  while (first_pending_ < paths_.size() && handed_[first_pending_]) ++first_pending_;
  return d;
}

void BatchAnalysisJobs::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    finished_.clear();
  }
  changed_.notify_all();
}

bool BatchAnalysisJobs::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [this] { return running_ == 0 && (cancelled_ || next_ >= paths_.size()); });
}

bool BatchAnalysisJobs::drained() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_ || first_pending_ >= paths_.size() ||
         (running_ == 0 && next_ >= paths_.size() && finished_.empty());
}

std::size_t BatchAnalysisJobs::first_pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_pending_;
}

}  // namespace velkora::reports
