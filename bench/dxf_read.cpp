// Reading speed and peak memory of the DXF reader on the synthetic plans (PLAN_SMALL,
// PLAN_LARGE) or on the files given as arguments. Targets: at least 100 MB/s on one core, peak
// memory under three times the file size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cad_engine/dxf/reader.h"

namespace {

// Resident-set high-water mark of this process in bytes (0 when unknown).
long long peak_rss_bytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atoll(line + 6);
  }
  std::fclose(f);
  return kb * 1024;
}

int bench_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    std::printf("%s: missing\n", path.c_str());
    return 1;
  }
  const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
  double best = 1e300;
  std::size_t entities = 0;
  const long long rss_before = peak_rss_bytes();
  const int runs = size < (32u << 20) ? 3 : 1;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    velkora::dxf::Document doc = velkora::dxf::read_file(path);
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    entities = doc.modelspace().entities.size();
  }
  const long long peak = peak_rss_bytes();
  std::printf("%s: %.1f MB, %zu model-space entities, read %.3f s = %.1f MB/s, peak RSS %.1f MB (%.2f x file; "
              "%.1f MB before the read)\n",
              path.filename().c_str(), mb, entities, best, mb / best, static_cast<double>(peak) / 1048576.0,
              static_cast<double>(peak) / static_cast<double>(size), static_cast<double>(rss_before) / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    // The large plan alone: the peak memory figure is only meaningful for the first read.
    if (const char* p = std::getenv("PLAN_LARGE")) files.emplace_back(p);
    else if (const char* s = std::getenv("PLAN_SMALL")) files.emplace_back(s);
  }
  if (files.empty()) {
    std::puts("dxf_read: set PLAN_LARGE or pass DXF files");
    return 0;
  }
  int status = 0;
  for (const auto& f : files) status |= bench_file(f);
  return status;
}
