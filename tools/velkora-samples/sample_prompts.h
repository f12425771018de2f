#pragma once
// The dialogs of the windows driven by the samples: names, target paths and the program's own
// dialogs answered from queues, every message box kept so that a sample can fail on an error box
// the program showed or report the last box's text.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDialog>

#include "app/shell/prompts.h"

namespace velkora::samples {

class SamplePrompts : public app::Prompts {
 public:
  std::deque<QString> texts;  // answers of get_text, in order; none left: cancelled
  std::deque<QString> saves;  // answers of save_file, in order; none left: cancelled
  // Scripts for exec_dialog, in order: each gets the dialog, may fill it, and returns its result
  // code; none left: rejected.
  std::deque<std::function<int(QDialog&)>> dialogs;
  std::vector<QString> errors;  // "title: text" of every warning and critical box
  QString last_message;         // the text of the last box of any kind

  void information(QWidget*, const QString&, const QString& x) override { last_message = x; }
  void warning(QWidget*, const QString& t, const QString& x) override { error(t, x); }
  void critical(QWidget*, const QString& t, const QString& x) override { error(t, x); }
  bool question(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return false;
  }
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
    return pop(saves);
  }
  QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> get_text(QWidget*, const QString&, const QString&, const QString&) override {
    if (texts.empty()) return std::nullopt;
    return pop(texts);
  }
  QColor get_color(QWidget*, const QString&, const QColor&) override { return {}; }
  int exec_dialog(QDialog& d) override {
    if (dialogs.empty()) return QDialog::Rejected;
    const auto script = std::move(dialogs.front());
    dialogs.pop_front();
    return script(d);
  }

  // Throws std::runtime_error naming the first error box shown so far.
  void throw_on_error() const {
    if (!errors.empty()) throw std::runtime_error(errors.front().toStdString());
  }

 private:
  void error(const QString& t, const QString& x) {
    errors.push_back(t + ": " + x);
    last_message = x;
  }
  static QString pop(std::deque<QString>& q) {
    if (q.empty()) return {};
    QString v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace velkora::samples
