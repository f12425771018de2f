#pragma once
// The stock tab's reports of its own lists: the stock report record and its JSON, Excel and PDF
// files, and the end-of-day movement-list PDF. Every writer works from the record alone, reads no
// ledger and leaves no half-written file behind when it fails.
#include <QDateTime>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "cad_engine/stock/stock_pdf_frame.h"
#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

// Row caps of the PDF tables; the Excel and JSON reports always hold the full lists.
inline constexpr std::size_t kStockPdfMaxItems = 1000;
inline constexpr std::size_t kStockPdfMaxMovements = 1000;
inline constexpr std::size_t kMovementsPdfMaxRows = 2000;

// "stok_raporu_{yyyyMMdd_HHmm}.{ext}" in the local time `now`.
QString stock_default_export_name(const QString& ext, const QDateTime& now = QDateTime::currentDateTime());
// "hareketler_{yyyyMMdd_HHmm}.pdf" in the local time `now`.
QString movements_default_export_name(const QDateTime& now = QDateTime::currentDateTime());

// {"total_items", "critical", "stock_value", "movement_count"} of the lists. Critical: min above 0
// and qty below it. A card whose qty, price or min is not a number counts in "total_items" only.
Record stock_summary_payload(const std::vector<Record>& items, const std::vector<Record>& movements);

// The report record {"title", "created_at", "summary", "items", "movements"}: item rows sorted by
// lower-cased code, then name; movement rows in list order, each named after its card (by id, else
// by code; the last card wins when ids or codes repeat).
Record stock_build_report(const std::vector<Record>& items, const std::vector<Record>& movements,
                          const QDateTime& now = QDateTime::currentDateTime());

// A value of the report record read back as the record holds it: a number (0 when absent or not
// a number) and a text ("" when absent or not a text).
double report_number(const Record& rec, const char* key);
std::string report_text(const Record& rec, const char* key);

// The record as the JSON report file holds it: two-space indent, UTF-8 as is, no final line end.
std::string stock_report_json_text(const Record& report);

// Writers of the report files (the workbook: stock_workbook.h). Each creates the output folder
// when missing, replaces the file atomically and throws std::runtime_error (Turkish message) on
// failure.
void write_stock_report_json(const std::filesystem::path& out, const Record& report);
void render_stock_pdf(const std::filesystem::path& out, const Record& report,
                      const std::vector<platform::pdf::FontCandidate>& fonts = stock_pdf_font_candidates());
// The movement-list PDF from the report's movement rows: totals over all rows, a table of the
// first kMovementsPdfMaxRows.
void render_movements_pdf(const std::filesystem::path& out, const Record& report,
                          const std::vector<platform::pdf::FontCandidate>& fonts = stock_pdf_font_candidates());

// Quantity as the PDFs show it: two decimals, then trailing zeros and a trailing point dropped
// (2.50 -> "2.5", 3.00 -> "3", 0.004 -> "0").
std::string pdf_quantity_text(double value);

// Direction of a movement type for the movement-list totals: +1 incoming ("in", "giriş",
// "giris"), -1 outgoing ("out", "çıkış", "cikis"), 0 otherwise; compared lower-cased.
int movement_direction(const std::string& type);

}  // namespace velkora::stock
