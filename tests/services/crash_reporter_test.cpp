// Crash logs without an application object: names, content order, purge limits from the
// environment, listing, the hook before the application exists, the fatal-signal log and the
// crash-log tool.
#include "cad_engine/services/crash_reporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QtGlobal>

#include "platform/env.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using namespace velkora;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;

namespace {

// A newline at the very end adds no empty last line, but empty lines in between are kept:
// "a\n\nb\n" gives "a", "", "b". Because of this, lines.back() is the last line of text with or
// without a final newline.
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    const auto nl = s.find('\n', start);
    out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// Matches a whole line, not a part of one. Callers that go on to index with the result have to
// rule out npos first, since npos + 1 wraps round to 0 and would read the first line.
std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return std::string::npos;
}

// Each case gets its own crash folder and clean limit variables.
class CrashLogs : public ::testing::Test {
 protected:
  // Only the name of the folder is set; the folder itself is not created. The missing-folder case
  // depends on that.
  void SetUp() override {
    vp::env_set("TOMREL_CRASH_DIR", (dir_.path() / "logs").string());
    vp::env_unset("TOMREL_CRASH_TTL_DAYS");
    vp::env_unset("TOMREL_CRASH_MAX_FILES");
  }
  // The environment belongs to the process, so values left behind would reach the cases that run
  // after this one.
  void TearDown() override {
    vp::env_unset("TOMREL_CRASH_DIR");
    vp::env_unset("TOMREL_CRASH_TTL_DAYS");
    vp::env_unset("TOMREL_CRASH_MAX_FILES");
  }
  fs::path logs() const { return dir_.path() / "logs"; }

  // A file whose modification time lies `age_days` in the past.
  void old_file(const std::string& name, double age_days) {
    const fs::path p = logs() / name;
    write_file(p, "x");
    // The age is cut to whole seconds, so 0.01 days becomes about 864 seconds.
    const auto age = std::chrono::seconds(static_cast<long>(age_days * 86400));
    fs::last_write_time(p, fs::file_time_type::clock::now() -
                               std::chrono::duration_cast<fs::file_time_type::duration>(age));
  }

  // GoogleTest builds a new fixture object for each test, so no two cases share this folder.
  TempDir dir_;
};

TEST(CrashLogName, LocalTimeMicrosecondsAndPid) {
  // The name uses local time, so the zone is fixed to make the expected text hold on every
  // machine; tzset() makes the C library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  // 1736847015 is 2025-01-14 09:30:15 UTC. The 4211 microseconds are padded to six digits, 004211,
  // and the fixed width makes names sort by time as plain text.
  const system_clock::time_point t = system_clock::time_point(seconds(1736847015)) + microseconds(4211);
  EXPECT_EQ(crash_log_name(t, 8812), "crash_20250114_093015_004211_8812.log");
  EXPECT_EQ(crash_log_name(system_clock::time_point(seconds(1736847015)), 7), "crash_20250114_093015_000000_7.log");
}

TEST_F(CrashLogs, FolderFromEnvironmentOrHome) {
  EXPECT_EQ(crash_dir(), logs());
  // An empty variable counts as unset, and the folder then comes from HOME.
  vp::env_set("TOMREL_CRASH_DIR", "");
  const auto home = vp::env_get("HOME");
  vp::env_set("HOME", dir_.path().string());
  EXPECT_EQ(crash_dir(), dir_.path() / ".qirana_logs");
  if (home) vp::env_set("HOME", *home);
}

