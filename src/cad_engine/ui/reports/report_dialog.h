#pragma once
// The report dialog "📋 Metraj raporu": a preview of one export payload (a head line with the key
// figures, a table that can be narrowed to one region) and three buttons that save the same
// payload as an Excel workbook, an A4 PDF report or a JSON file. It reads only the payload it is
// given: it never recalculates, never changes the payload and never calls back into the window.
#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "cad_engine/ui/reports/report_rows.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velkora::ui {

class Prompts;

class MetrajReportDialog : public QDialog {
  Q_OBJECT
 public:
  // `default_dir`: the folder the suggested file names are in; the home folder when empty.
  // `prompts` null: the real dialogs and message boxes.
  explicit MetrajReportDialog(nlohmann::ordered_json payload, QWidget* parent = nullptr, QString default_dir = {},
                              std::shared_ptr<Prompts> prompts = nullptr);
  ~MetrajReportDialog() override;

  // The time the suggested file names are stamped with; the current local time by default.
  void set_clock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  const nlohmann::ordered_json& payload() const { return payload_; }
  const QString& default_dir() const { return default_dir_; }

  // The save buttons' actions: a save-file dialog, then the file written to the chosen path and
  // an information box naming it, or a critical box on failure. The dialog stays open.
  void _on_export_excel();
  void _on_export_pdf();
  void _on_export_json();

  // Rebuilds the table for the filter's current entry.
  void _refresh_table();

  // The suggested full path for a file of extension `ext`, stamped now.
  QString _suggest_path(const QString& ext) const;

 private:
  void _populate_filter();
  void _set_row(int row, const ReportRow& r, bool stock_columns);
  // Runs one save: `title` and `filter` of the save dialog, `write` the writer; `box` the title
  // of the success box, `error_title` / `error_text` those of the failure box.
  void save_with(const QString& ext, const QString& title, const QString& filter,
                 const std::function<void(const QString& path)>& write, const QString& box,
                 const QString& error_title, const QString& error_text);
  Prompts& prompts();

  nlohmann::ordered_json payload_;
  QString default_dir_;
  std::shared_ptr<Prompts> prompts_;
  std::function<QDateTime()> clock_;
  QLabel* head_ = nullptr;
  QComboBox* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* excel_btn_ = nullptr;
  QPushButton* pdf_btn_ = nullptr;
  QPushButton* json_btn_ = nullptr;
  QPushButton* close_btn_ = nullptr;
};

}  // namespace velkora::ui
