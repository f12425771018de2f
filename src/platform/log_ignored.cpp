#include "platform/log_ignored.h"

#include <exception>

Q_LOGGING_CATEGORY(velkora_ignored, "velkora.ignored", QtInfoMsg)

namespace velkora::platform {

void log_ignored(const char* where, const std::exception& error) {
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

void log_ignored(const char* where) {
  // Inside a catch (...) block the exception being handled is still at hand: its text, if it
  // has one, is worth more than "unknown".
  try {
    if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& error) {
    log_ignored(where, error);
    return;
  } catch (...) {
  }
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": (unknown error)");
}

}  // namespace velkora::platform
