/*
 * Mounts a tmpfs over a temporary folder, uses up its space through one hidden file and frees it
 * by unlinking that file.
 */
#include "support/small_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velkora::test {

SmallTmpfs::SmallTmpfs(std::size_t kib) {
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0777";
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // Runs before dir_ is destroyed, so the mount is detached, even with files still open, before
  // the folder goes.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallTmpfs::fill(std::size_t leave) {
  const std::filesystem::path filler = dir_ / ".filler";
  // O_APPEND makes a repeated fill() grow the filler instead of overwriting its blocks.
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'f');
  while (true) {
    struct statvfs vs {};
    if (::fstatvfs(fd, &vs) != 0) break;
    const std::size_t free_bytes = static_cast<std::size_t>(vs.f_bavail) * vs.f_frsize;
    if (free_bytes <= leave) break;
    // Cannot wrap, as free_bytes exceeds leave here; 8192 free with leave 5000 gives 3192.
    const std::size_t want = std::min(block.size(), free_bytes - leave);
    if (::write(fd, block.data(), want) <= 0) break;
  }
  ::close(fd);
}

void SmallTmpfs::drain() { ::unlink((dir_ / ".filler").c_str()); }

}  // namespace velkora::test
