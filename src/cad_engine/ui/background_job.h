#pragma once
// File work that can take longer than a moment, run off the GUI thread so that the window keeps
// painting: the job runs on a thread of its own while the GUI thread turns its event loop
// without user input (no click or key can start a second operation meanwhile), and a small
// progress box appears when the job is still running after a short delay.
#include <functional>
#include <optional>
#include <utility>

#include <QString>

class QWidget;

namespace velkora::ui {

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

}  // namespace velkora::ui
