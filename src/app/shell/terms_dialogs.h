#pragma once
// The two terms-of-use dialogs and their dark theme. They run before the application-wide style
// sheet exists, so they carry their own colours.
#include <filesystem>
#include <optional>

#include <QDialog>
#include <QIcon>
#include <QPixmap>

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace velkora::app {

// Object name "velkoraTermsDialog", the dark palette with its background filled, and a style
// sheet whose rules all sit under that object name.
void _apply_terms_dialog_theme(QDialog* dialog);

// The style sheet of the theme.
const QString& terms_dialog_qss();

// Path of the asset `name` when that file exists.
std::optional<std::filesystem::path> _brand_asset(const QString& name);
// The icon from velkora.ico, else velkora_256.png, else an empty icon.
QIcon _brand_icon();
// The first of velkora_<size>.png, velkora_128.png, velkora_256.png that loads, scaled smoothly
// to fit size x size when its width differs; else an empty pixmap.
QPixmap _brand_pixmap(int size = 96);

// The acceptance dialog: accepted only through "Kabul ediyorum", which is enabled exactly while
// the check box is ticked.
class EulaAcceptDialog : public QDialog {
  Q_OBJECT
 public:
  // Throws when the terms file exists but cannot be read.
  explicit EulaAcceptDialog(QWidget* parent = nullptr);

  QTextEdit* _text = nullptr;
  QCheckBox* _chk = nullptr;
  QPushButton* _accept_btn = nullptr;
  QPushButton* _reject_btn = nullptr;

  void _update_accept_btn();
};

// The read-only viewer, closed (as accepted) with "Kapat" or Esc.
class EulaViewDialog : public QDialog {
  Q_OBJECT
 public:
  // Throws when the terms file exists but cannot be read.
  explicit EulaViewDialog(QWidget* parent = nullptr);

  QTextEdit* _text = nullptr;
  QPushButton* _close_btn = nullptr;
};

}  // namespace velkora::app
