#pragma once
// File work that can take longer than a moment, run off the GUI thread so that the window keeps
// painting: the job runs on a thread of its own while the GUI thread turns its event loop
// without user input (no click or key can start a second operation meanwhile), and a small
// progress box appears when the job is still running after a short delay. A cancellable job's
// box has a cancel button, which the job sees through its JobFeedback.
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include <QString>

class QWidget;

namespace velkora::ui {

// Thrown by JobFeedback::check once the user has asked the job to stop. Not a runtime_error, so
// that no handler of file errors takes it for one.
class JobCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "İşlem iptal edildi"; }
};

// What a job and its box share: the progress the job reports and the user's wish to stop.
class JobFeedback {
 public:
  explicit JobFeedback(QString label) : label_(std::move(label)) {}
  // How far the job is, 0..1 (the box shows it); also the point where a job may be stopped:
  // throws JobCancelled when the user asked for it.
  void progress(double fraction);
  // Throws JobCancelled when the user asked the job to stop.
  void check() const {
    if (cancelled()) throw JobCancelled();
  }
  bool cancelled() const { return cancelled_.load(); }
  void cancel() { cancelled_ = true; }
  // The last progress in thousandths; -1 before the first report.
  int permille() const { return permille_.load(); }
  const QString& label() const { return label_; }

 private:
  QString label_;
  std::atomic<int> permille_{-1};
  std::atomic<bool> cancelled_{false};
};

// Runs `job` and returns once it has ended; its failure is rethrown on the calling thread. The
// job must touch no widget and no data the GUI thread may change meanwhile.
void run_background_job(QWidget* parent, const QString& label, const std::function<void()>& job);

// The same for a job with a result.
template <class T>
T run_background_job(QWidget* parent, const QString& label, const std::function<T()>& job) {
  std::optional<T> out;
  run_background_job(parent, label, std::function<void()>([&] { out.emplace(job()); }));
  return std::move(*out);
}

// A job that reports progress and may be stopped: its box shows the progress and a cancel button
// "İptal", and takes clicks while it is shown (it is modal, so nothing else does). Returns false
// when the job ended by JobCancelled (the job must then have left everything as it was); any
// other failure is rethrown.
bool run_cancellable_job(QWidget* parent, const QString& label, const std::function<void(JobFeedback&)>& job);

// Called on the job's thread at every progress report of a cancellable job, before the check for
// cancelling; unset by default. Lets a test hold a job at a known point until it clicks the
// cancel button.
void set_job_progress_probe(std::function<void(JobFeedback&)> probe);

}  // namespace velkora::ui
