#include "cad_engine/services/crash_reporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zip.h>

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "cad_engine/services/crash_signals.h"
#include "cad_engine/services/crash_throw_trace.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kBreak = "\r\n";
#else
constexpr const char* kBreak = "\n";
#endif

std::string demangle(const char* raw) {
  if (!raw) return std::string();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  return (status == 0 && name) ? std::string(name.get()) : std::string(raw);
}

std::string pad(std::int64_t v, int width) {
  std::string s = platform::format_int(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

std::tm local_tm(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// Microseconds within the second, also for times before the epoch.
std::int64_t micros_of(std::chrono::system_clock::time_point t) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return ((us % 1000000) + 1000000) % 1000000;
}

// Return addresses as text lines, demangled where the symbol text allows.
std::vector<std::string> frame_lines(void* const* frames, int n) {
  std::vector<std::string> out;
  if (n <= 0) return out;
  std::unique_ptr<char*, void (*)(void*)> syms(::backtrace_symbols(frames, n), std::free);
  if (!syms) return out;
  for (int i = 0; i < n; ++i) {
    std::string line = syms.get()[i];
    // "binary(mangled+0x12) [0x...]": show the function's readable name.
    const auto open = line.find('(');
    const auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      const std::string mangled = line.substr(open + 1, plus - open - 1);
      line = line.substr(0, open + 1) + demangle(mangled.c_str()) + line.substr(plus);
    }
    out.push_back("  #" + platform::format_int(i) + " " + line);
  }
  return out;
}

// The stack of the calling thread as text lines; the first `skip` frames (this reporter's own)
// are left out.
std::vector<std::string> stack_lines(int skip) {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  if (n <= skip) return {};
  return frame_lines(frames + skip, n - skip);
}

// Appends "type: message" for `e` and, through std::nested_exception, every cause below it.
void describe_chain(std::exception_ptr e, std::vector<std::string>& causes, int depth) {
  if (!e || depth > 16) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    if (depth > 0) causes.push_back(std::string("Caused by: ") + demangle(typeid(ex).name()) + ": " + ex.what());
    try {
      std::rethrow_if_nested(ex);
    } catch (...) {
      describe_chain(std::current_exception(), causes, depth + 1);
    }
  } catch (...) {
    if (depth > 0) causes.push_back("Caused by: " + demangle(abi::__cxa_current_exception_type()
                                                                 ? abi::__cxa_current_exception_type()->name()
                                                                 : nullptr));
  }
}

struct HookState {
  std::mutex mu;
  bool configured = false;
  CrashHookOptions options;
  bool box_open = false;  // a failure inside the box's own loop gets no second box
};

HookState& hook() {
  static HookState* s = new HookState();  // lives to the end, also for handlers run at exit
  return *s;
}

// The C++ runtime the program was built with, on one line.
std::string crash_runtime_text() {
  std::string t = "GCC " __VERSION__;
#ifdef _GLIBCXX_RELEASE
  t += ", libstdc++ " + platform::format_int(_GLIBCXX_RELEASE);
#endif
  t += ", C++ " + platform::format_int(static_cast<std::int64_t>(__cplusplus));
  for (char& c : t) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return t;
}

// The main libraries: our DXF reader (built into the program), the toolkit and the array-file
// library (.npz archives are written through libzip).
std::vector<std::pair<std::string, std::string>> crash_library_versions() {
  std::vector<std::pair<std::string, std::string>> v;
  v.emplace_back("velkora_dxf_version", "built-in " __DATE__);
  const char* qt = qVersion();
  v.emplace_back("qt_version", qt && *qt ? qt : "?");
  const char* zip = zip_libzip_version();
  v.emplace_back("libzip_version", zip && *zip ? zip : "?");
  return v;
}

std::terminate_handler g_previous_terminate = nullptr;

void write_stderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::string trace_text(const CrashFailure& f) {
  return f.traceback.empty() ? f.message : f.traceback;
}

