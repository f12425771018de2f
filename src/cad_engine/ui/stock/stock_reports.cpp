// The stock tab's report buttons and the clearing of its movement list.
#include <QDir>
#include <QFileDialog>

#include <exception>

#include "cad_engine/stock/stock_reports.h"
#include "cad_engine/stock/stock_workbook.h"
#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

std::filesystem::path to_path(const QString& s) { return std::filesystem::path(s.toStdString()); }
QString from_path(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Plain text for a rich-text box: escaped, with its line breaks kept.
QString rich(const QString& plain) {
  // Escaping comes first; done after the replacement, it would escape the break tags too and show
  // them as text. A path holding & or < is displayed as typed.
  QString s = plain.toHtmlEscaped();
  s.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return s;
}

// The test ignores case, so "rapor.PDF" stays as it is, while "rapor" becomes "rapor.pdf" and
// "rapor.txt" becomes "rapor.txt.pdf": another extension is kept, not replaced.
QString with_extension(QString path, const QString& ext) {
  if (!path.endsWith(ext, Qt::CaseInsensitive)) path += ext;
  return path;
}

QString start_path(const QString& name) {
  return from_path(stock::stock_default_export_dir() / name.toStdString());
}

// Filled by position in run_stock_export, so the order of the fields must match the order of the
// texts there. All are QString, so a swap would compile and show the wrong text.
struct FormatWords {
  QString info_title, fail_title, dialog_title, filter, ext, done_text, fail_text;
};

}  // namespace

// A dialog set through set_save_dialog replaces the Qt one and gets the same arguments. Both
// callers take an empty path as a cancel and return without a message.
QString DepoTab::ask_save_path(const QString& title, const QString& start, const QString& filter) {
  if (save_dialog_) return save_dialog_(this, title, start, filter);
  return QFileDialog::getSaveFileName(this, title, start, filter);
}

QString DepoTab::_stock_default_export_name(const QString& ext) const {
  return stock::stock_default_export_name(ext);
}

stock::Record DepoTab::_stock_summary_payload() const {
  return stock::stock_summary_payload(store_->_stock_items, store_->_stock_movements);
}

// Built anew from the store's current lists at each call, so a report shows the stock as it is
// when the file is written, not when the dialog was opened.
stock::Record DepoTab::_stock_build_report_dict() const {
  return stock::stock_build_report(store_->_stock_items, store_->_stock_movements);
}

void DepoTab::_render_stock_xlsx(const std::filesystem::path& out) const {
  stock::render_stock_xlsx(out, _stock_build_report_dict());
}

void DepoTab::_render_stock_pdf(const std::filesystem::path& out) const {
  stock::render_stock_pdf(out, _stock_build_report_dict());
}

void DepoTab::_render_movements_pdf(const std::filesystem::path& out) const {
  stock::render_movements_pdf(out, _stock_build_report_dict());
}

void DepoTab::_stock_export_json() { run_stock_export(ReportFormat::Json); }
void DepoTab::_stock_export_excel() { run_stock_export(ReportFormat::Excel); }
void DepoTab::_stock_export_pdf() { run_stock_export(ReportFormat::Pdf); }

// One path for the three buttons: choose the texts, stop on an empty stock, ask for the file,
// write it, report the result. A new format needs a case in both switches, one for the texts and
// one for the writer.
void DepoTab::run_stock_export(ReportFormat format) {
  FormatWords w;
  switch (format) {
    case ReportFormat::Json:
      w = {QStringLiteral("JSON rapor"), QStringLiteral("JSON hata"), QStringLiteral("JSON rapor kaydet"),
           QStringLiteral("JSON (*.json)"), QStringLiteral(".json"),
           QStringLiteral("JSON rapor oluşturuldu:\n"), QStringLiteral("JSON dosyası yazılamadı:\n")};
      break;
    case ReportFormat::Excel:
      w = {QStringLiteral("Excel rapor"), QStringLiteral("Excel hata"), QStringLiteral("Excel rapor kaydet"),
           QStringLiteral("Excel (*.xlsx)"), QStringLiteral(".xlsx"),
           QStringLiteral("Excel rapor oluşturuldu:\n"), QStringLiteral("Excel üretilemedi:\n")};
      break;
    case ReportFormat::Pdf:
      w = {QStringLiteral("PDF rapor"), QStringLiteral("PDF hata"), QStringLiteral("PDF rapor kaydet"),
           QStringLiteral("PDF (*.pdf)"), QStringLiteral(".pdf"),
           QStringLiteral("PDF rapor oluşturuldu:\n"), QStringLiteral("PDF üretilemedi:\n")};
      break;
  }
  // Only when both lists are empty is there nothing to report; cards without movements, or
  // movements left without cards, still give a file.
  if (store_->_stock_items.empty() && store_->_stock_movements.empty()) {
    prompts().information(this, w.info_title, QStringLiteral("Depo boş; rapor üretilecek veri yok."));
    return;
  }
  // The name function takes the extension without its dot, so mid(1) turns ".xlsx" into "xlsx".
  QString path = ask_save_path(w.dialog_title, start_path(_stock_default_export_name(w.ext.mid(1))), w.filter);
  if (path.isEmpty()) return;
  path = with_extension(path, w.ext);
  const std::filesystem::path out = to_path(path);
  // Building the report happens inside the try as well, so a failure there ends in the same error
  // box as a failed write, and the success box is not reached.
  try {
    switch (format) {
      case ReportFormat::Json: stock::write_stock_report_json(out, _stock_build_report_dict()); break;
      case ReportFormat::Excel: _render_stock_xlsx(out); break;
      case ReportFormat::Pdf: _render_stock_pdf(out); break;
    }
  } catch (const std::exception& e) {
    prompts().critical(this, w.fail_title, w.fail_text + QString::fromUtf8(e.what()));
    return;
  }
  prompts().information(this, w.info_title, w.done_text + path);
}

