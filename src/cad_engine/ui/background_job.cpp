#include "cad_engine/ui/background_job.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <exception>
#include <thread>

namespace velkora::ui {

namespace {
constexpr int kBusyNoticeMs = 200;
}

void run_background_job(QWidget* parent, const QString& label, const std::function<void()>& job) {
  QEventLoop loop;
  std::exception_ptr error;
  QProgressDialog busy(label, QString(), 0, 0, parent);
  busy.setWindowTitle(QStringLiteral("Lütfen bekleyin"));
  busy.setWindowModality(Qt::WindowModal);
  busy.setCancelButton(nullptr);
  busy.setMinimumDuration(0);
  busy.reset();  // stays hidden until the timer below
  QTimer notice;
  notice.setSingleShot(true);
  QObject::connect(&notice, &QTimer::timeout, &busy, [&busy] { busy.show(); });
  notice.start(kBusyNoticeMs);

  std::thread worker([&] {
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued: the loop quits once it runs, even when the job ended before it started.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  notice.stop();
  busy.hide();
  if (error) std::rethrow_exception(error);
}

}  // namespace velkora::ui
