#include "platform/log_ignored.h"

Q_LOGGING_CATEGORY(velkora_ignored, "velkora.ignored", QtInfoMsg)

namespace velkora::platform {

void log_ignored(const char* where, const std::exception& error) {
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

void log_ignored(const char* where) {
  qCInfo(velkora_ignored).noquote() << QString::fromUtf8(where) + QStringLiteral(": (unknown error)");
}

}  // namespace velkora::platform