TEST_F(CrashLogs, ContentInOrderWithContext) {
  CrashFailure f{"std::out_of_range", "segment index 12 past 10", "line one\nline two"};
  nlohmann::ordered_json ctx = {{"dosya", "Kat planı.dxf"}, {"n", 3}};
  const auto p = write_crash_log(f, &ctx);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->parent_path(), logs());
  const auto lines = split_lines(read_file(*p));
  // This is a lower bound only. It stops the case before the fixed indexes below could run past a
  // short log.
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[0], std::string(78, '='));
  EXPECT_EQ(lines[1], "Velkora — Crash Log");
  EXPECT_EQ(lines[2], std::string(78, '='));
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "[Sistem]");
  // The system items in their order, each "  key: value".
  const std::vector<std::string> keys = {"timestamp", "platform", "cxx_runtime", "executable", "cwd"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(lines[5 + i].rfind("  " + keys[i] + ": ", 0), 0u) << lines[5 + i];
  }
  EXPECT_EQ(lines[5 + 4], "  cwd: " + fs::current_path().string());
  // Section headings are searched for instead of indexed, because further items such as qt_version
  // follow the five fixed ones.
  const std::size_t ctx_at = index_of(lines, "[Bağlam]");
  const std::size_t err_at = index_of(lines, "[Hata]");
  const std::size_t tb_at = index_of(lines, "[Traceback]");
  ASSERT_NE(ctx_at, std::string::npos);
  ASSERT_LT(ctx_at, err_at);
  ASSERT_LT(err_at, tb_at);
  EXPECT_NE(index_of(lines, "  qt_version: " + std::string(qVersion())), std::string::npos);
  // A blank line stands before each section heading, so the line just above it must be empty.
  EXPECT_EQ(lines[ctx_at - 1], "");
  EXPECT_EQ(lines[ctx_at + 1], "{");
  EXPECT_EQ(lines[ctx_at + 2], "  \"dosya\": \"Kat planı.dxf\",");
  EXPECT_EQ(lines[ctx_at + 3], "  \"n\": 3");
  EXPECT_EQ(lines[ctx_at + 4], "}");
  EXPECT_EQ(lines[err_at - 1], "");
  EXPECT_EQ(lines[err_at + 1], "  Tip: std::out_of_range");
  EXPECT_EQ(lines[err_at + 2], "  Mesaj: segment index 12 past 10");
  EXPECT_EQ(lines[tb_at - 1], "");
  // The trace is copied line by line without the two-space indent that the other values get.
  EXPECT_EQ(lines[tb_at + 1], "line one");
  EXPECT_EQ(lines[tb_at + 2], "line two");
}

TEST_F(CrashLogs, NoContextNoTraceAndUniqueNames) {
  CrashFailure f{"X", "only the message", ""};
  const auto a = write_crash_log(f);
  // Both logs come from one process and share its pid, so the pid cannot tell the two names apart,
  // however quickly the calls follow each other.
  const auto b = write_crash_log(f);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const auto lines = split_lines(read_file(*a));
  EXPECT_EQ(index_of(lines, "[Bağlam]"), std::string::npos);
  // With an empty trace the message takes its place in the last section. The exact match tells it
  // from the "  Mesaj: " line, which has a prefix.
  EXPECT_EQ(lines.back(), "only the message");
}

TEST_F(CrashLogs, UnwritableFolderGivesNoPath) {
  // A plain file where a parent folder is needed makes the creation fail for every user, even
  // root, which permission bits would not do.
  write_file(dir_.path() / "file", "not a folder");
  vp::env_set("TOMREL_CRASH_DIR", (dir_.path() / "file" / "logs").string());
  // The failure comes back as an empty optional; an exception here would fail the test.
  EXPECT_FALSE(write_crash_log(CrashFailure{"X", "m", ""}));
}

TEST(CrashFailureFrom, NestedCausesInTrace) {
  // The exception_ptr keeps the exception object alive after the catch block has ended, so it can
  // be examined outside.
  std::exception_ptr e;
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      std::throw_with_nested(std::logic_error("outer"));
    }
  } catch (...) {
    e = std::current_exception();
  }
  const CrashFailure f = failure_from_exception(e);
  // throw_with_nested throws an unnamed library type derived from both logic_error and
  // nested_exception. The reported name may carry that wrapper, so only a part of it is matched.
  EXPECT_NE(f.type_name.find("logic_error"), std::string::npos) << f.type_name;
  EXPECT_EQ(f.message, "outer");
  EXPECT_NE(f.traceback.find("Caused by: std::runtime_error: inner"), std::string::npos) << f.traceback;

  try {
    // An int has no what() and no std::exception base, yet its type name must still be found.
    throw 42;
  } catch (...) {
    e = std::current_exception();
  }
  EXPECT_EQ(failure_from_exception(e).type_name, "int");
}

// The faulting code of the throw-site tests: a chain of calls that ends in a throw. Each keeps
// its frame (no inlining, work after the call) so that the trace can name it.
volatile int g_after_call = 0;
[[gnu::noinline]] void velkora_fault_deep(int kind) {
  // The vector has one element, so any kind above 0 makes at() throw. Kind 0 needs its own throw,
  // because index 0 exists.
  std::vector<int> v(1);
  if (kind == 0) throw std::runtime_error("fault");
  g_after_call = v.at(static_cast<std::size_t>(kind));  // the C++ runtime throws out_of_range
}
[[gnu::noinline]] void velkora_fault_outer(int kind) {
  velkora_fault_deep(kind);
  g_after_call = g_after_call + 1;
}

