#include "platform/log_ignored.h"

#include <exception>
#include <string>

Q_LOGGING_CATEGORY(velkora_ignored, "velkora.ignored", QtInfoMsg)

namespace velkora::platform {

void log_ignored(const char* where, const std::exception& error) {
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

namespace {

// The text of the exception being handled, "(unknown error)" when it has none or there is none.
std::string current_error_text() {
  try {
    if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    // Not a std::exception: nothing to read from it.
  }
  return "(unknown error)";
}

}  // namespace

void log_ignored(const char* where) {
  // Inside a catch (...) block the exception being handled is still at hand: its text, if it
  // has one, is worth more than "unknown".
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": ") +
                                           QString::fromStdString(current_error_text());
}

void IgnoredTally::note() {
  if (count_++ == 0) first_ = current_error_text();
}

void IgnoredTally::note(const std::exception& error) {
  if (count_++ == 0) first_ = error.what();
}

void IgnoredTally::log(const char* where) const {
  if (count_ == 0) return;
  const QString times = count_ == 1 ? QStringLiteral(" time, first: ") : QStringLiteral(" times, first: ");
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": ") + QString::number(count_) +
                                           times + QString::fromStdString(first_);
}

}  // namespace velkora::platform
