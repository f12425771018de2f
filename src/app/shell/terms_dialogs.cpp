/*
 * Builds the acceptance dialog and the read-only viewer for the terms text, both on the same
 * theme, brand icon and text view. Each constructor applies the theme first, then fills a vertical
 * layout from top to bottom. In the acceptance dialog the check box drives the enabled state of
 * the accept button. Neither dialog stores anything: the outcome leaves only as the dialog's
 * result code, so recording an acceptance is up to the caller.
 */
#include "app/shell/terms_dialogs.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <system_error>

#include "app/shell/assets.h"
#include "app/shell/legal_terms.h"
#include "app/shell/text_util.h"
#include "app/shell/theme_style.h"

namespace velkora::app {

// Built once, on the first call. The tick rule gets the same object name prefix as the other rules
// and sets only the image, so the fill and border of the ticked indicator stay as written above
// it.
const QString& terms_dialog_qss() {
  static const QString qss = QStringLiteral(
      "#velkoraTermsDialog { background: #121a2e; }\n"
      "#velkoraTermsDialog QLabel { background: transparent; color: #e2e8f0; font-size: 13px; padding: 2px 0px; }\n"
      "#velkoraTermsDialog QLineEdit, #velkoraTermsDialog QTextEdit, #velkoraTermsDialog QPlainTextEdit {"
      " background: #0c1220; border: 1px solid rgba(56, 189, 248, 0.35); border-radius: 8px;"
      " padding: 8px 10px; color: #f1f5f9; selection-background-color: #0891b2; selection-color: #ecfeff; }\n"
      "#velkoraTermsDialog QPushButton { background: #1e3a5f; color: #f1f5f9;"
      " border: 1px solid rgba(56, 189, 248, 0.35); border-radius: 8px; padding: 9px 18px;"
      " font-weight: 600; min-height: 20px; }\n"
      "#velkoraTermsDialog QPushButton:hover { background: #2563eb; border-color: #38bdf8; color: #ffffff; }\n"
      "#velkoraTermsDialog QPushButton:pressed { background: #1d4ed8; }\n"
      "#velkoraTermsDialog QPushButton#primaryBtn { background: #0891b2; border: 1px solid #22d3ee; color: #ecfeff; }\n"
      "#velkoraTermsDialog QPushButton#primaryBtn:hover { background: #06b6d4; border-color: #67e8f9; }\n"
      "#velkoraTermsDialog QPushButton#secondaryBtn { background: #1e293b; border: 1px solid #64748b; color: #cbd5e1; }\n"
      "#velkoraTermsDialog QPushButton#secondaryBtn:hover { background: #334155; border-color: #94a3b8; }\n"
      "#velkoraTermsDialog QPushButton#dangerBtn { background: #7f1d1d; border: 1px solid #f87171; color: #fecaca; }\n"
      "#velkoraTermsDialog QPushButton#dangerBtn:hover { background: #b91c1c; }\n"
      "#velkoraTermsDialog QCheckBox { color: #cbd5e1; spacing: 8px; background: transparent; }\n"
      "#velkoraTermsDialog QCheckBox::indicator:unchecked { background: #0c1220; border: 2px solid #475569;"
      " border-radius: 5px; }\n"
      "#velkoraTermsDialog QCheckBox::indicator:checked { background: #0891b2; border: 2px solid #22d3ee;"
      " border-radius: 5px; }\n") +
      check_tick_qss(QStringLiteral("#velkoraTermsDialog "));
  return qss;
}

// The object name has to match the one in the style sheet's selectors, or none of its rules would
// apply. The palette repeats the sheet's main colours, for example 0x12, 0x1a, 0x2e for #121a2e;
// change both together.
void _apply_terms_dialog_theme(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("velkoraTermsDialog"));
  QPalette pal = dialog->palette();
  pal.setColor(QPalette::Window, QColor(0x12, 0x1a, 0x2e));
  pal.setColor(QPalette::WindowText, QColor(0xe2, 0xe8, 0xf0));
  pal.setColor(QPalette::Base, QColor(0x0c, 0x12, 0x20));
  pal.setColor(QPalette::Text, QColor(0xf1, 0xf5, 0xf9));
  pal.setColor(QPalette::Button, QColor(0x1e, 0x3a, 0x5f));
  pal.setColor(QPalette::ButtonText, QColor(0xf1, 0xf5, 0xf9));
  dialog->setPalette(pal);
  dialog->setAutoFillBackground(true);
  dialog->setStyleSheet(terms_dialog_qss());
}

