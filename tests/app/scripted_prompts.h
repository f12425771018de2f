#pragma once
// Prompts for tests: records every box and answers from a script instead of waiting for a user.
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "app/prompts.h"

namespace velkora::test {

class ScriptedPrompts : public app::Prompts {
 public:
  struct Shown {
    std::string kind;  // "information", "warning", "critical", "question", "open_file"
    QString title;
    QString text;
    QString informative;
  };

  std::vector<Shown> shown;
  std::deque<QString> files;     // answers of open_file, in order; empty: cancelled
  std::deque<bool> answers;      // answers of question; empty: the rejecting button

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
  QString open_file(QWidget*, const QString& t, const QString& dir, const QString& filter) override {
    shown.push_back({"open_file", t, dir, filter});
    if (files.empty()) return QString();
    QString f = files.front();
    files.pop_front();
    return f;
  }

  std::size_t count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& s : shown) n += s.kind == kind ? 1 : 0;
    return n;
  }
};

}  // namespace velkora::test
