#include "cad_engine/ui/background_job.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <exception>
#include <thread>

namespace velkora::ui {

namespace {
// Shorter jobs finish without a box flashing up.
constexpr int kBoxDelayMs = 250;
}  // namespace

void run_background_job(QWidget* parent, const QString& label, const std::function<void()>& job) {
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
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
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
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, [&] {
    if (done) return;
    try {
      // No cancel button: the job cannot be stopped half-way without leaving half a result.
      box = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
      box->setWindowModality(Qt::WindowModal);
      box->show();
    } catch (...) {
      // Without the box the job still ends; only the feedback is missing.
    }
  });
  delay.start(kBoxDelayMs);
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  delay.stop();
  worker.join();
  box.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velkora::ui
