#pragma once
// The window's three direct exports of the takeoff: the export payload written straight to a
// JSON, PDF or Excel file chosen in a save dialog, without the report dialog. Independent of the
// window: it reaches the takeoff through callbacks, its dialogs through the injectable prompts
// and the status bar through a sink, so that the window only wires it.
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/prompts.h"

class QWidget;

namespace velkora::app {

class ExportActions {
 public:
  struct Hooks {
    // Builds the payload of the drawing on screen; may throw (shown as the export's failure).
    std::function<nlohmann::ordered_json()> build_payload;
    // The number of selection groups; no export without one.
    std::function<std::size_t()> group_count;
    // The path of the drawing on screen, empty when none (names the suggested file).
    std::function<QString()> drawing_path;
    // A status-bar text with its time-out in milliseconds (0: stays until replaced).
    std::function<void(const QString& text, int timeout_ms)> status;
    // One flushed diagnostic entry (its lines end in "\n"); standard output when unset.
    std::function<void(const std::string& entry)> log;
    // The local time of the suggested names; the current time when unset.
    std::function<QDateTime()> clock;
  };

  // `prompts` null: the real dialogs and message boxes; `parent` parents them.
  ExportActions(Hooks hooks, std::shared_ptr<Prompts> prompts = nullptr, QWidget* parent = nullptr);

  // Each: with no selection group only the status text "Export için en az bir seçim grubu
  // olmalı."; else a save dialog on a bare suggested name, then the payload built and written,
  // the status text "… yazıldı: {path}  ({n} grup)" for 10 s, or a critical box on failure. The
  // JSON export first checks the payload against the export contract and logs the first 8
  // problems under "[export]"; it writes the file all the same. Never throws.
  void _on_export_json_clicked();
  void _on_export_pdf_clicked();
  void _on_export_excel_clicked();

  // "metraj_{drawing stem or export}_{yyyyMMdd_HHmmss}.{ext}".
  QString default_file_name(const QString& ext) const;

 private:
  struct Format;
  void run(const Format& f);
  Prompts& prompts();

  Hooks hooks_;
  std::shared_ptr<Prompts> prompts_;
  QWidget* parent_;
};

}  // namespace velkora::app
