#include "cad_engine/ui/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace velkora::ui {

namespace {

// Plain text so that a file or layer name with "<" or "&" shows as it is.
void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void QtPrompts::information(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Information, title, text);
}

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Warning, title, text);
}

void QtPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Critical, title, text);
}

bool QtPrompts::question(QWidget* parent, const QString& title, const QString& rich_text,
                         const QString& informative, const QString& accept_label,
                         const QString& reject_label) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(title);
  box.setTextFormat(Qt::RichText);
  box.setText(rich_text);
  box.setInformativeText(informative);
  QPushButton* accept = box.addButton(accept_label, QMessageBox::AcceptRole);
  box.addButton(reject_label, QMessageBox::RejectRole);
  box.setDefaultButton(accept);
  box.exec();
  return box.clickedButton() == accept;
}

QString QtPrompts::open_file(QWidget* parent, const QString& title, const QString& start_dir,
                             const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, start_dir, filter);
}

}  // namespace velkora::ui
