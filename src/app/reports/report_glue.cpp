#include "app/reports/report_glue.h"

#include <QFileInfo>
#include <exception>

#include "app/main_window.h"
#include "app/reports/export_actions.h"
#include "app/reports/export_snapshot.h"
#include "cad_engine/ui/reports/analytics_dialog.h"
#include "cad_engine/ui/reports/report_dialog.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

using Json = nlohmann::ordered_json;

// True for a calculation that holds at least one region record or one total: the same test that
// decides whether the payload carries its calculated part.
bool holds_calculation(const JsonPtr& results) {
  if (!results || !results->is_object()) return false;
  auto filled = [&](const char* key) {
    const auto it = results->find(key);
    return it != results->end() && (it->is_array() || it->is_object()) && !it->empty();
  };
  return filled("regions") || filled("totals");
}

QString error_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("bilinmeyen hata");
  }
}

}  // namespace

ReportGlue::ReportGlue(MainWindow& w, std::shared_ptr<Prompts> prompts) : w_(w), prompts_(std::move(prompts)) {
  ExportActions::Hooks hooks;
  hooks.build_payload = [this] { return _build_export_payload(); };
  hooks.group_count = [this] { return w_.scene()._selection_groups.size(); };
  hooks.drawing_path = [this] { return w_.current_drawing_path().value_or(QString()); };
  hooks.status = [this](const QString& text, int timeout_ms) { w_.show_status(text, timeout_ms); };
  hooks.clock = [this] { return now(); };
  exports_ = std::make_unique<ExportActions>(std::move(hooks), prompts_, &w_);
}

ReportGlue::~ReportGlue() = default;

QDateTime ReportGlue::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

Json ReportGlue::_build_export_payload() const {
  return reports::build_export_payload(export_snapshot(w_.scene(), w_.current_drawing_path()),
                                       [this] { return now(); });
}

std::optional<Json> ReportGlue::payload_or_box(const QString& title, const QString& lead) {
  try {
    return _build_export_payload();
  } catch (...) {
    prompts_->critical(&w_, title, lead + QStringLiteral("\n\nTeknik ayrıntı: ") + error_text(std::current_exception()));
    return std::nullopt;
  }
}

void ReportGlue::_on_metraj_report_clicked() {
  try {
    std::optional<Json> payload =
        payload_or_box(QStringLiteral("Rapor hatası"), QStringLiteral("Rapor verisi oluşturulamadı."));
    if (!payload) return;
    // Saving offers the drawing's own folder; the dialog falls back on the home folder.
    const QString path = w_.current_drawing_path().value_or(QString());
    const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    ui::MetrajReportDialog dialog(std::move(*payload), &w_, folder, prompts_);
    if (clock_) dialog.set_clock(clock_);
    prompts_->exec_dialog(dialog);
  } catch (...) {
    // A dialog that cannot be built or shown ends the hand-off; the window stays as it was.
    platform::log_ignored("report button: report dialog not shown");
  }
}

void ReportGlue::_on_metraj_pro_analysis_clicked() {
  try {
    if (!holds_calculation(w_.scene()._calculated_results)) {
      prompts_->information(&w_, QStringLiteral("Önce hesap yapın"),
                            QStringLiteral("Profesyonel analiz için önce 'Hesapla' butonuyla metraj hesabı "
                                           "yapmanız gerekir."));
      return;
    }
    // The analytics dialog is linked into every build: no build has to announce it for later.
    const std::optional<Json> payload =
        payload_or_box(QStringLiteral("Analiz hatası"), QStringLiteral("Analiz verisi oluşturulamadı."));
    if (!payload) return;
    ui::MetrajAnalyticsDialog dialog(*payload, &w_);
    prompts_->exec_dialog(dialog);
  } catch (...) {
    // As above: nothing may escape into the slot.
    platform::log_ignored("analytics button: analytics dialog not shown");
  }
}

void ReportGlue::_on_export_json_clicked() { exports_->_on_export_json_clicked(); }
void ReportGlue::_on_export_pdf_clicked() { exports_->_on_export_pdf_clicked(); }
void ReportGlue::_on_export_excel_clicked() { exports_->_on_export_excel_clicked(); }

}  // namespace velkora::app
