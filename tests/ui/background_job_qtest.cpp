// Jobs off the GUI thread: their result and failure come back to the caller, the window keeps
// its event loop turning meanwhile, and a progress box shows up only for a job that lasts.
#include "cad_engine/ui/background_job.h"

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using velkora::ui::run_background_job;

TEST(BackgroundJob, ResultsAndFailuresReachTheCaller) {
  QWidget parent;
  EXPECT_EQ(run_background_job<int>(&parent, "x", [] { return 42; }), 42);
  try {
    run_background_job(&parent, "x", [] { throw std::runtime_error("disk full"); });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  EXPECT_EQ(parent.findChild<QProgressDialog*>(), nullptr) << "a short job shows no box";
}

TEST(BackgroundJob, ALongJobShowsItsProgressWhileTheLoopTurns) {
  QWidget parent;
  parent.show();
  std::atomic<bool> release{false};
  bool box_seen = false;
  // Runs on the GUI thread inside the job's wait: looks for the box, then lets the job end.
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    auto* box = parent.findChild<QProgressDialog*>();
    if (box && box->isVisible()) {
      box_seen = box->labelText() == "CSV dosyası okunuyor…";
      release = true;
    }
  });
  probe.start(20);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  run_background_job(&parent, "CSV dosyası okunuyor…", [&] {
    while (!release && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_TRUE(box_seen);
  EXPECT_EQ(parent.findChild<QProgressDialog*>(), nullptr) << "the box goes with the job";
}

}  // namespace
