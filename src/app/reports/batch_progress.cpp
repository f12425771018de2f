#include "app/reports/batch_progress.h"

#include <QProgressDialog>

namespace velkora::app {

QtBatchProgress::QtBatchProgress(QWidget* parent, int total) {
  dialog_ = new QProgressDialog(QStringLiteral("DXF dosyaları analiz ediliyor (0/%1)…").arg(total),
                                QStringLiteral("İptal"), 0, total, parent);
  dialog_->setWindowTitle(QStringLiteral("Toplu DXF Analizi"));
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setMinimumDuration(0);
  dialog_->setValue(0);
  dialog_->show();
}

QtBatchProgress::~QtBatchProgress() { delete dialog_.data(); }

void QtBatchProgress::set_label(const QString& text) {
  if (dialog_) dialog_->setLabelText(text);
}

void QtBatchProgress::set_value(int value) {
  if (dialog_) dialog_->setValue(value);
}

bool QtBatchProgress::was_canceled() const { return !dialog_ || dialog_->wasCanceled(); }

}  // namespace velkora::app
