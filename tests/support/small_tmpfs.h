#pragma once
// A small RAM file system of the test's own, for saves that meet a full disk as users meet one.
// Mounting needs root (or CAP_SYS_ADMIN); where it is not permitted, mounted() is false and the
// test skips.
#include <cstddef>
#include <filesystem>

#include "support/temp_dir.h"

namespace velkora::test {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t kib = 256);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  // Fills the free space with a file of its own until no more than `leave` bytes are left.
  void fill(std::size_t leave = 0);
  // Removes the filler again.
  void drain();

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace velkora::test
