/*
 * Answers the dialog interface with real Qt dialogs, run modally so that a call returns only once
 * the user is done. The three message kinds share show_box(), while question() and confirm() build
 * boxes with their own buttons and compare the clicked one with the accepting one.
 * question_yes_no() is implemented on the base class through confirm(), so other implementations
 * of the interface inherit it.
 */
#include "cad_engine/ui/prompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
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
  // With custom buttons the result of exec() does not name the choice, so the button itself is
  // compared; anything but the accepting one gives false.
  return box.clickedButton() == accept;
}

// Turns plain text into the rich text that confirm() expects. Escaping has to come before the line
// breaks are replaced, or the inserted break tags would be escaped too and show up as text.
bool Prompts::question_yes_no(QWidget* parent, const QString& title, const QString& text) {
  QString rich = text.toHtmlEscaped();
  rich.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return confirm(parent, Confirm::Destructive, title, rich, QString(), QStringLiteral("Evet"),
                 QStringLiteral("Hayır"));
}

bool QtPrompts::confirm(QWidget* parent, Confirm kind, const QString& title, const QString& rich_text,
                        const QString& informative, const QString& accept_label,
                        const QString& reject_label) {
  const bool destructive = kind == Confirm::Destructive;
  QMessageBox box(parent);
  box.setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
  box.setWindowTitle(title);
  box.setTextFormat(Qt::RichText);
  box.setText(rich_text);
  box.setInformativeText(informative);
  QPushButton* accept =
      box.addButton(accept_label, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  QPushButton* reject = box.addButton(reject_label, QMessageBox::RejectRole);
  box.setDefaultButton(destructive ? reject : accept);
  // Set by hand so that Escape and closing the window count as rejecting without relying on the
  // button Qt would pick from the roles.
  box.setEscapeButton(reject);
  box.exec();
  return box.clickedButton() == accept;
}

QString QtPrompts::open_file(QWidget* parent, const QString& title, const QString& start_dir,
                             const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, start_dir, filter);
}

QString QtPrompts::save_file(QWidget* parent, const QString& title, const QString& proposed,
                             const QString& filter, const QString& default_suffix) {
  // The static getSaveFileName has no default suffix; without one a name typed bare would be
  // saved without its extension (and the overwrite check would look at the wrong file).
  QFileDialog dlg(parent, title, proposed, filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // Lets the user name a file that does not exist yet.
  dlg.setFileMode(QFileDialog::AnyFile);
  if (!default_suffix.isEmpty()) dlg.setDefaultSuffix(default_suffix);
  if (dlg.exec() != QDialog::Accepted) return QString();
  const QStringList files = dlg.selectedFiles();
  // The test keeps front() from being called on an empty list.
  return files.isEmpty() ? QString() : files.front();
}

QString QtPrompts::existing_directory(QWidget* parent, const QString& title, const QString& start_dir) {
  return QFileDialog::getExistingDirectory(parent, title, start_dir);
}

std::optional<QString> QtPrompts::get_text(QWidget* parent, const QString& title, const QString& label,
                                           const QString& initial) {
  // Tells a cancelled input from an emptied field confirmed with OK: the first returns none, the
  // second an empty text.
  bool ok = false;
  QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return text;
}

QColor QtPrompts::get_color(QWidget* parent, const QString& title, const QColor& initial) {
  // QColorDialog takes the initial colour before the parent, unlike this method's own order.
  return QColorDialog::getColor(initial, parent, title);
}

// The dialog stays the caller's, so its fields can still be read after it closes.
int QtPrompts::exec_dialog(QDialog& dialog) { return dialog.exec(); }

}  // namespace velkora::ui
