#pragma once
// The window's batch analysis ("Toplu DXF analizi (Excel)", Ctrl+Shift+E): a folder and a target
// asked for, every drawing of the folder and its subfolders read on worker threads a few at a time
// under a cancellable progress display, then one workbook and a closing message.
//
// The window stays live throughout: the reads run off its thread and the action lets the event
// loop run while it waits for them, so the window repaints and the cancel button answers even
// while a large drawing is read. The rows keep the order of the folder's drawings. A cancel
// starts no further drawing, and the drawings counted as done before it are written; drawings
// still being read at that moment are left out (their reads end in the background).
#include <functional>
#include <memory>

#include <QString>

#include "app/reports/batch_progress.h"

class QWidget;

namespace velkora::ui {
class Prompts;
}

namespace velkora::app {

class BatchExcelFlow {
 public:
  using StatusSink = std::function<void(const QString& text, int timeout_ms)>;

  BatchExcelFlow(QWidget* parent, ui::Prompts& prompts, StatusSink status);
  ~BatchExcelFlow();

  // The action. Ignored while a run is under way (its progress display is window-modal, but the
  // shortcut of a second window action could still reach it).
  void _on_batch_excel_clicked();

  // Replaces the progress display (tests script it); an empty factory restores the dialog.
  void set_progress_factory(BatchProgressFactory factory);
  bool is_running() const { return running_; }

 private:
  void run();

  QWidget* parent_;
  ui::Prompts& prompts_;
  StatusSink status_;
  BatchProgressFactory progress_factory_;
  bool running_ = false;
};

}  // namespace velkora::app
