#pragma once
// What the window's readability tests share: layouts settled as a user first sees them, the
// popups a state opened, the verdict over the faults found, and the screenshot each state leaves
// in the build folder for a reviewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace velkora::test {

// Layouts settled as after a user's first look: every pending layout request and resize handled.
inline void settle(QWidget* top) {
  for (int round = 0; round < 3; ++round) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (w->layout()) w->layout()->activate();
    }
    if (top->layout()) top->layout()->activate();
    QApplication::processEvents();
    QTest::qWait(30);
  }
}

// Visible popup windows: a completer's suggestions, a combo's open list.
inline std::vector<QWidget*> open_popups() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && (w->windowFlags() & Qt::WindowType_Mask) == Qt::Popup) out.push_back(w);
  }
  return out;
}

// Fails with every fault found, one per line.
inline void expect_readable(const std::string& case_name, const std::vector<std::string>& faults) {
  std::string listed;
  for (const std::string& f : faults) listed += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << case_name << ": " << faults.size() << " readability faults:" << listed;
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
