#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/text_forms.h"

namespace velkora::platform {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

[[noreturn]] void fail(const std::string& what, const fs::path& p, int err) {
  throw std::runtime_error(what + ": " + p.string() + " (" + errno_text(err) + ")");
}

// Twelve random letters and digits for the temporary name; getrandom never blocks once the
// kernel pool is ready, and a clock-based mix covers the odd failure.
std::string random_suffix() {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char raw[12];
  if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                           (static_cast<unsigned long long>(getpid()) << 32);
    for (auto& b : raw) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string s;
  for (unsigned char b : raw) s.push_back(alphabet[b % 36]);
  return s;
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Creates a new file that did not exist before (never through a link) and returns its
// descriptor; the caller owns the path it was given back.
int create_exclusive(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                     fs::path& made, mode_t mode) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    fs::path candidate = folder / (prefix + random_suffix() + suffix);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      made = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes `bytes` at `offset`. Large content is handed to the disk while the rest is still being
// copied: each slice's write-back is started at once, so the flush in commit() waits only for the
// last of it instead of for everything (the slowest part of writing hundreds of megabytes).
bool put_at(int fd, std::uint64_t offset, std::string_view bytes) {
  constexpr std::size_t kSlice = 32u << 20;
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, kSlice);
    std::string_view left = part;
    std::uint64_t at = offset;
    while (!left.empty()) {
      const ssize_t n = ::pwrite(fd, left.data(), left.size(), static_cast<off_t>(at));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      at += static_cast<std::uint64_t>(n);
      left.remove_prefix(static_cast<std::size_t>(n));
    }
#ifdef __linux__
    if (part.size() == kSlice)
      (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(part.size()),
                              SYNC_FILE_RANGE_WRITE);
#endif
    offset += part.size();
    bytes.remove_prefix(part.size());
  }
  return true;
}

// Twelve letters and digits of random_suffix followed by ".tmp", after `prefix`.
bool is_temporary_name(const std::string& name, const std::string& prefix) {
  constexpr std::size_t kRandom = 12;
  if (name.size() != prefix.size() + kRandom + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kRandom; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::string temporary_prefix(const fs::path& target, std::string_view tmp_prefix) {
  if (!tmp_prefix.empty()) return std::string(tmp_prefix);
  return "." + target.filename().string() + ".";
}

fs::path temporary_path(const fs::path& target, std::string_view tmp_prefix) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return folder / (temporary_prefix(target, tmp_prefix) + random_suffix() + ".tmp");
}

std::size_t remove_stale_temporaries(const fs::path& target, std::string_view tmp_prefix,
                                     fs::file_time_type older_than) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = temporary_prefix(target, tmp_prefix);
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_temporary_name(name, prefix)) continue;
    std::error_code sec;
    if (!it->is_regular_file(sec) || sec) continue;  // links and folders are not ours
    const fs::file_time_type changed = fs::last_write_time(it->path(), sec);
    if (sec || changed >= older_than) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer still at work holds the lock: its file stays.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

namespace {

// How long a temporary file may be unlocked after its create: the moment before its writer
// takes the lock. Files younger than that are never taken for leftovers.
constexpr std::chrono::seconds kLockGrace{2};

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& target, std::string_view tmp_prefix) : target_(target) {
  folder_ = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    throw std::runtime_error("Dosya yazılamadı: geçersiz dosya adı: " + target.string());
  }
  // A rewritten file keeps the permission bits it had; a new one gets the usual 0666 & ~umask.
  struct stat st {};
  existed_ = ::stat(target.c_str(), &st) == 0;
  if (existed_) mode_ = st.st_mode & 07777;
  const std::string prefix = temporary_prefix(target, tmp_prefix);
  remove_stale_temporaries(target, prefix, fs::file_time_type::clock::now() - kLockGrace);
  fd_ = create_exclusive(folder_, prefix, ".tmp", tmp_, mode_);
  if (fd_ < 0) fail("Geçici dosya oluşturulamadı", folder_ / (prefix + "*.tmp"), errno);
  // Held until the descriptor closes: tells a later writer that this file is not a leftover.
  (void)::flock(fd_, LOCK_EX | LOCK_NB);
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
}

void AtomicFileWriter::abandon(const char* what) {
  const int err = errno;
  // The temporary file goes at once; its descriptor stays open until the writer goes, since a
  // positional write on another thread may still be using it (a descriptor closed under it could
  // be reused for another file meanwhile).
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  finished_ = true;
  fail(what, target_, err);
}

void AtomicFileWriter::check_open() const {
  if (finished_ || fd_ < 0)
    throw std::runtime_error("Dosya yazılamadı: yazma zaten bitti: " + target_.string());
}

void AtomicFileWriter::write(std::string_view bytes) {
  check_open();
  if (!put_at(fd_, written_, bytes)) abandon("Dosya yazılamadı");
  written_ += bytes.size();
}

std::uint64_t AtomicFileWriter::reserve(std::uint64_t n) {
  check_open();
  return written_.fetch_add(n);
}

void AtomicFileWriter::write_at(std::uint64_t offset, std::string_view bytes) {
  check_open();
  const std::uint64_t end = written_;
  if (offset > end || bytes.size() > end - offset)
    throw std::runtime_error("Dosya yazılamadı: yazılmamış bir yerin üzerine yazılamaz: " + target_.string());
  if (!put_at(fd_, offset, bytes)) fail("Dosya yazılamadı", target_, errno);
}

void AtomicFileWriter::commit() {
  check_open();
  // The umask may have narrowed the mode at create; put the old bits back exactly.
  if (existed_ && ::fchmod(fd_, mode_) != 0) abandon("Dosya izinleri korunamadı");
  if (::fsync(fd_) != 0) abandon("Dosya diske yazılamadı");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    errno = errno ? errno : EIO;
    abandon("Dosya kapatılamadı");
  }
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) abandon("Dosya yerine konamadı");
  tmp_.clear();
  // Flush the folder so the rename itself survives a power cut. The new content is already in
  // place at this point, so a folder that refuses fsync (some network file systems) is no
  // reason to report the write as failed.
  const int dfd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void write_file_atomic(const fs::path& target, std::string_view bytes, std::string_view tmp_prefix) {
  AtomicFileWriter out(target, tmp_prefix);
  out.write(bytes);
  out.commit();
}

fs::path keep_bad_copy(const fs::path& p) {
  const int in = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("Bozuk dosyanın yedeği alınamadı", p, errno);
  std::string bytes;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(in);
      fail("Bozuk dosyanın yedeği alınamadı", p, err);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(in);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string base = p.filename().string() + ".bad-" + stamp;

  // Never replace an earlier copy: the same second gets "-1", "-2", ...
  for (int k = 0; k < 1000; ++k) {
    fs::path dest = folder / (k == 0 ? base : base + "-" + format_int(k));
    const int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
      if (errno == EEXIST) continue;
      fail("Bozuk dosyanın yedeği alınamadı", dest, errno);
    }
    if (!write_all(out, bytes) || ::fsync(out) != 0) {
      const int err = errno;
      ::close(out);
      ::unlink(dest.c_str());
      fail("Bozuk dosyanın yedeği yazılamadı", dest, err);
    }
    if (::close(out) != 0) {
      const int err = errno;
      ::unlink(dest.c_str());
      fail("Bozuk dosyanın yedeği yazılamadı", dest, err);
    }
    return dest;
  }
  fail("Bozuk dosyanın yedeği alınamadı", p, EEXIST);
}

}  // namespace velkora::platform
