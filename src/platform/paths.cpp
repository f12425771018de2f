#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/env.h"

namespace velkora::platform {

namespace fs = std::filesystem;

fs::path program_dir() {
  std::error_code ec;
  // The kernel's link already names the real executable, links resolved.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path home_dir() {
  if (auto h = env_get("HOME"); h && !h->empty()) return fs::path(*h);
  // getpwuid_r with a generous buffer: the entry of the real user, for a process started
  // without HOME (services, cron).
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[16384];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return fs::path(found->pw_dir);
  }
  return fs::path("/");
}

fs::path user_config_dir() {
  if (auto x = env_get("XDG_CONFIG_HOME"); x && !x->empty()) return fs::path(*x);
  return home_dir() / ".config";
}

fs::path desktop_dir() {
  fs::path home = home_dir();
  std::error_code ec;
  fs::path desk = home / "Desktop";
  if (fs::is_directory(desk, ec)) return desk;
  return home;
}

std::string resolved_path_text(const fs::path& p) {
  std::error_code ec;
  fs::path abs = p.empty() ? fs::current_path(ec) : fs::absolute(p, ec);
  if (ec) abs = p;
  fs::path out = fs::weakly_canonical(abs, ec);
  // weakly_canonical fails on an unreadable folder in the way; the normalised absolute form is
  // the best answer left.
  if (ec) out = abs.lexically_normal();
  std::string s = out.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::optional<std::int64_t> mtime_ns(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL +
         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

std::optional<std::uint64_t> file_size(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace velkora::platform
