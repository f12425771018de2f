#pragma once
// The dialogs of a main window driven by the samples: names and target paths answered from
// queues, every message box kept so that a sample can fail on an error box the program showed.
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDialog>

#include "app/prompts.h"

namespace velkora::samples {

class SamplePrompts : public app::Prompts {
 public:
  std::deque<QString> texts;  // answers of get_text, in order; none left: cancelled
  std::deque<QString> saves;  // answers of save_file, in order; none left: cancelled
  std::vector<QString> errors;  // "title: text" of every warning and critical box

  void information(QWidget*, const QString&, const QString&) override {}
  void warning(QWidget*, const QString& t, const QString& x) override { errors.push_back(t + ": " + x); }
  void critical(QWidget*, const QString& t, const QString& x) override { errors.push_back(t + ": " + x); }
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
  int exec_dialog(QDialog&) override { return QDialog::Rejected; }

  // Throws std::runtime_error naming the first error box shown so far.
  void throw_on_error() const {
    if (!errors.empty()) throw std::runtime_error(errors.front().toStdString());
  }

 private:
  static QString pop(std::deque<QString>& q) {
    if (q.empty()) return {};
    QString v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace velkora::samples
