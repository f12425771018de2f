// Project packages of the synthetic plans: saving (read, digest, deflate at level 9, atomic
// replace), opening (inflate, digest check), extracting the drawing the first time, and again on
// a reopen, when the earlier copy is recognised and kept.
//
//   bench_project_package [DXF...]   (default: $PLAN_SMALL and $PLAN_LARGE)
//
// Each step of the small plan is timed three times, of the large one once; the median is printed
// with the package's size and the process's peak memory after the plan.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "cad_engine/reports/project_package.h"
#include "platform/env.h"
#include "platform/text_forms.h"

using namespace velkora;
namespace fs = std::filesystem;

namespace {

double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void line(const std::string& what, double ms) {
  std::printf("  %-34s %10s ms\n", what.c_str(), platform::format_fixed(ms, 1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> plans;
  for (int i = 1; i < argc; ++i) plans.emplace_back(argv[i]);
  if (plans.empty()) {
    for (const char* env : {"PLAN_SMALL", "PLAN_LARGE"})
      if (auto p = platform::env_get(env); p && !p->empty()) plans.emplace_back(*p);
  }
  if (plans.empty()) {
    std::fprintf(stderr, "usage: bench_project_package DXF... (or PLAN_SMALL / PLAN_LARGE)\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("velkora-project-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const nlohmann::ordered_json state = {{"schema_version", "1.0"}, {"selection_groups", nlohmann::ordered_json::array()}};
  int status = 0;
  for (const fs::path& plan : plans) {
    std::error_code ec;
    const auto size = fs::file_size(plan, ec);
    if (ec) {
      std::printf("%s: missing\n", plan.string().c_str());
      status = 1;
      continue;
    }
    const int runs = size > (std::uintmax_t{32} << 20) ? 1 : 3;
    std::printf("%s (%s MB)\n", plan.filename().string().c_str(),
                platform::format_fixed(static_cast<double>(size) / 1048576.0, 1).c_str());
    const fs::path package = dir / "site.qelm";
    const fs::path unpack = dir / "site.qelm_unpack";
    fs::remove_all(unpack);
    line("save (pack_project)", bench::median_ms([&] { reports::pack_project(package, state, {.dxf_path = plan}); }, runs));
    reports::ProjectPackage pkg;
    line("open (unpack_project)", bench::median_ms([&] { pkg = reports::unpack_project(package); }, runs));
    line("extract, first time", bench::median_ms([&] { fs::remove_all(unpack); pkg.write_dxf_to(unpack); }, runs));
    line("extract, reopen (copy kept)", bench::median_ms([&] { pkg.write_dxf_to(unpack); }, runs));
    std::printf("  package %s MB, peak memory %s MB\n",
                platform::format_fixed(static_cast<double>(fs::file_size(package)) / 1048576.0, 1).c_str(),
                platform::format_fixed(peak_mb(), 0).c_str());
  }
  fs::remove_all(dir);
  return status;
}