void DepoTab::_movements_export_pdf() {
  const QString title = QStringLiteral("Hareket PDF");
  if (store_->_stock_movements.empty()) {
    prompts().information(this, title, QStringLiteral("Kayıtlı hareket yok — boş PDF üretilmez."));
    return;
  }
  QString path = ask_save_path(QStringLiteral("Hareket PDF kaydet"),
                               start_path(stock::movements_default_export_name()), QStringLiteral("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  path = with_extension(path, QStringLiteral(".pdf"));
  try {
    _render_movements_pdf(to_path(path));
  } catch (const std::exception& e) {
    prompts().critical(this, QStringLiteral("PDF hata"), QStringLiteral("PDF üretilemedi:\n") + QString::fromUtf8(e.what()));
    return;
  }
  // Asked only after the file was written, since a failed write has returned above; this way the
  // history is not offered for clearing without a PDF of it. A yes counts as the confirmation, so
  // _movements_clear is told not to ask again.
  const bool clear_now = prompts().question(
      this, title, rich(QStringLiteral("Hareket PDF kaydedildi:\n") + path),
      rich(QStringLiteral("Şimdi hareket geçmişini sıfırlamak ister misin?\n"
                          "(Stok miktarları korunur; yalnızca işlem kayıtları silinir.)")),
      QStringLiteral("🗑 Şimdi sıfırla"), QStringLiteral("Şimdi değil"));
  if (clear_now) _movements_clear(true);
}

void DepoTab::_movements_clear(bool _force_no_confirm) {
  const std::size_t n = store_->_stock_movements.size();
  // Taken before the list is emptied, because the closing message still needs the old count.
  const QString count = qs(platform::format_uint(n));
  // Checked even with _force_no_confirm, so an empty list causes neither a refresh nor a save.
  if (n == 0) {
    prompts().information(this, QStringLiteral("Hareket sıfırla"), QStringLiteral("Hareket geçmişi zaten boş."));
    return;
  }
  if (!_force_no_confirm) {
    const bool yes = prompts().confirm(
        this, Prompts::Confirm::Destructive, QStringLiteral("Hareketleri sıfırla"),
        rich(count + QStringLiteral(" hareket kaydı kalıcı olarak silinecek.\nBu işlem geri alınamaz.")),
        rich(QStringLiteral("PDF/Excel ile yedek aldın mı?\n"
                            "Stok miktarları etkilenmez; sadece geçmiş kayıtları silinir.")),
        QStringLiteral("Evet, sıfırla"), QStringLiteral("Vazgeç"));
    if (!yes) return;
  }
  store_->_stock_movements.clear();
  // The list is already empty in memory; a table or settings failure must not hide that.
  try {
    _stock_refresh_tables();
  } catch (const std::exception& error) {
    platform::log_ignored("stock tab: refresh the tables after clearing the movements", error);
  }
  // A try of its own, so that a failed refresh above doesn't keep the emptied list from being
  // saved.
  try {
    store_->_stock_save();
  } catch (const std::exception& error) {
    platform::log_ignored("stock tab: save after clearing the movements", error);
  }
  prompts().information(this, QStringLiteral("Hareket sıfırla"), count + QStringLiteral(" hareket kaydı silindi."));
}

}  // namespace velkora::ui
