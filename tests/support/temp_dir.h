#pragma once
// A fresh temporary folder for one test, removed with everything in it when the object dies.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkora::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating parent folders; fails the calling test on error.
void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);
// The names of the entries of a folder, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& dir);
// Runs `write` with files limited to `bytes` (as a full disk would stop a write half way) and
// gives the message of the std::runtime_error it threw, or nullopt when it threw none. The limit
// is lifted again before returning.
std::optional<std::string> error_of_write_with_file_limit(std::size_t bytes, const std::function<void()>& write);

}  // namespace velkora::test
