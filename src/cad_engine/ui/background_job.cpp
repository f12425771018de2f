#include "cad_engine/ui/background_job.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/log_ignored.h"

namespace velkora::ui {

namespace {
// Shorter jobs finish without a box flashing up.
constexpr int kBoxDelayMs = 250;
constexpr int kProgressPollMs = 100;

std::mutex probe_mutex;
std::function<void(JobFeedback&)> progress_probe;

// Runs `job` on a thread of its own and turns the event loop until it has ended. `feedback`
// (null for a job that cannot be stopped) gives the box its progress and its cancel button.
void run_job(QWidget* parent, const QString& label, const std::function<void()>& job, JobFeedback* feedback) {
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);  // wakes the loop below
  });
  // However this function is left, the job has ended first: it holds references into this frame.
  struct Joiner {
    std::thread& t;
    ~Joiner() {
      if (t.joinable()) t.join();
    }
  } joiner{worker};

  // Made only when it is due: a progress box shows itself on a timer of its own.
  std::unique_ptr<QProgressDialog> box;
  QTimer delay, poll;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, [&] {
    if (done) return;
    try {
      if (!feedback) {
        // No cancel button: this job cannot be stopped half-way without leaving half a result.
        box = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
        box->setWindowModality(Qt::WindowModal);
      } else {
        box = std::make_unique<QProgressDialog>(label, QStringLiteral("İptal"), 0, 1000, parent);
        // Modal for the whole program: while the box takes clicks, nothing else may.
        box->setWindowModality(Qt::ApplicationModal);
        box->setAutoClose(false);
        box->setAutoReset(false);
        box->setMinimumDuration(0);
        // The box hides itself on cancel; until the job has reached its next stopping point it
        // stays in view, saying so, with its button off.
        QObject::connect(box.get(), &QProgressDialog::canceled, [feedback, b = box.get()] {
          feedback->cancel();
          b->setLabelText(QStringLiteral("İptal ediliyor…"));
          if (auto* button = b->findChild<QPushButton*>()) button->setEnabled(false);
          b->show();
        });
        poll.start(kProgressPollMs);
      }
      box->show();
    } catch (...) {
      // Without the box the job still ends; only the feedback is missing.
      platform::log_ignored("background job: show the progress box");
    }
  });
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!box || !feedback) return;
    const int p = feedback->permille();
    if (p < 0 || feedback->cancelled()) {
      box->setRange(0, 0);  // nothing to measure: a busy bar
      return;
    }
    if (box->maximum() == 0) box->setRange(0, 1000);
    box->setValue(p);
  });
  delay.start(kBoxDelayMs);
  // User input waits until a cancel button is there to take it; the box's modality then keeps
  // it from every other window.
  while (!done) {
    const bool input = feedback && box && box->isVisible();
    loop.processEvents(input ? QEventLoop::WaitForMoreEvents
                             : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  }
  delay.stop();
  poll.stop();
  worker.join();
  box.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void JobFeedback::progress(double fraction) {
  if (std::isfinite(fraction)) permille_ = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000.0));
  std::function<void(JobFeedback&)> probe;
  {
    std::lock_guard<std::mutex> guard(probe_mutex);
    probe = progress_probe;
  }
  if (probe) probe(*this);
  check();
}

void set_job_progress_probe(std::function<void(JobFeedback&)> probe) {
  std::lock_guard<std::mutex> guard(probe_mutex);
  progress_probe = std::move(probe);
}

void run_background_job(QWidget* parent, const QString& label, const std::function<void()>& job) {
  run_job(parent, label, job, nullptr);
}

bool run_cancellable_job(QWidget* parent, const QString& label, const std::function<void(JobFeedback&)>& job) {
  JobFeedback feedback(label);
  try {
    run_job(parent, label, [&] { job(feedback); }, &feedback);
  } catch (const JobCancelled&) {
    return false;
  }
  return true;
}

}  // namespace velkora::ui
