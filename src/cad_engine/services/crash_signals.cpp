#include "cad_engine/services/crash_signals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "cad_engine/services/crash_reporter.h"

namespace velkora {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};
constexpr int kMaxSig = 65;

// Everything the handler reads, filled before any handler is installed. Fixed arrays only: the
// handler must not allocate.
struct Prepared {
  char folder[4096] = {};
  char fixed_tail[8192] = {};  // "[Sistem]" items after the timestamp, with line breaks
  std::size_t fixed_tail_len = 0;
  long utc_offset_s = 0;       // local time offset taken at install (a later DST switch is ignored)
  struct sigaction previous[kMaxSig] = {};
  bool installed[kMaxSig] = {};
};

Prepared g_prep;
volatile sig_atomic_t g_in_handler = 0;

// Small writers over a fixed buffer.
struct Buf {
  char* data;
  std::size_t cap;
  std::size_t len = 0;
  void put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n && len + 1 < cap; ++i) data[len++] = s[i];
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void num(std::int64_t v, int width) {
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    std::uint64_t u = neg ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    do {
      tmp[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u && n < 23);
    while (n < width && n < 23) tmp[n++] = '0';
    if (neg) put("-", 1);
    while (n) put(&tmp[--n], 1);
  }
};

struct Civil {
  std::int64_t y;
  int mo, d, h, mi, s;
};

// Calendar date and clock time of `secs` seconds after the epoch (proleptic Gregorian).
Civil civil_from_seconds(std::int64_t secs) {
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Counted in 400-year eras starting 1 March 0000, so that the leap day ends each year.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  Civil c{};
  c.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.mo = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.y = yoe + era * 400 + (c.mo <= 2 ? 1 : 0);
  c.h = static_cast<int>(rem / 3600);
  c.mi = static_cast<int>(rem / 60 % 60);
  c.s = static_cast<int>(rem % 60);
  return c;
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "Segmentation fault (invalid memory access)";
    case SIGABRT: return "Aborted";
    case SIGFPE: return "Floating-point exception";
    case SIGBUS: return "Bus error";
    case SIGILL: return "Illegal instruction";
    default: return "Fatal signal";
  }
}

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The folder with its missing parents, through mkdir alone.
void make_folders(const char* folder) {
  char tmp[sizeof g_prep.folder];
  std::size_t n = 0;
  for (; folder[n] && n + 1 < sizeof tmp; ++n) {
    if (folder[n] == '/' && n > 0) {
      tmp[n] = '\0';
      ::mkdir(tmp, 0755);
    }
    tmp[n] = folder[n];
  }
  tmp[n] = '\0';
  ::mkdir(tmp, 0755);
}

// Only async-signal-safe calls from here on: clock_gettime, mkdir, open, write, close,
// backtrace_symbols_fd (backtrace was warmed up at install), sigaction, raise.
void on_fatal_signal(int sig) {
  if (!g_in_handler) {
    g_in_handler = 1;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const Civil c = civil_from_seconds(static_cast<std::int64_t>(ts.tv_sec) + g_prep.utc_offset_s);
    const std::int64_t micros = ts.tv_nsec / 1000;

    char path[4352];
    Buf name{path, sizeof path};
    name.put(g_prep.folder);
    name.put("/crash_");
    name.num(c.y, 4), name.num(c.mo, 2), name.num(c.d, 2), name.put("_");
    name.num(c.h, 2), name.num(c.mi, 2), name.num(c.s, 2), name.put("_");
    name.num(micros, 6), name.put("_"), name.num(::getpid(), 1), name.put(".log");
    path[name.len] = '\0';

    make_folders(g_prep.folder);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char head[1024];
      Buf h{head, sizeof head};
      const char* rule = "==============================================================================\n";
      h.put(rule), h.put("Velkora — Crash Log\n"), h.put(rule), h.put("\n[Sistem]\n  timestamp: ");
      h.num(c.y, 4), h.put("-"), h.num(c.mo, 2), h.put("-"), h.num(c.d, 2), h.put("T");
      h.num(c.h, 2), h.put(":"), h.num(c.mi, 2), h.put(":"), h.num(c.s, 2), h.put("\n");
      write_all(fd, head, h.len);
      write_all(fd, g_prep.fixed_tail, g_prep.fixed_tail_len);
      char tail[512];
      Buf t{tail, sizeof tail};
      t.put("\n[Hata]\n  Tip: "), t.put(signal_name(sig)), t.put("\n  Mesaj: "), t.put(signal_text(sig));
      t.put(" (signal "), t.num(sig, 1), t.put(")\n\n[Traceback]\n");
      write_all(fd, tail, t.len);
      void* frames[64];
      const int n = ::backtrace(frames, 64);
      if (n > 0) {
        ::backtrace_symbols_fd(frames, n, fd);
      } else {
        write_all(fd, signal_text(sig), std::strlen(signal_text(sig)));
        write_all(fd, "\n", 1);
      }
      ::close(fd);
      const char* msg = "[crash] fatal signal; log: ";
      write_all(STDERR_FILENO, msg, std::strlen(msg));
      write_all(STDERR_FILENO, path, name.len);
      write_all(STDERR_FILENO, "\n", 1);
    }
  }
  // Hand the signal to whatever handled it before us (the default: end the process).
  crash_signals_restore(sig);
  ::raise(sig);
}

}  // namespace

void crash_signals_restore(int sig) {
  if (sig <= 0 || sig >= kMaxSig || !g_prep.installed[sig]) return;
  struct sigaction prev = g_prep.previous[sig];
  // An ignored fault would return to the faulting instruction forever.
  if (prev.sa_handler == SIG_IGN && !(prev.sa_flags & SA_SIGINFO)) prev.sa_handler = SIG_DFL;
  ::sigaction(sig, &prev, nullptr);
  g_prep.installed[sig] = false;
}

void crash_signals_install(const std::filesystem::path& folder) {
  const std::string f = folder.string();
  if (f.size() >= sizeof g_prep.folder) return;  // no room: no signal logs rather than a wrong path
  std::memcpy(g_prep.folder, f.c_str(), f.size() + 1);

  const auto now = std::chrono::system_clock::now();
  std::string tail;
  const auto items = crash_system_items(now);
  for (std::size_t i = 1; i < items.size(); ++i) tail += "  " + items[i].first + ": " + items[i].second + "\n";
  if (tail.size() >= sizeof g_prep.fixed_tail) tail.resize(sizeof g_prep.fixed_tail - 1);
  std::memcpy(g_prep.fixed_tail, tail.data(), tail.size());
  g_prep.fixed_tail_len = tail.size();

  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  g_prep.utc_offset_s = tm.tm_gmtoff;

  // backtrace loads its unwinder on first use, which allocates: do that here, not in a handler.
  void* warm[4];
  (void)::backtrace(warm, 4);

  // A separate stack, so that a stack overflow can still run the handler. Kept for the process.
  static char* alt = new char[1 << 16];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = 1 << 16;
  ::sigaltstack(&ss, nullptr);

  for (int sig : kSignals) {
    if (g_prep.installed[sig]) continue;
    struct sigaction sa {};
    sa.sa_handler = &on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    if (::sigaction(sig, &sa, &g_prep.previous[sig]) == 0) g_prep.installed[sig] = true;
  }
}

}  // namespace velkora
