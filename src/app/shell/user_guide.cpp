/*
 * Builds the guide window from scratch on each request and drops it once it closes, so no state is
 * kept between two openings. show_user_guide asks build_user_guide_dialog for the dialog, which
 * takes its text from user_guide_html and is then run modally. The dialog deletes itself when
 * closed, so a caller that builds one directly must not keep the pointer beyond that.
 */
#include "app/shell/user_guide.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/shell/assets.h"
#include "platform/log_ignored.h"

namespace velkora::app {

// The shortcuts are plain text here, not read from the buttons and actions that carry them.
// Changing a key sequence in the window frame therefore means changing it here too, in section 4
// and, for the three exports, also in section 3. The headings set their own colour inline; other
// text takes the browser's.
QString user_guide_html() {
  return QStringLiteral(
      "<h2 style=\"color:#0ea5e9;\">Velkora — Kullanım Rehberi</h2>"
      "<h3 style=\"color:#38bdf8;\">1. Sistem Gereksinimleri</h3>"
      "<ul>"
      "<li>Windows 10 veya Windows 11 (64-bit)</li>"
      "<li>En az 4 GB RAM (8 GB önerilir)</li>"
      "<li>250 MB boş disk alanı</li>"
      "<li>İnternet bağlantısı <b>gerekmez</b> (offline çalışır)</li>"
      "</ul>"
      "<p><i>Not: Windows 7, 8, 8.1 ve 32-bit Windows sürümleri desteklenmemektedir.</i></p>"
      "<h3 style=\"color:#38bdf8;\">2. Verileriniz Nerede?</h3>"
      "<p>Tüm stok verileriniz, stok hareketleriniz ve ayarlarınız programın kendi klasöründe "
      "saklanır. <b>Veriler bilgisayarınızdan dışarı çıkmaz</b>, kimseyle paylaşılmaz.</p>"
      "<p>Yedek almak için \"Veri Aktarımı\" sekmesinden Excel ya da JSON olarak dışa "
      "aktarabilirsiniz.</p>"
      "<h3 style=\"color:#38bdf8;\">3. Metraj Raporları</h3>"
      "<p>\"Hesapla\" ile metraj hesabı yapıldıktan sonra sağ paneldeki "
      "<b>📋 Rapor (tablo, Excel, PDF)</b> metraj tablosunu gösterir ve kaydeder; yanındaki "
      "<b>📊 Analiz</b> düğmesi özet, bölge kıyası, en büyük kalemler ve stok eşleşmesini "
      "ayrı sekmelerde açar.</p>"
      "<p>Metraj, rapor penceresi açılmadan da doğrudan bir dosyaya yazılabilir (en az bir seçim "
      "grubu gerekir):</p>"
      "<ul>"
      "<li><b>Ctrl+Shift+J</b> — JSON dışa aktar</li>"
      "<li><b>Ctrl+Shift+P</b> — PDF dışa aktar</li>"
      "<li><b>Ctrl+Shift+X</b> — Excel dışa aktar</li>"
      "</ul>"
      "<h3 style=\"color:#38bdf8;\">4. Kısayollar</h3>"
      "<ul>"
      "<li><b>Ctrl+O</b> — DXF aç (DXF Metraj sekmesinde)</li>"
      "<li><b>Ctrl+S</b> — Proje kaydet</li>"
      "<li><b>Ctrl+Shift+O</b> — Proje aç</li>"
      "<li><b>Ctrl+B</b> — Blok adetleri</li>"
      "<li><b>Ctrl+Shift+E</b> — Toplu DXF analizi (Excel)</li>"
      "<li><b>Ctrl+Shift+A</b> — Yönetici paneli (arayüz ayarları)</li>"
      "<li><b>Ctrl+Shift+J</b>, <b>Ctrl+Shift+P</b>, <b>Ctrl+Shift+X</b> — metrajı JSON, PDF "
      "ya da Excel olarak dışa aktar</li>"
      "<li><b>Ctrl+Z</b> — «Tek çizgi» modunda son tıklamayı geri al</li>"
      "<li><b>Esc</b> — açık seçim modunu kapat</li>"
      "</ul>");
}

QDialog* build_user_guide_dialog(QWidget* parent) {
  auto* dlg = new QDialog(parent);
  // Ends the dialog's life on closing; without it each opened guide would stay in memory as a
  // child of the parent until that parent goes.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(QStringLiteral("Velkora — Kullanım Rehberi"));
  dlg->resize(720, 640);
  try {
    const QPixmap logo = _velkora_pixmap(32);
    // A null pixmap means there is no logo to show, and setting it would replace the inherited
    // window icon with an empty one.
    if (!logo.isNull()) dlg->setWindowIcon(QIcon(logo));
  } catch (...) {
    // A logo that cannot be read leaves the default icon.
    platform::log_ignored("user guide: set the window icon");
  }

  auto* layout = new QVBoxLayout(dlg);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);

  auto* browser = new QTextBrowser(dlg);
  browser->setObjectName(QStringLiteral("userGuideBrowser"));
  browser->setReadOnly(true);
  browser->setOpenExternalLinks(true);
  browser->setStyleSheet(QStringLiteral(
      "QTextBrowser { background: #0f172a; color: #e2e8f0; border: 1px solid #1e293b; "
      "border-radius: 6px; padding: 12px; font-size: 13px; }"));
  browser->setHtml(user_guide_html());
  browser->moveCursor(QTextCursor::Start);
  browser->verticalScrollBar()->setValue(0);
  // Stretch 1 gives the text the height gained when the dialog is enlarged; the button row keeps
  // its own.
  layout->addWidget(browser, 1);

  // Made without a parent because addLayout below hands it to the dialog's layout, which then owns
  // it.
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Kapat"), dlg);
  close->setDefault(true);
  close->setStyleSheet(QStringLiteral(
      "QPushButton { color: #e2e8f0; padding: 6px 16px; border: 1px solid #1e3a8a; "
      "border-radius: 4px; background: #1e293b; font-weight: 600; } "
      "QPushButton:hover { background: #334155; }"));
  QObject::connect(close, &QPushButton::clicked, dlg, &QDialog::accept);
  row->addWidget(close);
  layout->addLayout(row);
  return dlg;
}

void show_user_guide(QWidget* parent) {
  QDialog* dlg = build_user_guide_dialog(parent);
  // Blocks until the dialog is closed. With WA_DeleteOnClose set, the dialog is already deleted
  // when exec returns, so dlg must not be used after this line.
  dlg->exec();
}

}  // namespace velkora::app