[[noreturn]] void on_terminate() {
  CrashFailure f;
  if (auto e = std::current_exception()) {
    f = failure_from_exception(e);
  } else {
    f.type_name = "std::terminate";
    f.message = "std::terminate called without an active exception";
    std::string lines;
    for (const auto& l : stack_lines(1)) lines += l + "\n";
    f.traceback = lines;
  }
  // The process is ending: a box would spin an event loop inside terminate, so the trace goes
  // to standard error only.
  const auto path = write_crash_log(f);
  write_stderr("[crash] " + (f.type_name.empty() ? std::string("?") : f.type_name) + ": " + f.message + "\n" +
               trace_text(f) + "\n" + (path ? "[crash] log: " + path->string() + "\n" : std::string()));
  if (g_previous_terminate && g_previous_terminate != &on_terminate) {
    std::set_terminate(g_previous_terminate);
  }
  // The log is written; abort must not write a second one for SIGABRT.
  crash_signals_restore(SIGABRT);
  std::abort();
}

}  // namespace

CrashFailure failure_from_exception(std::exception_ptr e) {
  CrashFailure f;
  if (!e) return f;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    f.type_name = demangle(typeid(ex).name());
    f.message = ex.what();
  } catch (...) {
    const std::type_info* t = abi::__cxa_current_exception_type();
    f.type_name = t ? demangle(t->name()) : std::string();
  }
  std::vector<std::string> lines;
  lines.push_back((f.type_name.empty() ? std::string("?") : f.type_name) + ": " + f.message);
  describe_chain(e, lines, 0);
  // The stack where the failure was thrown, recorded at the throw; the catch site's stack (two
  // frames are this function and the stack helper) only when the throw was not recorded.
  const std::vector<void*> thrown = throw_site_frames(e);
  if (!thrown.empty()) {
    lines.push_back("Stack at the throw (most recent call first):");
    const auto frames = frame_lines(thrown.data(), static_cast<int>(thrown.size()));
    lines.insert(lines.end(), frames.begin(), frames.end());
  } else if (const auto frames = stack_lines(2); !frames.empty()) {
    lines.push_back("Stack (most recent call first):");
    lines.insert(lines.end(), frames.begin(), frames.end());
  }
  std::string tb;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) tb += "\n";
    tb += lines[i];
  }
  f.traceback = tb;
  return f;
}

fs::path crash_dir() {
  const auto v = platform::env_get("TOMREL_CRASH_DIR");
  if (v && !v->empty()) return fs::path(*v);
  return platform::home_dir() / ".qirana_logs";
}

std::string crash_log_name(std::chrono::system_clock::time_point t, long pid) {
  const std::tm tm = local_tm(t);
  return "crash_" + pad(tm.tm_year + 1900, 4) + pad(tm.tm_mon + 1, 2) + pad(tm.tm_mday, 2) + "_" +
         pad(tm.tm_hour, 2) + pad(tm.tm_min, 2) + pad(tm.tm_sec, 2) + "_" + pad(micros_of(t), 6) + "_" +
         platform::format_int(pid) + ".log";
}

std::vector<std::pair<std::string, std::string>> crash_system_items(std::chrono::system_clock::time_point t) {
  std::vector<std::pair<std::string, std::string>> items;
  // The first five in turn: once one cannot be had, it and the rest of the five are left out.
  [&] {
    const std::tm tm = local_tm(t);
    items.emplace_back("timestamp", pad(tm.tm_year + 1900, 4) + "-" + pad(tm.tm_mon + 1, 2) + "-" +
                                        pad(tm.tm_mday, 2) + "T" + pad(tm.tm_hour, 2) + ":" + pad(tm.tm_min, 2) +
                                        ":" + pad(tm.tm_sec, 2));
    struct utsname u {};
    if (::uname(&u) != 0) return;
    items.emplace_back("platform", std::string(u.sysname) + " " + u.release + " " + u.version);
    items.emplace_back("cxx_runtime", crash_runtime_text());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    items.emplace_back("executable", exe.string());
    const fs::path cwd = fs::current_path(ec);
    if (ec) return;
    items.emplace_back("cwd", cwd.string());
  }();
  {
    std::optional<std::pair<int, int>> gl;
    std::function<std::optional<std::pair<int, int>>()> probe;
    {
      std::lock_guard<std::mutex> lock(hook().mu);
      probe = hook().options.gl_version;
    }
    try {
      if (probe) gl = probe();
    } catch (...) {
      platform::log_ignored("crash reporter: ask for the OpenGL version");
    }
    if (gl) {
      items.emplace_back("gl_major", platform::format_int(gl->first));
      items.emplace_back("gl_minor", platform::format_int(gl->second));
    }
  }
  for (const auto& lib : crash_library_versions()) items.push_back(lib);
  return items;
}

