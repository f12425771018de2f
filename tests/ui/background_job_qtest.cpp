// Report writes off the GUI thread: the job's result and failure, timers of the GUI thread
// firing meanwhile, and the busy notice of a long job.
#include "cad_engine/ui/background_job.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

using velkora::ui::run_background_job;

TEST(BackgroundJob, RunsOffTheCallingThreadAndRethrows) {
  std::thread::id where;
  run_background_job(nullptr, "iş", [&] { where = std::this_thread::get_id(); });
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_NE(where, std::thread::id());
  try {
    run_background_job(nullptr, "iş", [] { throw std::runtime_error("disk dolu"); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk dolu");
  }
}

TEST(BackgroundJob, WindowKeepsRunningAndALongJobShowsTheNotice) {
  QWidget window;
  window.show();
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(20);
  std::atomic<bool> notice_seen{false};
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) notice_seen = true;
  });
  probe.start(50);
  run_background_job(&window, "Rapor yazılıyor…", [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); });
  EXPECT_GE(ticks, 2);  // the GUI thread's timers went on firing
  EXPECT_TRUE(notice_seen);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QProgressDialog*>(w)) {
      EXPECT_FALSE(w->isVisible());
    }
  }
}

TEST(BackgroundJob, AShortJobShowsNoNotice) {
  bool seen = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) seen = true;
  });
  probe.start(10);
  run_background_job(nullptr, "iş", [] {});
  EXPECT_FALSE(seen);
}

}  // namespace
