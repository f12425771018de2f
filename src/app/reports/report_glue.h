#pragma once
// The window's side of the takeoff reports: the export payload of the drawing on screen, the
// report button's hand-off to the report dialog, the analytics dialog, and the three direct
// exports (JSON, PDF, Excel) without a dialog. Every handler catches what it calls: nothing
// escapes into the slot that runs it.
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/shell/prompts.h"
#include "cad_engine/reports/export_payload.h"

namespace velkora::app {

class ExportActions;
class MainWindow;

class ReportGlue {
 public:
  ReportGlue(MainWindow& w, std::shared_ptr<Prompts> prompts);
  ~ReportGlue();

  // The export payload of the drawing on screen and its takeoff, built afresh (copies only:
  // later changes of the takeoff never reach it). Changes nothing. Throws std::invalid_argument
  // for a group record that no fallback of the payload covers.
  nlohmann::ordered_json _build_export_payload() const;

  // The report button "📋 Rapor (tablo, Excel, PDF)": the payload, then the report dialog over it
  // (modal, saving into the drawing's folder, else the home folder); the critical box "Rapor
  // hatası" and no dialog when the payload cannot be built. No calculation is needed first.
  void _on_metraj_report_clicked();

  // The analytics dialog over the payload, modal. Refused with "Önce hesap yapın" while there is
  // no calculation holding a region or a total; the critical box "Analiz hatası" and no dialog
  // when the payload cannot be built.
  void _on_metraj_pro_analysis_clicked();

  // The direct exports: with no selection group only a status text; else a save dialog on a
  // bare suggested name, the file written and a status text naming it.
  void _on_export_json_clicked();
  void _on_export_pdf_clicked();
  void _on_export_excel_clicked();

  // The local time the payloads and the suggested file names are stamped with; the current time
  // when unset.
  void set_clock(reports::ExportClock clock) { clock_ = std::move(clock); }

 private:
  QDateTime now() const;
  // The payload, or none after the critical box `title` with `lead`, a blank line and the error.
  std::optional<nlohmann::ordered_json> payload_or_box(const QString& title, const QString& lead);

  MainWindow& w_;
  std::shared_ptr<Prompts> prompts_;
  reports::ExportClock clock_;
  std::unique_ptr<ExportActions> exports_;
};

}  // namespace velkora::app