std::string crash_log_text(const CrashFailure& f, const std::vector<std::pair<std::string, std::string>>& system,
                           const nlohmann::ordered_json* context) {
  std::vector<std::string> lines;
  const std::string rule(78, '=');
  lines.push_back(rule);
  lines.push_back("Velkora — Crash Log");
  lines.push_back(rule);
  lines.push_back("");
  lines.push_back("[Sistem]");
  for (const auto& [k, v] : system) lines.push_back("  " + k + ": " + v);
  if (context) {
    lines.push_back("");
    lines.push_back("[Bağlam]");
    std::string ctx;
    try {
      ctx = platform::json_dump(*context, 2, true);
    } catch (...) {
      platform::log_ignored("crash reporter: write the context as ordered JSON");
      ctx = context->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    lines.push_back(ctx);
  }
  lines.push_back("");
  lines.push_back("[Hata]");
  lines.push_back("  Tip: " + f.type_name);
  lines.push_back("  Mesaj: " + f.message);
  lines.push_back("");
  lines.push_back("[Traceback]");
  lines.push_back(trace_text(f));
  std::string out;
  for (const auto& l : lines) {
    // Multi-line parts (context, trace) take the platform's line break as well.
    std::size_t start = 0;
    while (true) {
      const auto nl = l.find('\n', start);
      out.append(l, start, nl == std::string::npos ? std::string::npos : nl - start);
      out += kBreak;
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  return out;
}

std::optional<fs::path> write_crash_log(const CrashFailure& f, const nlohmann::ordered_json* context) {
  try {
    const fs::path dir = crash_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const auto now = std::chrono::system_clock::now();
    const std::string text = crash_log_text(f, crash_system_items(now), context);
    // The name is the program's own; exclusive create so that an existing file (or a link planted
    // under the name) is never written through. A clash moves on by a microsecond.
    for (int attempt = 0; attempt < 50; ++attempt) {
      const fs::path p = dir / crash_log_name(now + std::chrono::microseconds(attempt), static_cast<long>(::getpid()));
      const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return std::nullopt;
      }
      std::size_t done = 0;
      bool ok = true;
      while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          ok = false;
          break;
        }
        done += static_cast<std::size_t>(w);
      }
      if (::close(fd) != 0) ok = false;
      if (!ok) {
        ::unlink(p.c_str());
        return std::nullopt;
      }
      return p;
    }
  } catch (...) {
    platform::log_ignored("crash reporter: write the crash log");
  }
  return std::nullopt;
}

namespace {

// A whole decimal number with optional white space around it; nullopt otherwise.
std::optional<std::int64_t> env_int(const char* name) {
  const auto v = platform::env_get(name);
  if (!v) return std::nullopt;
  return platform::parse_int(*v);
}

// crash_*.log files directly in `dir` (links and folders are not logs the program wrote).
std::vector<fs::path> crash_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 10 || name.rfind("crash_", 0) != 0 || name.compare(name.size() - 4, 4, ".log") != 0) continue;
    std::error_code sec;
    if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
    out.push_back(it->path());
  }
  return out;
}

}  // namespace

