#pragma once
// Every dialog and message box the window side and the subsystems' widgets open goes through one
// injectable interface, so that each flow runs headless in tests with scripted answers.
#include <optional>

#include <QColor>
#include <QString>

class QDialog;
class QWidget;

namespace velkora::ui {

class Prompts {
 public:
  virtual ~Prompts() = default;

  // Modal boxes with a plain-text body (names from drawings and files are never read as markup).
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;

  // A question with two buttons; true only when the user picks the accepting one. `rich_text`
  // is the box's main text as rich text (the caller escapes what it inserts), `informative` the
  // second text, also rich. Closing the box counts as the rejecting answer.
  virtual bool question(QWidget* parent, const QString& title, const QString& rich_text,
                        const QString& informative, const QString& accept_label,
                        const QString& reject_label) = 0;

  // How a confirmation looks. Question: the question icon, the accepting button the default.
  // Destructive: the warning icon, the accepting button in the destructive role, and the
  // rejecting button the default, so that Enter or Escape never destroys anything.
  enum class Confirm { Question, Destructive };
  // A question like `question`, in the look `kind`. By default it is asked through `question`,
  // so test doubles that only know `question` keep answering it.
  virtual bool confirm(QWidget* parent, Confirm kind, const QString& title, const QString& rich_text,
                       const QString& informative, const QString& accept_label,
                       const QString& reject_label) {
    (void)kind;
    return question(parent, title, rich_text, informative, accept_label, reject_label);
  }

  // A question with the buttons Yes ("Evet") and No ("Hayır") for steps that throw data away:
  // the destructive look of `confirm`, No the default; plain-text body. True only for Yes.
  virtual bool question_yes_no(QWidget* parent, const QString& title, const QString& text);

  // The open-file dialog; an empty text when nothing was chosen.
  virtual QString open_file(QWidget* parent, const QString& title, const QString& start_dir,
                            const QString& filter) = 0;

  // The save-file dialog, opened on `proposed` (a folder or a full path). `default_suffix`
  // (without the dot) is added to a name typed without one, and replacing an existing file is
  // confirmed by the dialog. An empty text when nothing was chosen.
  virtual QString save_file(QWidget* parent, const QString& title, const QString& proposed,
                            const QString& filter, const QString& default_suffix) = 0;

  // The folder dialog; an empty text when nothing was chosen.
  virtual QString existing_directory(QWidget* parent, const QString& title,
                                     const QString& start_dir) = 0;

  // A one-line text input; none when cancelled.
  virtual std::optional<QString> get_text(QWidget* parent, const QString& title,
                                          const QString& label, const QString& initial) = 0;

  // The colour dialog; an invalid colour when cancelled.
  virtual QColor get_color(QWidget* parent, const QString& title, const QColor& initial) = 0;

  // Runs a dialog of the program's own modally and returns its result code (QDialog::Accepted
  // or Rejected). Tests fill the dialog's fields and close it from their script instead.
  virtual int exec_dialog(QDialog& dialog) = 0;
};

// The real boxes: QMessageBox and QFileDialog.
class QtPrompts final : public Prompts {
 public:
  void information(QWidget* parent, const QString& title, const QString& text) override;
  void warning(QWidget* parent, const QString& title, const QString& text) override;
  void critical(QWidget* parent, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& rich_text,
                const QString& informative, const QString& accept_label,
                const QString& reject_label) override;
  bool confirm(QWidget* parent, Confirm kind, const QString& title, const QString& rich_text,
               const QString& informative, const QString& accept_label, const QString& reject_label) override;
  QString open_file(QWidget* parent, const QString& title, const QString& start_dir,
                    const QString& filter) override;
  QString save_file(QWidget* parent, const QString& title, const QString& proposed,
                    const QString& filter, const QString& default_suffix) override;
  QString existing_directory(QWidget* parent, const QString& title, const QString& start_dir) override;
  std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                  const QString& initial) override;
  QColor get_color(QWidget* parent, const QString& title, const QColor& initial) override;
  int exec_dialog(QDialog& dialog) override;
};

}  // namespace velkora::ui