std::optional<std::filesystem::path> _brand_asset(const QString& name) {
  const auto p = _asset_path(ss(name));
  // With an error code the check does not throw: a path that cannot be examined counts as a
  // missing asset.
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

// Only the existence of a file decides here; unlike _brand_pixmap, an icon file that does not load
// is not passed over for the next name.
QIcon _brand_icon() {
  for (const char* name : {"velkora.ico", "velkora_256.png"}) {
    if (const auto p = _brand_asset(QString::fromLatin1(name))) return QIcon(qs(p->string()));
  }
  return QIcon();
}

// For size 64 the names tried are velkora_64.png, velkora_128.png and velkora_256.png. A file that
// exists but does not decode is skipped like a missing one.
QPixmap _brand_pixmap(int size) {
  const QString sized = QStringLiteral("velkora_") + qint(size) + QStringLiteral(".png");
  for (const QString& name : {sized, QStringLiteral("velkora_128.png"), QStringLiteral("velkora_256.png")}) {
    const auto p = _brand_asset(name);
    if (!p) continue;
    QPixmap pm(qs(p->string()));
    if (pm.isNull()) continue;
    // Only the width is compared. The aspect ratio is kept, so a 128 x 64 image asked for at 64
    // becomes 64 x 32.
    if (pm.width() != size) pm = pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pm;
  }
  return QPixmap();
}

namespace {

QString dialog_title() { return QStringLiteral("Velkora — Kullanım Sözleşmesi"); }

// When load_terms_text throws, the exception leaves the dialog's constructor as well; the view
// already has its parent by then and is deleted with it.
QTextEdit* terms_view(QWidget* parent) {
  auto* text = new QTextEdit(parent);
  text->setReadOnly(true);
  // Plain text: the file is data of the distribution, never markup.
  text->setPlainText(load_terms_text());
  return text;
}

}  // namespace

EulaAcceptDialog::EulaAcceptDialog(QWidget* parent) : QDialog(parent) {
  _apply_terms_dialog_theme(this);
  setWindowTitle(dialog_title());
  setWindowIcon(_brand_icon());
  setMinimumSize(640, 520);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 20, 20);

  auto* header = new QHBoxLayout();
  const QPixmap logo = _brand_pixmap(64);
  // Without a logo no empty label is added, and the title takes the whole header row.
  if (!logo.isNull()) {
    auto* logo_label = new QLabel(this);
    logo_label->setPixmap(logo);
    header->addWidget(logo_label);
  }
  auto* title = new QLabel(this);
  title->setTextFormat(Qt::RichText);
  title->setWordWrap(true);
  // The label reads its text as markup, so the version is escaped before it is put in.
  title->setText(QStringLiteral("<h2>Kullanım ve Ticari Lisans Sözleşmesi</h2>"
                                "<p style=\"color:#94a3b8\">Sürüm ") +
                 TERMS_VERSION.toHtmlEscaped() + QStringLiteral(" — devam etmek için okuyup kabul edin.</p>"));
  header->addWidget(title, 1);
  root->addLayout(header);

  _text = terms_view(this);
  QFont f(QStringLiteral("Segoe UI"), 9);
  // Arial is the second choice where Segoe UI is not installed.
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
  _text->setFont(f);
  root->addWidget(_text, 1);

  _chk = new QCheckBox(QStringLiteral("Kullanım ve ticari lisans sözleşmesini okudum, kabul ediyorum."), this);
  _chk->setChecked(false);
  root->addWidget(_chk);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _reject_btn = new QPushButton(QStringLiteral("Reddet ve çık"), this);
  _reject_btn->setObjectName(QStringLiteral("dangerBtn"));
  // Push buttons in a dialog are auto-default. With that turned off, moving the focus to this
  // button does not make it the default in place of the accept button.
  _reject_btn->setAutoDefault(false);
  connect(_reject_btn, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(_reject_btn);
  _accept_btn = new QPushButton(QStringLiteral("Kabul ediyorum"), this);
  _accept_btn->setObjectName(QStringLiteral("primaryBtn"));
  _accept_btn->setDefault(true);
  // Set by hand to match the unticked box, because stateChanged fires only when the state changes.
  _accept_btn->setEnabled(false);
  connect(_accept_btn, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(_accept_btn);
  root->addLayout(buttons);

  // Connected after the accept button exists, since the slot uses _accept_btn without a null
  // check.
  connect(_chk, &QCheckBox::stateChanged, this, [this](int) { _update_accept_btn(); });
}

void EulaAcceptDialog::_update_accept_btn() { _accept_btn->setEnabled(_chk->isChecked()); }

// Has no check box and no second button: the text can only be read, and closing the dialog decides
// nothing. The text view takes all the spare height, as it has the only stretch in the column.
EulaViewDialog::EulaViewDialog(QWidget* parent) : QDialog(parent) {
  _apply_terms_dialog_theme(this);
  setWindowTitle(dialog_title());
  setWindowIcon(_brand_icon());
  setMinimumSize(600, 480);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 16, 16, 16);
  _text = terms_view(this);
  root->addWidget(_text, 1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  _close_btn = new QPushButton(QStringLiteral("Kapat"), this);
  _close_btn->setObjectName(QStringLiteral("secondaryBtn"));
  connect(_close_btn, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(_close_btn);
  root->addLayout(row);
}

}  // namespace velkora::app
