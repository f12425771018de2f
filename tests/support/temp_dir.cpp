/*
 * Gives tests a scratch folder tied to an object's lifetime, whole-file reads and writes without
 * newline translation, a sorted folder listing, and a way to make writes hit a size limit. A test
 * usually builds paths from a TempDir and passes them to the free functions, which share no state
 * with it. The size limit is process-wide, so other threads writing files during that call are
 * held to it too.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velkora::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velkora-test-XXXXXX").string();
  // mkdtemp replaces the six X characters inside tmpl and returns a pointer into that same buffer,
  // so path_ has to copy it before tmpl goes out of scope.
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << p;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // directory_iterator promises no order, so sorting makes the result comparable with a fixed
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> error_of_write_with_file_limit(std::size_t bytes, const std::function<void()>& write) {
  rlimit saved{};
  if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) throw std::runtime_error("getrlimit failed");
  // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write call fails with an error that the callback can turn into an
  // exception.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowering just the soft limit keeps the hard limit in place, so an unprivileged process may
  // raise it back to the saved value.
  small.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
  std::optional<std::string> error;
  try {
    write();
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  return error;
}

}  // namespace velkora::test
