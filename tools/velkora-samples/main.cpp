// velkora-samples OUT_DIR: writes what users get from the program's own writers (workbooks,
// PDFs, JSON, CSV, packages) into OUT_DIR, so that they can be opened in other programs.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include <QApplication>

#include "sample_registry.h"

namespace velkora::samples {
std::vector<SampleWriter>& sample_writers() {
  static std::vector<SampleWriter> writers;
  return writers;
}
}  // namespace velkora::samples

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velkora-samples OUT_DIR\n");
    return 2;
  }
  // Report writers paint with QPainter; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(out);

  auto writers = velkora::samples::sample_writers();
  std::stable_sort(writers.begin(), writers.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  int failed = 0;
  for (const auto& w : writers) {
    try {
      w.write(out);
      std::printf("sample %s: ok\n", w.name.c_str());
    } catch (const std::exception& e) {
      ++failed;
      std::printf("sample %s: FAILED: %s\n", w.name.c_str(), e.what());
    }
    std::fflush(stdout);
  }
  std::printf("samples in %s\n", out.string().c_str());
  return failed ? 1 : 0;
}
