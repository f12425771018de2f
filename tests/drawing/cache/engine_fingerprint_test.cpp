// The engine's build fingerprint, which the disk cache trusts: what it is computed over, and that
// the build recomputes it when one of those files changes in an existing build folder.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_build_id.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

std::string sha256_hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string file_sha256(const fs::path& p) {
  QFile f(QString::fromStdString(p.string()));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << p;
  return sha256_hex(f.readAll());
}

// Relative paths under `root` of the files in `dir` (and below) whose names end in one of
// `endings` (any file when none is given).
void collect(const fs::path& root, const std::string& dir, const std::vector<std::string>& endings,
             std::vector<std::string>& out) {
  for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    const bool match = endings.empty() || std::any_of(endings.begin(), endings.end(), [&](const std::string& end) {
      return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    });
    if (match) out.push_back(fs::relative(e.path(), root).generic_string());
  }
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

TEST(EngineFingerprint, CoversTheReaderTheDrawingModulesTheTakeoffAnalysesAndTheFonts) {
  // The takeoff modules shape the shape clusters and loose-line components a cache entry carries:
  // a change there must not leave old results trusted.
  const fs::path root = test::source_dir();
  std::vector<std::string> files;
  for (const char* dir : {"src/cad_engine/dxf", "src/cad_engine/drawing", "src/cad_engine/takeoff"})
    collect(root, dir, {".cpp", ".h"}, files);
  collect(root, "assets/fonts", {}, files);
  std::sort(files.begin(), files.end());
  ASSERT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) {
    return f.rfind("src/cad_engine/takeoff/", 0) == 0;
  }));
  std::string text;
  for (const std::string& f : files) text += f + ":" + file_sha256(root / f) + "\n";
  EXPECT_EQ(sha256_hex(QByteArray::fromStdString(text)), VELKORA_ENGINE_SOURCE_HASH)
      << "the build's fingerprint does not describe the sources in the tree";
}

TEST(EngineFingerprint, AnEditedSourceChangesItAtTheNextBuildWithoutConfiguring) {
  if (run("command -v cmake") != 0 || run("command -v ninja") != 0) GTEST_SKIP() << "cmake or ninja missing";
  // A small project that makes its header with the same build step, over two sources.
  test::TempDir dir;
  const fs::path src = dir.path() / "src", build = dir.path() / "build";
  fs::create_directories(src / "engine");
  test::write_file(src / "engine" / "a.cpp", "int a() { return 1; }\n");
  test::write_file(src / "engine" / "b.h", "#pragma once\n");
  const std::string module = (test::source_dir() / "cmake" / "engine_fingerprint.cmake").generic_string();
  test::write_file(src / "CMakeLists.txt",
                   "cmake_minimum_required(VERSION 3.25)\nproject(fp NONE)\ninclude(" + module + ")\n"
                   "add_custom_target(consumer ALL)\n"
                   "velkora_engine_fingerprint(TARGET consumer OUTPUT ${CMAKE_BINARY_DIR}/gen/id.h "
                   "SOURCE_DIR ${CMAKE_SOURCE_DIR} GLOBS engine/*.cpp engine/*.h)\n");
  const std::string configure = "cmake -S '" + src.string() + "' -B '" + build.string() + "' -G Ninja";
  const std::string make = "cmake --build '" + build.string() + "'";
  ASSERT_EQ(run(configure), 0);
  ASSERT_EQ(run(make), 0);
  const fs::path header = build / "gen" / "id.h";
  const std::string first = read_text(header);
  ASSERT_NE(first.find("#define VELKORA_ENGINE_SOURCE_HASH \""), std::string::npos) << first;

  // A build with nothing changed leaves the header alone (nothing that includes it recompiles).
  const auto written = fs::last_write_time(header);
  ASSERT_EQ(run(make), 0);
  EXPECT_EQ(fs::last_write_time(header), written);

  // An edited source, then an added one: each next build gives a new fingerprint.
  test::write_file(src / "engine" / "a.cpp", "int a() { return 2; }\n");
  ASSERT_EQ(run(make), 0);
  const std::string edited = read_text(header);
  EXPECT_NE(edited, first);
  test::write_file(src / "engine" / "c.cpp", "int c() { return 3; }\n");
  ASSERT_EQ(run(make), 0);
  EXPECT_NE(read_text(header), edited);
}

}  // namespace
}  // namespace velkora
