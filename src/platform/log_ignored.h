#pragma once
// A failure that the program deliberately carries past (a best-effort clean-up, an optional
// read, a fallback) still leaves a trace: every such catch block calls log_ignored, which writes
// one line on the "velkora.ignored" logging category:
//
//   <where>: <error text>
//
// The category logs at info level, so it shows in a terminal run and can be silenced with
// QT_LOGGING_RULES="velkora.ignored=false".
#include <cstddef>
#include <exception>
#include <string>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(velkora_ignored)

namespace velkora::platform {

// `where` names the place and what was given up ("disk cache: remove stale file").
void log_ignored(const char* where, const std::exception& error);
// For catch (...): takes the text of the exception being handled when it is a std::exception;
// "(unknown error)" otherwise and outside a catch block.
void log_ignored(const char* where);

// Runs `step`; a std::exception it throws is logged under `where` and carried past. For a step
// whose failure leaves only its own part undone (one panel's refresh, one optional write).
template <typename Step>
void log_if_throws(const char* where, Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    log_ignored(where, error);
  }
}

// For a catch block inside a loop over many items (entities, pairs, cells): each failure is
// counted and only the first one's text kept; after the loop one line says how many there were:
//
//   <where>: <count> times, first: <error text>     ("1 time" for one)
//
// One tally belongs to one thread.
class IgnoredTally {
 public:
  // In a catch block; takes the handled exception's text as log_ignored(where) does.
  void note();
  void note(const std::exception& error);
  std::size_t count() const { return count_; }
  // Writes the line when anything was noted, nothing otherwise.
  void log(const char* where) const;

 private:
  std::size_t count_ = 0;
  std::string first_;
};

}  // namespace velkora::platform
