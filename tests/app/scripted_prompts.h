#pragma once
// Prompts for tests: records every box and answers from a script instead of waiting for a user.
#include <QColor>
#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/prompts.h"

namespace velkora::test {

class ScriptedPrompts : public app::Prompts {
 public:
  struct Shown {
    // "information", "warning", "critical", "question", "open_file", "save_file",
    // "existing_directory", "get_text", "get_color", "exec_dialog"
    std::string kind;
    QString title;
    QString text;
    QString informative;
  };

  std::vector<Shown> shown;
  std::deque<QString> files;     // answers of open_file, in order; empty: cancelled
  std::deque<bool> answers;      // answers of question; empty: the rejecting button
  std::deque<QString> saves;     // answers of save_file; empty: cancelled
  std::deque<QString> folders;   // answers of existing_directory; empty: cancelled
  std::deque<std::optional<QString>> texts;  // answers of get_text; empty: cancelled
  std::deque<QColor> colors;     // answers of get_color; empty: cancelled (invalid colour)
  // Scripts for exec_dialog, in order: each gets the dialog, may fill it, and returns the result
  // code. Empty: the dialog is rejected untouched.
  std::deque<std::function<int(QDialog&)>> dialogs;

  void information(QWidget*, const QString& t, const QString& x) override { shown.push_back({"information", t, x, {}}); }
  void warning(QWidget*, const QString& t, const QString& x) override { shown.push_back({"warning", t, x, {}}); }
  void critical(QWidget*, const QString& t, const QString& x) override { shown.push_back({"critical", t, x, {}}); }
  bool question(QWidget*, const QString& t, const QString& rich, const QString& info, const QString&,
                const QString&) override {
    shown.push_back({"question", t, rich, info});
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  // Recorded as a "question" with its plain text; answered from `answers` like question().
  bool question_yes_no(QWidget*, const QString& t, const QString& text) override {
    shown.push_back({"question", t, text, {}});
    return pop(answers, false);
  }
  QString open_file(QWidget*, const QString& t, const QString& dir, const QString& filter) override {
    shown.push_back({"open_file", t, dir, filter});
    if (files.empty()) return QString();
    QString f = files.front();
    files.pop_front();
    return f;
  }

  QString save_file(QWidget*, const QString& t, const QString& proposed, const QString& filter,
                    const QString&) override {
    shown.push_back({"save_file", t, proposed, filter});
    return pop(saves, QString());
  }
  QString existing_directory(QWidget*, const QString& t, const QString& dir) override {
    shown.push_back({"existing_directory", t, dir, {}});
    return pop(folders, QString());
  }
  std::optional<QString> get_text(QWidget*, const QString& t, const QString& label,
                                  const QString& initial) override {
    shown.push_back({"get_text", t, label, initial});
    return pop(texts, std::optional<QString>());
  }
  QColor get_color(QWidget*, const QString& t, const QColor& initial) override {
    shown.push_back({"get_color", t, initial.name(QColor::HexArgb), {}});
    return pop(colors, QColor());
  }
  int exec_dialog(QDialog& d) override {
    shown.push_back({"exec_dialog", d.windowTitle(), d.objectName(), {}});
    if (dialogs.empty()) return QDialog::Rejected;
    auto script = std::move(dialogs.front());
    dialogs.pop_front();
    return script(d);
  }

  std::size_t count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& s : shown) n += s.kind == kind ? 1 : 0;
    return n;
  }

 private:
  template <class T>
  static T pop(std::deque<T>& q, T none) {
    if (q.empty()) return none;
    T v = std::move(q.front());
    q.pop_front();
    return v;
  }
};

}  // namespace velkora::test
