#include "app/application.h"

#include <cxxabi.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include <QTimer>

#include "app/assets.h"
#include "app/learning_hook.h"
#include "app/load_flow.h"
#include "app/main_window.h"
#include "cad_engine/drawing/disk_cache.h"
#include "cad_engine/services/portable_settings.h"
#include "cad_engine/view/surface_format.h"
#include "platform/paths.h"

namespace velkora::app {

namespace {

std::string type_name(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                             std::free);
  return (status == 0 && name) ? std::string(name.get()) : std::string(t.name());
}

void print_out(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

VelkoraApplication::VelkoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelkoraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    std::string line = "[error] " + type_name(typeid(e)) + ": " + e.what() + "\n";
    std::fputs(line.c_str(), stderr);
  } catch (...) {
    std::fputs("[error] unknown exception\n", stderr);
  }
  std::fflush(stderr);
  return false;
}

void suppress_console_window() {}

int run_velkora(int argc, char** argv) {
  // Settings and data beside the program, before anything can open a settings store.
  _init_portable_settings(platform::program_dir());

  suppress_console_window();
  setup_gl_surface_format();

  try {
    const int purged = disk_cache_purge_invalid();
    if (purged > 0) print_out("[cache] eski versiyon cache temizlendi: " + std::to_string(purged) + " dosya");
  } catch (...) {
    // A cache folder that cannot be cleaned only costs disk space.
  }

  VelkoraApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setWindowIcon(_velkora_icon());
  QApplication::setApplicationDisplayName(QStringLiteral("Velkora"));

  MainWindow window;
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
