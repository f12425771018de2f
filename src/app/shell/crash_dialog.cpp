/*
 * Words a failure for the user, shows it in a modal box and carries exceptions from event handlers
 * to the crash reporter. The installer hands the reporter two callbacks, the box and a probe for
 * the OpenGL version. Afterwards report_event_exception turns an escaped exception into a
 * CrashFailure and passes it on, which it does only once the hook is installed.
 */
#include "app/shell/crash_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QEvent>
#include <QStringList>
#include <QSurfaceFormat>

#include <cstdio>
#include <string>

#include "platform/log_ignored.h"

namespace velkora::app {

QString crash_box_text(const CrashFailure& f, const std::optional<std::filesystem::path>& log) {
  const QString type = f.type_name.empty() ? QStringLiteral("?") : QString::fromStdString(f.type_name);
  QStringList lines;
  lines << QStringLiteral("Beklenmeyen bir hata oluştu ama uygulama açık kalmaya çalışıyor.") << QString()
        << QStringLiteral("Hata: ") + type + QStringLiteral(": ") + QString::fromStdString(f.message) << QString()
        << QStringLiteral("Ayrıntılı kayıt:")
        << (log ? QString::fromStdString(log->string()) : QStringLiteral("(log yazılamadı)")) << QString()
        << QStringLiteral("Yapılacaklar:") << QStringLiteral("• Aynı dosyayı tekrar açmayı deneyin")
        << QStringLiteral("• Sorun sürerse yukarıdaki kayıt dosyasını paylaşın");
  return lines.join(QLatin1Char('\n'));
}

bool show_crash_box(const CrashFailure& f, const std::optional<std::filesystem::path>& log) {
  // A message box needs a QApplication: with no application object, or a plain QCoreApplication,
  // the cast gives null.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Beklenmeyen hata"), crash_box_text(f, log),
                  QMessageBox::Ok, nullptr);
  // The message comes from the failure, not from us: never read it as markup.
  box.setTextFormat(Qt::PlainText);
  // Runs a nested event loop, so the call blocks until the box is closed while other events are
  // still handled.
  box.exec();
  return true;
}

void _install_global_excepthook() {
  CrashHookOptions o;
  o.show_dialog = true;
  o.show_box = &show_crash_box;
  o.gl_version = []() -> std::optional<std::pair<int, int>> {
    // Qt keeps the current context per thread, so a call with none current reports no version.
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return std::nullopt;
    const QSurfaceFormat fmt = ctx->format();
    return std::make_pair(fmt.majorVersion(), fmt.minorVersion());
  };
  install_excepthook(std::move(o));
}

void report_event_exception(QEvent* event, std::exception_ptr e) {
  try {
    const CrashFailure f = failure_from_exception(e);
    const std::string line =
        "[error] " + (f.type_name.empty() ? std::string("unknown exception") : f.type_name + ": " + f.message) + "\n";
    // Printed before the hook check, so the line appears even when no log or box follows.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (!crash_hook_installed()) return;
    nlohmann::ordered_json ctx = nlohmann::ordered_json::object();
    ctx["where"] = "event handler";
    // A null event is allowed and leaves the type out of the context.
    if (event) ctx["event_type"] = static_cast<int>(event->type());
    report_uncaught(f, &ctx);
  } catch (...) {
    // Reporting must never add a failure of its own to the one it reports.
    platform::log_ignored("crash dialog: report a failure in an event handler");
  }
}

}  // namespace velkora::app
