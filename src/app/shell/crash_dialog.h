#pragma once
// The window side of the crash reporter: the "Beklenmeyen hata" box, the hook's installation
// with that box, and the route from the application's notify() to the reporter.
#include <exception>
#include <filesystem>
#include <optional>

#include <QString>

#include "cad_engine/services/crash_reporter.h"

class QEvent;
class QObject;

namespace velkora::app {

// The box's ten lines for a failure and its log path (nullopt: "(log yazılamadı)").
QString crash_box_text(const CrashFailure& f, const std::optional<std::filesystem::path>& log);

// Shows the modal critical box without a parent; false when no QApplication exists.
bool show_crash_box(const CrashFailure& f, const std::optional<std::filesystem::path>& log);

// Installs the reporter's process-wide hook with the box switched on and the default folder.
void _install_global_excepthook();

// For an exception that escaped an event handler: prints "[error] <type>: <message>" to standard
// error and, once the hook is installed, writes the log (with the event type as context) and
// shows the box. Never throws.
void report_event_exception(QEvent* event, std::exception_ptr e);

}  // namespace velkora::app