int purge_old_crashes() {
  int deleted = 0;
  try {
    const fs::path dir = crash_dir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    std::int64_t ttl_days = env_int("TOMREL_CRASH_TTL_DAYS").value_or(30);
    if (ttl_days < 0) ttl_days = 0;
    // A negative count is no sensible limit; it takes the default rather than deleting all.
    std::int64_t max_files = env_int("TOMREL_CRASH_MAX_FILES").value_or(100);
    if (max_files < 0) max_files = 100;

    const std::int64_t now_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Days beyond a few centuries reach before any file; clamp so the product cannot overflow.
    const std::int64_t ttl_ns = std::min<std::int64_t>(ttl_days, 100000) * 86400LL * 1000000000LL;
    const std::int64_t cutoff = now_ns - ttl_ns;

    std::vector<CrashLogEntry> remaining;
    for (const auto& p : crash_files(dir)) {
      const auto m = platform::mtime_ns(p);
      if (!m) continue;
      if (*m < cutoff) {
        std::error_code rec;
        if (fs::remove(p, rec) && !rec) ++deleted;
        continue;
      }
      remaining.push_back({p, *m});
    }
    if (max_files > 0 && static_cast<std::int64_t>(remaining.size()) > max_files) {
      std::sort(remaining.begin(), remaining.end(),
                [](const CrashLogEntry& a, const CrashLogEntry& b) { return a.mtime_ns > b.mtime_ns; });
      for (std::size_t i = static_cast<std::size_t>(max_files); i < remaining.size(); ++i) {
        std::error_code rec;
        if (fs::remove(remaining[i].path, rec) && !rec) ++deleted;
      }
    }
  } catch (...) {
    // Whatever was deleted before the failure stays counted.
    platform::log_ignored("crash reporter: purge old crash logs");
  }
  return deleted;
}

std::vector<CrashLogEntry> list_recent_crashes(int limit) {
  std::vector<CrashLogEntry> out;
  try {
    const fs::path dir = crash_dir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || limit <= 0) return {};
    for (const auto& p : crash_files(dir)) {
      if (const auto m = platform::mtime_ns(p)) out.push_back({p, *m});
    }
    std::sort(out.begin(), out.end(), [](const CrashLogEntry& a, const CrashLogEntry& b) {
      return a.mtime_ns != b.mtime_ns ? a.mtime_ns > b.mtime_ns : a.path > b.path;
    });
    if (static_cast<int>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
  } catch (...) {
    platform::log_ignored("crash reporter: list recent crash logs");
    return {};
  }
  return out;
}

void configure_crash_hook(CrashHookOptions options) {
  std::lock_guard<std::mutex> lock(hook().mu);
  hook().options = std::move(options);
  hook().configured = true;
}

void install_excepthook(CrashHookOptions options) {
  configure_crash_hook(std::move(options));
  const std::terminate_handler prev = std::set_terminate(&on_terminate);
  if (prev != &on_terminate) g_previous_terminate = prev;
  crash_signals_install(crash_dir());
}

bool crash_hook_installed() {
  std::lock_guard<std::mutex> lock(hook().mu);
  return hook().configured;
}

std::optional<fs::path> report_uncaught(const CrashFailure& f, const nlohmann::ordered_json* context) {
  std::optional<fs::path> path;
  try {
    path = write_crash_log(f, context);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      // Before the application object exists there is nobody to show a box.
      write_stderr(trace_text(f) + "\n");
      return path;
    }
    std::function<bool(const CrashFailure&, const std::optional<fs::path>&)> show;
    bool show_dialog = false;
    {
      std::lock_guard<std::mutex> lock(hook().mu);
      show = hook().options.show_box;
      show_dialog = hook().options.show_dialog && !hook().box_open;
    }
    // A box belongs to the application's thread only; elsewhere the trace goes to standard error.
    bool shown = false;
    if (show_dialog && show && QThread::currentThread() == app->thread()) {
      {
        std::lock_guard<std::mutex> lock(hook().mu);
        hook().box_open = true;
      }
      try {
        shown = show(f, path);
      } catch (...) {
        platform::log_ignored("crash reporter: show the crash box");
        shown = false;
      }
      std::lock_guard<std::mutex> lock(hook().mu);
      hook().box_open = false;
    }
    if (!shown) write_stderr(trace_text(f) + "\n");
  } catch (...) {
    platform::log_ignored("crash reporter: report an uncaught failure");
  }
  return path;
}

}  // namespace velkora
