// The batch analysis of a folder of 20 synthetic plans of 8 MB each (made once with make_plan
// into bench-data/batch_20x8mb): listing, reading every drawing on the worker threads as the window
// does, and writing the workbook. Target: the whole run in under 5 s.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cad_engine/reports/batch_jobs.h"
#include "cad_engine/reports/batch_processor.h"
#include "platform/paths.h"

// Fills the folder with whichever plans are absent by running the make_plan program, then takes
// the same folder through listing, reading and workbook writing three times. The first pass only
// warms up and its result is dropped; the second uses the default limits and the third the limits
// {1, 0}. The second pass alone decides the printed verdict and the exit code, while the third
// supplies a time for comparison.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using velkora::reports::BatchAnalysisJobs;
using velkora::reports::BatchFileRecord;
using velkora::reports::BatchJobLimits;

constexpr int kDrawings = 20;
constexpr double kTargetSeconds = 5.0;

bool run_make_plan(const fs::path& out, int seed) {
  const std::string tool = (velkora::platform::program_dir() / "make_plan").string();
  const std::string seed_text = std::to_string(seed);
  const std::string out_text = out.string();
  // posix_spawn wants a null-terminated array of non-const pointers, hence the casts; they point
  // into the strings above, which must outlive the call.
  std::vector<char*> argv{const_cast<char*>(tool.c_str()), const_cast<char*>("--mb"), const_cast<char*>("8"),
                          const_cast<char*>("--seed"), const_cast<char*>(seed_text.c_str()),
                          const_cast<char*>(out_text.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Waits for the child to end; one killed by a signal counts as failed, just like a non-zero exit
  // code.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path data_folder() {
  // With PLAN_SMALL=/data/small.dxf the folder is /data/batch_20x8mb.
  if (const char* small = std::getenv("PLAN_SMALL")) return fs::path(small).parent_path() / "batch_20x8mb";
  return velkora::platform::program_dir().parent_path() / "bench-data" / "batch_20x8mb";
}

// VmHWM is this process's highest resident size so far, in kB, so the figure read at the end spans
// all three passes but not the make_plan children. Gives 0 if the status file can't be opened.
long long peak_rss_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atoll(line + 6);
  std::fclose(f);
  return kb;
}

struct Run {
  double seconds = 0.0;
  std::size_t failed = 0;
  std::int64_t inserts = 0;
};

Run analyse(const fs::path& folder, const fs::path& out, BatchJobLimits limits) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<fs::path> files = velkora::reports::list_dxf_files(folder);
  std::vector<BatchFileRecord> records(files.size());
  {
    // The inner scope destroys the jobs before the workbook is written, so their teardown is part
    // of the measured time.
    BatchAnalysisJobs jobs(files, limits);
    // A wait that yields nothing within 15 ms just loops to test drained() again; each result goes
    // into the slot of its index, keeping the records in list order.
    while (!jobs.drained())
      if (auto d = jobs.wait_next(std::chrono::milliseconds(15))) records[d->index] = std::move(d->record);
  }
  velkora::reports::build_batch_excel_report(records, out);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (const auto& rec : records) {
    r.failed += rec.failed() ? 1 : 0;
    r.inserts += rec.insert_count;
  }
  return r;
}

}  // namespace

int main() {
  const fs::path folder = data_folder();
  fs::create_directories(folder);
  for (int i = 0; i < kDrawings; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "plan_%02d.dxf", i);
    if (fs::exists(folder / name)) continue;
    // The seed follows the number, so plan_00 gets 100 and plan_19 gets 119.
    if (!run_make_plan(folder / name, 100 + i)) {
      std::printf("batch_analysis: make_plan failed for %s\n", name);
      return 1;
    }
  }
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(folder)) bytes += e.is_regular_file() ? e.file_size() : 0;
  // Written beside the folder, not in it, so the workbook never adds to the byte count above.
  const fs::path out = folder.parent_path() / "batch_20x8mb.xlsx";

  analyse(folder, out, {});  // warm the page cache, as a user's second run would find it
  const Run parallel = analyse(folder, out, {});
  const Run serial = analyse(folder, out, {1, 0});
  std::printf("batch_analysis: %d drawings, %.1f MB; %.3f s with the default threads (%.3f s on one), "
              "%zu failed, %lld block references; peak RSS %.1f MB; target < %.1f s: %s\n",
              kDrawings, static_cast<double>(bytes) / 1048576.0, parallel.seconds, serial.seconds, parallel.failed,
              static_cast<long long>(parallel.inserts), static_cast<double>(peak_rss_kb()) / 1024.0, kTargetSeconds,
              parallel.seconds < kTargetSeconds && parallel.failed == 0 ? "met" : "MISSED");
  return parallel.seconds < kTargetSeconds && parallel.failed == 0 ? 0 : 1;
}
