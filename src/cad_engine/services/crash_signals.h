#pragma once
// The last-resort log for fatal signals. A signal handler may not allocate, lock or call Qt, so
// everything the log needs besides the time is prepared at install time.
#include <filesystem>

namespace velkora {

// Prepares the log text's fixed part and the crash folder `folder`, and installs handlers for
// SIGSEGV, SIGABRT, SIGFPE, SIGBUS and SIGILL (on an alternate stack, so that a stack overflow is
// logged too). Each handler writes "crash_<local time>_<pid>.log" with the signal's name and the
// raw frames, then restores the action that was in place before and raises the signal again.
void crash_signals_install(const std::filesystem::path& folder);

// Puts back the action that was in place before crash_signals_install for `sig` (no-op when our
// handler was never installed for it).
void crash_signals_restore(int sig);

}  // namespace velkora
