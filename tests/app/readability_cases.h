#pragma once
// What the window's readability tests share: the popups a state opened, the verdict over the
// faults found with the list of faults expected for now, and the screenshot each state leaves in
// the build folder for a reviewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <string>
#include <vector>

namespace velkora::test {

// Faults that lie in parts of the window being reworked at this moment. Each is expected, as
// QEXPECT_FAIL expects a failure, until that work lands; then its line goes. A case matches when
// the test case's name starts with `state` and a fault contains `fault`.
struct PendingFault {
  const char* state;
  const char* fault;
  const char* reason;
};

inline const std::vector<PendingFault>& pending_faults() {
  static const std::vector<PendingFault> list = {
      // -- pending list: begin --
      // -- pending list: end --
  };
  return list;
}

// Visible popup windows: a completer's suggestions, a combo's open list.
inline std::vector<QWidget*> open_popups() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && (w->windowFlags() & Qt::WindowType_Mask) == Qt::Popup) out.push_back(w);
  }
  return out;
}

// Fails with every fault not on the pending list; pending ones are only reported.
inline void expect_readable(const std::string& case_name, const std::vector<std::string>& faults) {
  std::string unexpected, pending;
  int n_unexpected = 0;
  for (const std::string& f : faults) {
    const PendingFault* match = nullptr;
    for (const PendingFault& p : pending_faults()) {
      if (case_name.rfind(p.state, 0) == 0 && f.find(p.fault) != std::string::npos) match = &p;
    }
    if (match) {
      pending += "\n  " + f + " [pending: " + match->reason + "]";
    } else {
      unexpected += "\n  " + f;
      ++n_unexpected;
    }
  }
  if (!pending.empty()) std::cout << case_name << ": expected faults for now:" << pending << "\n";
  EXPECT_EQ(n_unexpected, 0) << n_unexpected << " readability faults:" << unexpected;
}

// The window as shown, with the popups it opened drawn over it where they stand. Composed from
// the widgets' own pictures rather than grabbed from the screen, which other tests running at
// the same time share.
inline void save_screenshot(const std::string& path, QWidget* top, const std::vector<QWidget*>& popups = {}) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  QPixmap shot = top->grab();
  if (!popups.empty()) {
    QPainter p(&shot);
    for (QWidget* w : popups) p.drawPixmap(top->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
  }
  shot.save(QString::fromStdString(path));
}

}  // namespace velkora::test
