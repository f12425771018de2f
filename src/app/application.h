#pragma once
// The application object and the start-up sequence of the program.
#include <QApplication>

namespace velkora::app {

// QApplication whose notify() keeps an exception escaping an event handler from ending the
// process: it prints the exception's type and text to standard error, hands it to the crash
// reporter (log and box, once the hook is installed) and the loop goes on.
class VelkoraApplication : public QApplication {
 public:
  VelkoraApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own texts in Turkish: the buttons of message and input boxes ("Tamam", "İptal"), the
// labels and buttons of Qt's file dialogs ("Dosya adı", "Aç"). Loads qtbase_tr.qm from the
// program's `translations` folder when one ships there, else from Qt's translation folder, and
// installs it on `app`, which owns it. False when no catalogue was found: Qt then speaks English.
bool install_qt_turkish(QCoreApplication& app);

// Console hiding; the program has a console window only on Windows, so nothing to do here.
void suppress_console_window();

// The whole program: portable settings, surface format, crash hook, cache and crash-log purges,
// application object, terms gate (0 when refused), main window shown maximised (1 when it cannot
// be built), event loop. Returns the exit code.
int run_velkora(int argc, char** argv);

}  // namespace velkora::app
