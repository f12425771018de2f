// velkora-crashlog list | purge: the crash logs of the program (folder $TOMREL_CRASH_DIR or
// ~/.qirana_logs). `list` prints the 20 newest, `purge` applies the age and count limits.
#include <cstdio>
#include <ctime>
#include <string>

#include "cad_engine/services/crash_reporter.h"
#include "platform/text_forms.h"

namespace {

void out(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
}

// Whole seconds are kept and the fraction dropped: 1500000000 ns becomes 1 s. The result is in the
// machine's time zone and takes 19 characters for a four-digit year, well inside the buffer.
std::string local_time_text(std::int64_t mtime_ns) {
  const std::time_t secs = static_cast<std::time_t>(mtime_ns / 1000000000LL);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

// Works on ASCII only, independent of the locale: " LIST\n" becomes "list". Blank input gives an
// empty string, which main then reports as an unknown command.
std::string trimmed_lower(const std::string& s) {
  std::size_t a = 0, b = s.size();
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (a < b && space(s[a])) ++a;
  while (b > a && space(s[b - 1])) --b;
  std::string t = s.substr(a, b - a);
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    out("usage: velkora-crashlog list|purge");
    return 1;
  }
  const std::string cmd = trimmed_lower(argv[1]);
  if (cmd == "list") {
    const auto logs = velkora::list_recent_crashes(20);
    if (logs.empty()) out("(no crash logs)");
    for (const auto& e : logs) out(local_time_text(e.mtime_ns) + "  " + e.path.string());
    return 0;
  }
  if (cmd == "purge") {
    // The purge runs while this line is being built, so the message appears only after it has
    // returned its count.
    out("purged " + velkora::platform::format_int(velkora::purge_old_crashes()) + " files");
    return 0;
  }
  // Shows the trimmed, lowercased form rather than what was typed; exit code 2 sets this apart
  // from a missing command, which gives 1.
  out("unknown command: " + cmd);
  return 2;
}
