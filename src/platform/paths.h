#pragma once
// Folders and file facts the program needs from the operating system.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velkora::platform {

// Folder holding the running executable (from /proc/self/exe, links resolved). Needs no Qt object.
std::filesystem::path program_dir();
// Home folder: $HOME when set and non-empty, else the password database entry, else "/".
std::filesystem::path home_dir();
// Per-user configuration folder: $XDG_CONFIG_HOME when set and non-empty, else ~/.config.
std::filesystem::path user_config_dir();
// ~/Desktop when that folder exists, else the home folder.
std::filesystem::path desktop_dir();
// Absolute form of `p` with every link in its existing leading part resolved and "." / ".."
// removed; the missing rest is appended as written. Works for files that do not exist.
std::string resolved_path_text(const std::filesystem::path& p);
// Modification time in nanoseconds since the epoch (links followed); nullopt when stat fails.
std::optional<std::int64_t> mtime_ns(const std::filesystem::path& p);
// Size in bytes of a regular file (links followed); nullopt when stat fails or it is no file.
std::optional<std::uint64_t> file_size(const std::filesystem::path& p);

}  // namespace velkora::platform
