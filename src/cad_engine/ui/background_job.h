#pragma once
// Long report writes off the GUI thread: the job runs on a worker thread while the window keeps
// painting (but takes no input), and a busy notice appears when the job outlasts 200 ms.
#include <QString>
#include <functional>

class QWidget;

namespace velkora::ui {

// Runs `job` on a worker thread and returns once it has ended, rethrowing on the calling thread
// whatever it threw. Meanwhile the calling thread's events are processed except user input, and
// after 200 ms a busy notice with `label` shows over `parent`. The job must not touch widgets.
void run_background_job(QWidget* parent, const QString& label, const std::function<void()>& job);

}  // namespace velkora::ui