// Function names of the "(+0x...)" frames of a trace, through addr2line on this executable. A
// frame holds a return address; the call lies just before it (after a call that does not return,
// the return address may already belong to the next function).
std::string symbolised(const std::string& traceback) {
  // The pid is written out because /proc/self would mean the process that opens the path, which is
  // addr2line and not this test. The option -C gives readable C++ names, and -i adds functions
  // that were inlined at an address.
  std::string cmd = "addr2line -f -i -C -e /proc/" + std::to_string(::getpid()) + "/exe";
  const std::regex offset(R"(\(\+0x([0-9a-f]+)\))");
  for (auto it = std::sregex_iterator(traceback.begin(), traceback.end(), offset); it != std::sregex_iterator(); ++it) {
    char hex[32];
    // An offset of 0x1a40, for example, is looked up as 0x1a3f, which lies inside the call
    // instruction.
    std::snprintf(hex, sizeof hex, "0x%llx", std::stoull((*it)[1].str(), nullptr, 16) - 1);
    cmd += std::string(" ") + hex;
  }
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(CrashFailureFrom, TraceIsTheStackOfTheThrowNotOfTheCatch) {
  if (std::system("command -v addr2line >/dev/null 2>&1") != 0) GTEST_SKIP() << "addr2line missing";
  struct Case {
    const char* what;
    int kind;
    bool on_helper_thread;  // thrown on a worker, reported on this thread through a future
  };
  const Case cases[] = {{"own throw", 0, false}, {"runtime's throw", 5, false}, {"helper thread", 0, true}};
  for (const Case& c : cases) {
    std::exception_ptr e;
    try {
      if (c.on_helper_thread) {
        // launch::async forces a separate thread, and get() throws the exception again on this
        // one. A trace taken at the catch would hold get() and its callers but not the faulting
        // functions, which is what this row tells apart.
        std::async(std::launch::async, [&c] { velkora_fault_outer(c.kind); }).get();
      } else {
        velkora_fault_outer(c.kind);
      }
    } catch (...) {
      e = std::current_exception();
    }
    ASSERT_TRUE(e) << c.what;
    const CrashFailure f = failure_from_exception(e);
    EXPECT_NE(f.traceback.find("Stack at the throw"), std::string::npos) << c.what << "\n" << f.traceback;
    const std::string names = symbolised(f.traceback);
    // The names are searched for as parts of the output, because the demangled form also carries
    // the namespace and the parameter list.
    EXPECT_NE(names.find("velkora_fault_deep"), std::string::npos) << c.what << "\n" << names;
    EXPECT_NE(names.find("velkora_fault_outer"), std::string::npos) << c.what << "\n" << names;
  }
}

TEST_F(CrashLogs, PurgeLimitsFromEnvironment) {
  struct Case {
    const char* ttl;  // nullptr: unset
    const char* max;
    int deleted;
    std::vector<std::string> kept;  // crash logs left, newest first
  };
  const std::vector<std::string> all = {"crash_a.log", "crash_x.log", "crash_b.log"};
  // By default the logs of 40 and 50 days go, hence 2 deleted. An age limit that is no whole
  // number ("abc", "1.5") falls back to the default, blanks around "30" are ignored, and 0 or less
  // deletes every log. A count limit of 0, -1 or "abc" removes nothing extra. In the last row the
  // age limit of 45 takes crash_d, then the count limit of 1 takes crash_c, crash_b and crash_x: 4
  // deleted.
  const std::vector<Case> cases = {
      {nullptr, nullptr, 2, all},
      {"abc", "abc", 2, all},
      {" 30 ", "0", 2, all},
      {"0", nullptr, 5, {}},
      {"-3", nullptr, 5, {}},
      {"1.5", nullptr, 2, all},
      {nullptr, "2", 3, {"crash_a.log", "crash_x.log"}},
      {nullptr, "-1", 2, all},
      {"45", "1", 4, {"crash_a.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ttl=") + (c.ttl ? c.ttl : "unset") + " max=" + (c.max ? c.max : "unset"));
    // Each row starts from an empty folder; survivors of the row before would change the number
    // deleted.
    fs::remove_all(logs());
    // The newest log is still a little in the past, so an age limit of 0 days covers it too.
    old_file("crash_a.log", 0.01);
    old_file("crash_x.log", 1);
    old_file("crash_b.log", 10);
    old_file("crash_c.log", 40);
    old_file("crash_d.log", 50);
    old_file("crash_e.txt", 90);            // not a log
    old_file("sub/crash_f.log", 90);        // not in the folder itself
    if (c.ttl) vp::env_set("TOMREL_CRASH_TTL_DAYS", c.ttl); else vp::env_unset("TOMREL_CRASH_TTL_DAYS");
    if (c.max) vp::env_set("TOMREL_CRASH_MAX_FILES", c.max); else vp::env_unset("TOMREL_CRASH_MAX_FILES");
    EXPECT_EQ(purge_old_crashes(), c.deleted);
    std::vector<std::string> kept;
    // The limit of 100 is far above the five logs, so the list shows everything that is left.
    for (const auto& e : list_recent_crashes(100)) kept.push_back(e.path.filename().string());
    EXPECT_EQ(kept, c.kept);
    // Both old files must outlive every row, even those that delete all logs: the purge looks at
    // the name pattern and does not go into subfolders.
    EXPECT_TRUE(fs::exists(logs() / "crash_e.txt"));
    EXPECT_TRUE(fs::exists(logs() / "sub" / "crash_f.log"));
  }
}

TEST_F(CrashLogs, MissingFolderPurgesAndListsNothing) {
  // A folder that does not exist gives 0 and an empty list, not an error. These two checks must
  // come before old_file() puts files there.
  EXPECT_EQ(purge_old_crashes(), 0);
  EXPECT_TRUE(list_recent_crashes().empty());
  old_file("crash_1.log", 3);
  old_file("crash_2.log", 2);
  old_file("crash_3.log", 1);
  // The limit applies after sorting by modification time, newest first. Taking the first two names
  // in alphabetical order would give crash_1 and crash_2 instead.
  const auto two = list_recent_crashes(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].path.filename(), "crash_3.log");
  EXPECT_EQ(two[1].path.filename(), "crash_2.log");
}

