#include "app/reports/export_actions.h"

#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "cad_engine/reports/export_excel.h"
#include "cad_engine/reports/export_payload.h"
#include "cad_engine/reports/export_pdf.h"
#include "cad_engine/reports/export_schema.h"
#include "cad_engine/ui/background_job.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora::app {

namespace {

using Json = nlohmann::ordered_json;

// What to do about the user's next step when a report file could not be made.
const QString kReportTodo = QStringLiteral(
    "\n\nYapılacaklar:\n"
    "• Hedef klasöre yazma izniniz olduğundan emin olun\n"
    "• Aynı dosya başka bir programda açıksa kapatın\n"
    "• 'JSON export' yedeğini almak isteyebilirsiniz");

constexpr std::size_t kLoggedSchemaMessages = 8;

std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(p.toStdString()); }

void print_entry(const std::string& entry) {
  std::fwrite(entry.data(), 1, entry.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

struct ExportActions::Format {
  QString title, filter, ext;
  // Writes the payload to the path; returns the path written.
  std::function<QString(const Json&, const QString&)> write;
  QString done;  // "{verb} yazıldı: "
  QString error_title;
  std::function<QString(const QString& error)> error_text;
  std::function<void()> prepare = {};  // on the GUI thread, before the write
};

ExportActions::ExportActions(Hooks hooks, std::shared_ptr<Prompts> prompts, QWidget* parent)
    : hooks_(std::move(hooks)), prompts_(std::move(prompts)), parent_(parent) {}

Prompts& ExportActions::prompts() {
  if (!prompts_) prompts_ = std::make_shared<QtPrompts>();
  return *prompts_;
}

QString ExportActions::default_file_name(const QString& ext) const {
  const QString path = hooks_.drawing_path ? hooks_.drawing_path() : QString();
  QString stem = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
  if (stem.isEmpty()) stem = QStringLiteral("export");
  const QDateTime now = hooks_.clock ? hooks_.clock() : QDateTime::currentDateTime();
  return QStringLiteral("metraj_") + stem + QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
         QLatin1Char('.') + ext;
}

void ExportActions::run(const Format& f) {
  auto status = [this](const QString& text, int ms) {
    if (hooks_.status) hooks_.status(text, ms);
  };
  try {
    if (!hooks_.group_count || hooks_.group_count() == 0) {
      status(QStringLiteral("Export için en az bir seçim grubu olmalı."), 0);
      return;
    }
    const QString path = prompts().save_file(parent_, f.title, default_file_name(f.ext), f.filter, f.ext);
    if (path.isEmpty()) return;
    QString failure;
    try {
      const Json payload = hooks_.build_payload ? hooks_.build_payload() : Json::object();
      if (f.prepare) f.prepare();
      // The payload is a copy: the file is written off the GUI thread, which keeps painting.
      QString out;
      ui::run_background_job(parent_, QStringLiteral("Rapor yazılıyor…"), [&] { out = f.write(payload, path); });
      const Json* groups = payload.is_object() && payload.contains("groups") ? &payload["groups"] : nullptr;
      const std::size_t n = groups && groups->is_array() ? groups->size() : 0;
      status(f.done + out + QStringLiteral("  (") + QString::fromStdString(platform::format_uint(n)) + QStringLiteral(" grup)"), 10000);
      return;
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    prompts().critical(parent_, f.error_title, f.error_text(failure));
  } catch (...) {
    // Nothing may escape into the window's slot; a failing dialog or status bar ends the export.
    platform::log_ignored("export: run an export");
  }
}

void ExportActions::_on_export_json_clicked() {
  run({QStringLiteral("JSON dışa aktar"), QStringLiteral("JSON dosyası (*.json)"), QStringLiteral("json"),
       [this](const Json& payload, const QString& path) {
         try {
           const std::vector<std::string> problems = reports::validate_export(payload);
           if (!problems.empty()) {
             std::string entry = "[export] schema uyarıları:\n";
             for (std::size_t i = 0; i < problems.size() && i < kLoggedSchemaMessages; ++i)
               entry += "  - " + problems[i] + "\n";
             if (hooks_.log) hooks_.log(entry);
             else print_entry(entry);
           }
         } catch (...) {
           // The check only advises; the file is written regardless.
           platform::log_ignored("export: check the payload's schema");
         }
         reports::write_export_json(fs_path(path), payload);
         return path;
       },
       QStringLiteral("JSON yazıldı: "), QStringLiteral("Export hatası"),
       [](const QString& e) { return QStringLiteral("JSON yazılamadı:\n") + e; }});
}

void ExportActions::_on_export_pdf_clicked() {
  run({QStringLiteral("PDF dışa aktar"), QStringLiteral("PDF dosyası (*.pdf)"), QStringLiteral("pdf"),
       [](const Json& payload, const QString& path) {
         return QString::fromStdString(reports::build_pdf_report(payload, fs_path(path)).string());
       },
       QStringLiteral("PDF yazıldı: "), QStringLiteral("PDF export hatası"),
       [](const QString& e) {
         return QStringLiteral("PDF dosyası oluşturulamadı.\n\nTeknik ayrıntı: ") + e + kReportTodo;
       },
       [] { reports::prepare_pdf_report_fonts(); }});
}

void ExportActions::_on_export_excel_clicked() {
  run({QStringLiteral("Excel dışa aktar"), QStringLiteral("Excel dosyası (*.xlsx)"), QStringLiteral("xlsx"),
       [](const Json& payload, const QString& path) {
         return QString::fromStdString(reports::build_excel_report(payload, fs_path(path)).string());
       },
       QStringLiteral("Excel yazıldı: "), QStringLiteral("Excel export hatası"),
       [](const QString& e) {
         return QStringLiteral("Excel dosyası oluşturulamadı.\n\nTeknik ayrıntı: ") + e + kReportTodo;
       }});
}

}  // namespace velkora::app
