#pragma once
// The progress display of the batch analysis: a label, a value out of the number of drawings and
// a cancel wish. The window shows a window-modal progress dialog; tests put in a scripted one.
#include <functional>
#include <memory>

#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

namespace velkora::app {

class BatchProgress {
 public:
  virtual ~BatchProgress() = default;
  virtual void set_label(const QString& text) = 0;
  virtual void set_value(int value) = 0;
  // True once the user asked to cancel.
  virtual bool was_canceled() const = 0;
};

// Makes the progress display for `total` drawings over `parent`, already shown at value 0.
using BatchProgressFactory = std::function<std::unique_ptr<BatchProgress>(QWidget* parent, int total)>;

// The real one: "Toplu DXF Analizi", window-modal, shown at once, cancel button "İptal". It closes
// by itself when its value reaches `total` or when it is cancelled, and goes with this object.
class QtBatchProgress final : public BatchProgress {
 public:
  QtBatchProgress(QWidget* parent, int total);
  ~QtBatchProgress() override;

  void set_label(const QString& text) override;
  void set_value(int value) override;
  bool was_canceled() const override;

  QProgressDialog* dialog() const { return dialog_; }

 private:
  QPointer<QProgressDialog> dialog_;
};

}  // namespace velkora::app
