#pragma once
// The two dialogs that offer the guided tour: the welcome at start-up and the same dialog behind
// the status-bar button, and the two offers built on them. Every dialog runs through one
// replaceable runner so that the offers run headless in tests.
#include <functional>

#include <QDialog>
#include <QString>

class QWidget;

namespace velkora::ui {

// The welcome dialog: badge, heading, lead text, the four steps of the takeoff flow, a hint and
// the buttons "Atla" and "Öğrenimi başlat" (the default). Modal. After it closes, result_choice
// is "start" exactly when it was accepted; "Atla", the close button and Escape leave "skip".
class LearningWelcomeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LearningWelcomeDialog(QWidget* parent = nullptr);

  QString result_choice = QStringLiteral("skip");

  // Closing by any way other than "Öğrenimi başlat" answers "skip".
  void reject() override;

 public slots:
  void _on_skip();
  void _on_start();
};

// The same dialog under the window title "Hızlı Öğrenim", offered by the status-bar button.
class LearningRestartConfirmDialog : public LearningWelcomeDialog {
  Q_OBJECT

 public:
  explicit LearningRestartConfirmDialog(QWidget* parent = nullptr);
};

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using WelcomeDialogRunner = std::function<int(QDialog&)>;
// Replaces the runner of the tour's dialogs (default: raise, activate, exec); returns the previous
// one. An empty runner restores the default.
WelcomeDialogRunner set_welcome_dialog_runner(WelcomeDialogRunner runner);

// The start-up offer: runs the welcome dialog over `parent`; true when the user asked to start
// the tour. Any other answer is stored as the tour being skipped.
bool offer_startup_welcome(QWidget* parent);

// The status-bar offer: runs the "Hızlı Öğrenim" dialog; true when the user asked to start.
// Declining stores nothing.
bool offer_manual_restart(QWidget* parent);

}  // namespace velkora::ui