TEST_F(CrashLogs, HookBeforeTheApplicationWritesLogAndStderrWithoutBox) {
  int boxes = 0;
  CrashHookOptions o;
  // The callback only counts its calls, so any attempt to show a box is noticed without opening a
  // window.
  o.show_box = [&](const CrashFailure&, const std::optional<fs::path>&) { return ++boxes, true; };
  configure_crash_hook(o);
  ::testing::internal::CaptureStderr();
  // No application object exists in this test, so a box cannot be shown. The log file and the
  // trace on stderr are what remains of the report.
  const auto p = report_uncaught(CrashFailure{"std::runtime_error", "early", "trace of early"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(p && fs::exists(*p));
  EXPECT_EQ(boxes, 0);
  EXPECT_NE(err.find("trace of early"), std::string::npos);
}

TEST_F(CrashLogs, FatalSignalWritesMinimalLogAndStillKills) {
  // Forked without exec, so that the child writes into this case's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The hooks are installed inside the child, so the parent's signal handling is untouched.
  // KilledBySignal holds only if the handler lets the signal end the process after writing; a
  // handler that called exit() would fail here.
  EXPECT_EXIT(
      {
        install_excepthook(CrashHookOptions{});
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "fatal signal");
  // The parent finds the child's log because both use the same folder variable, set before the
  // fork.
  const auto logs_now = list_recent_crashes();
  ASSERT_EQ(logs_now.size(), 1u);
  const auto lines = split_lines(read_file(logs_now[0].path));
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[1], "Velkora — Crash Log");
  EXPECT_EQ(lines[4], "[Sistem]");
  EXPECT_EQ(lines[5].rfind("  timestamp: ", 0), 0u);
  EXPECT_EQ(lines[6].rfind("  platform: ", 0), 0u);
  const std::size_t err_at = index_of(lines, "[Hata]");
  ASSERT_NE(err_at, std::string::npos);
  EXPECT_EQ(lines[err_at + 1], "  Tip: SIGSEGV");
  EXPECT_NE(index_of(lines, "[Traceback]"), std::string::npos);
  // The name has the same form as every other log.
  const std::string name = logs_now[0].path.filename().string();
  // The name is date, time, microseconds and pid, with fixed widths for all but the pid.
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(crash_\d{8}_\d{6}_\d{6}_\d+\.log)"))) << name;
}

TEST_F(CrashLogs, EscapedExceptionOnAThreadGivesOneLogThenAbort) {
  GTEST_FLAG_SET(death_test_style, "fast");
  vp::env_set("TOMREL_CRASH_DIR", (logs() / "deeper" / "still").string());
  // An exception that leaves a thread's function calls std::terminate, so join() does not return
  // and the process ends by abort. The text expected on stderr is the exception's own message.
  EXPECT_DEATH(
      {
        install_excepthook(CrashHookOptions{});
        std::thread([] { throw std::runtime_error("from a worker"); }).join();
      },
      "from a worker");
  const auto found = list_recent_crashes();
  // One log: the abort that ends the process does not write a second one.
  ASSERT_EQ(found.size(), 1u);
  const std::string text = read_file(found[0].path);
  // Type and message must stand on neighbouring lines, so they are matched as one text with the
  // line breaks included.
  EXPECT_NE(text.find("  Tip: std::runtime_error\n  Mesaj: from a worker\n"), std::string::npos) << text;
}

TEST_F(CrashLogs, FatalSignalCreatesMissingFolders) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Two missing levels, since creating just the last folder would fail: "a" has to exist before
  // "a/b".
  vp::env_set("TOMREL_CRASH_DIR", (logs() / "a" / "b").string());
  // raise() sends the signal directly, so the case needs no real arithmetic fault, whose effect
  // differs between processors.
  EXPECT_EXIT(
      {
        install_excepthook(CrashHookOptions{});
        std::raise(SIGFPE);
      },
      ::testing::KilledBySignal(SIGFPE), "fatal signal");
  ASSERT_EQ(list_recent_crashes().size(), 1u);
  EXPECT_NE(read_file(list_recent_crashes()[0].path).find("  Tip: SIGFPE\n"), std::string::npos);
}

// The tool, run as a user runs it.
struct ToolRun {
  int code;
  std::string out;
};

ToolRun run_tool(const std::string& env, const std::string& args) {
  // The assignments in front of the command reach only the tool, not this process. The shell
  // splits `args`, so an argument with blanks has to bring its own quotes.
  const std::string cmd = env + " " + (velkora::test::bin_dir() / "velkora-crashlog").string() + " " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  // A status of -1 does not count as a normal exit for WIFEXITED, so a failed popen() also ends up
  // as code -1.
  const int status = p ? ::pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(CrashLogs, ToolListPurgeAndErrors) {
  if (!fs::exists(velkora::test::bin_dir() / "velkora-crashlog")) GTEST_SKIP() << "tool not built";
  const std::string env = "TZ=UTC TOMREL_CRASH_DIR='" + logs().string() + "'";
  // A folder that does not exist yet is no error for the tool: it prints this one line.
  EXPECT_EQ(run_tool(env, "list").out, "(no crash logs)\n");
  old_file("crash_old.log", 40);
  old_file("crash_new.log", 1);
  using std::chrono::sys_seconds;
  using std::chrono::seconds;
  // Exact times replace the ages set above, so that the printed list is a fixed text. The file
  // clock may count from another epoch than the system clock, hence from_sys(). 1736847000 is
  // 2025-01-14 09:30:00 UTC and 1733011200 is 2024-12-01 00:00:00 UTC.
  fs::last_write_time(logs() / "crash_new.log", fs::file_time_type::clock::from_sys(sys_seconds(seconds(1736847000))));
  fs::last_write_time(logs() / "crash_old.log", fs::file_time_type::clock::from_sys(sys_seconds(seconds(1733011200))));
  // The command word is trimmed and compared without case, so "' List '" works like "list", and
  // "PURGE" below like "purge".
  const ToolRun list = run_tool(env, "' List '");
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out, "2025-01-14 09:30:00  " + (logs() / "crash_new.log").string() + "\n" +
                          "2024-12-01 00:00:00  " + (logs() / "crash_old.log").string() + "\n");
  // An age limit of 100000 days, more than 270 years, keeps age out of play. The count limit of 1
  // alone then removes the older log.
  const ToolRun purge = run_tool(env + " TOMREL_CRASH_MAX_FILES=1 TOMREL_CRASH_TTL_DAYS=100000", "PURGE");
  EXPECT_EQ(purge.code, 0);
  EXPECT_EQ(purge.out, "purged 1 files\n");
  EXPECT_TRUE(fs::exists(logs() / "crash_new.log"));

  // Without a command the tool names its commands and exits with 1; an unknown command exits with
  // 2, so scripts can tell the two apart.
  const ToolRun none = run_tool(env, "");
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("list"), std::string::npos);
  EXPECT_NE(none.out.find("purge"), std::string::npos);
  const ToolRun bad = run_tool(env, "' Show '");
  EXPECT_EQ(bad.code, 2);
  // The message shows the word after trimming and lowering, so " Show " comes back as "show". It
  // must go to standard output, the only stream run_tool() reads.
  EXPECT_EQ(bad.out, "unknown command: show\n");
}

}  // namespace
