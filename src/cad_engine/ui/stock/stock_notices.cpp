// What the stock store asks to tell the user (stored data it could not read, a settings file it
// could not write, a ledger that refuses rows), shown as message boxes through the tab's prompts.
// Each arises once per session (the store sees to that). They are shown on the next turn of the
// event loop: at start-up the store reads its lists while the main window is still being built,
// and a box belongs on the window the user sees.
#include <QTimer>

#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"

namespace velkora::ui {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QString rich(const QString& plain) {
  QString s = plain.toHtmlEscaped();
  s.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return s;
}

}  // namespace

void DepoTab::queue_store_notice(const stock::StoreNotice& notice) {
  QTimer::singleShot(0, this, [this, notice] {
    try {
      show_store_notice(notice);
    } catch (const std::exception& error) {
      // A box that cannot be shown must not take the program down.
      platform::log_ignored("stock tab: show a stock store notice", error);
    }
  });
}

void DepoTab::show_store_notice(const stock::StoreNotice& notice) {
  const QString title = qs(notice.title);
  const bool can_set_aside = notice.kind == stock::StoreNotice::Kind::LedgerUnusable &&
                             (notice.ledger_kind == stock::LedgerError::Kind::Damaged ||
                              notice.ledger_kind == stock::LedgerError::Kind::Foreign);
  if (!can_set_aside) {
    prompts().warning(this, title, qs(notice.text));
    return;
  }
  // A damaged or foreign file stays unusable until it is moved out of the way; the user decides,
  // and the file itself is kept as a copy.
  const bool set_aside = prompts().confirm(
      this, Prompts::Confirm::Question, title, rich(qs(notice.text)),
      rich(QStringLiteral("Defter dosyası bir kopya olarak kenara alınıp yerine yeni, boş bir defter "
                          "başlatılsın mı? Eski dosya silinmez; yanına «.bad-» ile başlayan bir adla "
                          "kopyalanır.")),
      QStringLiteral("Kenara al, yeni defter başlat"), QStringLiteral("Şimdi değil"));
  if (!set_aside) return;
  try {
    const std::filesystem::path copy = store_->_set_aside_ledger_and_restart();
    prompts().information(this, title,
                          QStringLiteral("Eski defter şuraya kopyalandı:\n") + qs(copy.string()) +
                              QStringLiteral("\n\nYeni defter başlatıldı; stok hareketleri yeniden "
                                             "deftere işleniyor."));
  } catch (const std::exception& e) {
    prompts().warning(this, title,
                      QStringLiteral("Defter kenara alınamadı:\n") + QString::fromUtf8(e.what()));
  }
  emit stock_changed();  // the ledger tab reads the new ledger
}

}  // namespace velkora::ui
