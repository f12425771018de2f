#include "app/application.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "app/drawing/load_flow.h"
#include "app/learning/learning_hook.h"
#include "app/main_window.h"
#include "app/shell/assets.h"
#include "app/shell/crash_dialog.h"
#include "app/shell/legal_terms.h"
#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/load/free_memory.h"
#include "cad_engine/services/portable_settings.h"
#include "cad_engine/view/surface_format.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"

namespace velkora::app {

namespace {

void print_out(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

VelkoraApplication::VelkoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelkoraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // The crash reporter logs it and shows its box; the loop goes on.
    report_event_exception(event, std::current_exception());
  }
  return false;
}

bool install_qt_turkish(QCoreApplication& app) {
  const QString beside = QString::fromStdString((platform::program_dir() / "translations").string());
  for (const QString& dir : {beside, QLibraryInfo::location(QLibraryInfo::TranslationsPath)}) {
    auto* catalogue = new QTranslator(&app);
    if (catalogue->load(QStringLiteral("qtbase_tr"), dir) && QCoreApplication::installTranslator(catalogue))
      return true;
    delete catalogue;
  }
  return false;
}

void suppress_console_window() {}

int run_velkora(int argc, char** argv) {
  // Before anything large is allocated: a large drawing's arrays leave no held memory behind.
  map_large_blocks_apart();
  // Settings and data beside the program, before anything can open a settings store.
  _init_portable_settings(platform::program_dir());

  suppress_console_window();
  setup_gl_surface_format();
  _install_global_excepthook();

  try {
    const int purged = disk_cache_purge_invalid();
    if (purged > 0) print_out("[cache] eski versiyon cache temizlendi: " + std::to_string(purged) + " dosya");
  } catch (...) {
    // A cache folder that cannot be cleaned only costs disk space.
    platform::log_ignored("start: purge outdated cache files");
  }
  const int crashes = purge_old_crashes();
  if (crashes > 0) print_out("[crash] eski crash log temizlendi: " + std::to_string(crashes) + " dosya");

  VelkoraApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setWindowIcon(_velkora_icon());
  QApplication::setApplicationDisplayName(QStringLiteral("Velkora"));
  // The program speaks Turkish whatever the system's language: so do Qt's own dialogs and buttons.
  install_qt_turkish(app);

  if (const auto refused = run_terms_gate()) return *refused;

  std::unique_ptr<MainWindow> built;
  try {
    built = std::make_unique<MainWindow>();
  } catch (...) {
    report_uncaught(failure_from_exception(std::current_exception()));
    return 1;
  }
  MainWindow& window = *built;
  window.showMaximized();
  if (LearningHook* tour = window._learning()) {
    // On the loop's first turn, after the window is on screen.
    QTimer::singleShot(0, &window, [tour] { tour->setup_after_show(); });
  }
  const int rc = app.exec();

  if (window.load_flow().is_loading()) {
    // The window was closed while a drawing was being read: waiting for the reader could take
    // minutes. Nothing is being written at this point, so end with the loop's code right away.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
  }
  return rc;
}

}  // namespace velkora::app
