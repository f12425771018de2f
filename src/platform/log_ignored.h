#pragma once
// A failure that the program deliberately carries past (a best-effort clean-up, an optional
// read, a fallback) still leaves a trace: every such catch block calls log_ignored, which writes
// one line on the "velkora.ignored" logging category:
//
//   <where>: <error text>
//
// The category logs at info level, so it shows in a terminal run and can be silenced with
// QT_LOGGING_RULES="velkora.ignored=false".
#include <exception>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(velkora_ignored)

namespace velkora::platform {

// `where` names the place and what was given up ("disk cache: remove stale file").
void log_ignored(const char* where, const std::exception& error);
// For catch (...): takes the text of the exception being handled when it is a std::exception;
// "(unknown error)" otherwise and outside a catch block.
void log_ignored(const char* where);

}  // namespace velkora::platform
