#pragma once
// Crash logs: a text file per unhandled failure for support, the limits that keep the folder
// small, and the process-wide hook that turns an escaped failure into a log (and, through a
// function the window side supplies, a message box). No widgets here.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora {

// One failure as the log and the box show it.
struct CrashFailure {
  std::string type_name;   // e.g. "std::out_of_range"; empty when unknown
  std::string message;
  std::string traceback;   // several lines; empty: the log shows the message instead
};

// The failure held by `e`: demangled type name, what() text, nested causes and the frames of the
// calling thread's stack (where the platform gives them) in `traceback`.
CrashFailure failure_from_exception(std::exception_ptr e);

// The crash folder: $TOMREL_CRASH_DIR when set and non-empty (used as given), else
// ~/.qirana_logs. Computed at each call.
std::filesystem::path crash_dir();

// "crash_YYYYMMDD_HHMMSS_uuuuuu_<pid>.log" for the local time `t`.
std::string crash_log_name(std::chrono::system_clock::time_point t, long pid);

// The "[Sistem]" items in log order: timestamp (local, to the second), platform, the C++ runtime,
// executable, cwd; gl_major / gl_minor when the probe reports a current OpenGL context; then the
// library versions ("?" when unknown).
std::vector<std::pair<std::string, std::string>> crash_system_items(std::chrono::system_clock::time_point t);

// The whole log text: banner, [Sistem], [Bağlam] (only with a context), [Hata], [Traceback];
// lines end with the platform's line break.
std::string crash_log_text(const CrashFailure& f, const std::vector<std::pair<std::string, std::string>>& system,
                           const nlohmann::ordered_json* context);

// Writes one log into the crash folder (created with missing parents) and returns its path, or
// nullopt when it could not be written. Never throws; never replaces an existing file.
std::optional<std::filesystem::path> write_crash_log(const CrashFailure& f,
                                                     const nlohmann::ordered_json* context = nullptr);

// Deletes logs older than $TOMREL_CRASH_TTL_DAYS days (default 30; below 0 counts as 0), then all
// but the newest $TOMREL_CRASH_MAX_FILES (default 100; 0: no count limit). Unreadable values and a
// negative count take the default. Returns how many files were deleted; never throws.
int purge_old_crashes();

struct CrashLogEntry {
  std::filesystem::path path;
  std::int64_t mtime_ns = 0;
};

// The newest `limit` logs, newest first; empty when the folder is missing or anything fails.
std::vector<CrashLogEntry> list_recent_crashes(int limit = 10);

// What the hook does with a failure besides logging it.
struct CrashHookOptions {
  bool show_dialog = true;
  // Shows the box for a failure and the log path (nullopt: no log); false when it could not be
  // shown, so that the trace goes to standard error instead. Called only on the thread that owns
  // the application object, never inside a signal handler.
  std::function<bool(const CrashFailure&, const std::optional<std::filesystem::path>&)> show_box;
  // Major and minor version of the OpenGL context current on the calling thread, if any.
  std::function<std::optional<std::pair<int, int>>()> gl_version;
};

// Sets what the hook does without touching the process's handlers (for tests and for
// install_excepthook). Replaces earlier options.
void configure_crash_hook(CrashHookOptions options);

// Configures the hook and installs it process-wide: std::set_terminate (remembering the previous
// handler) and handlers for SIGSEGV, SIGABRT, SIGFPE, SIGBUS and SIGILL that write a minimal log
// without allocating and then re-raise with the previous action. Ctrl+C (SIGINT) is left alone.
void install_excepthook(CrashHookOptions options);

// True once configure_crash_hook or install_excepthook has run.
bool crash_hook_installed();

// The hook itself: writes the log; before any application object exists, or off the
// application's thread, or when the box cannot be shown, writes the trace to standard error;
// otherwise shows the box. Returns the log path. Never throws.
std::optional<std::filesystem::path> report_uncaught(const CrashFailure& f,
                                                     const nlohmann::ordered_json* context = nullptr);

}  // namespace velkora
