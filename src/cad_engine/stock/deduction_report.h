#pragma once
// The PDF report of a deduction of takeoff totals from stock: what was deducted, what had no
// linked stock card and what the stock could not cover; and the file name it is offered under.
#include <QDateTime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/stock/stock_pdf_frame.h"

namespace velkora::stock {

// A total deducted from a stock card.
struct DeductionApplied {
  std::string dxf_name, stock_code, stock_name;
  double qty = 0;
  std::string unit;
  double price = 0, total_value = 0;
  std::string kind;  // "cable", "symbol", ...
};

// A total without a linked stock card.
struct DeductionNoMatch {
  std::string dxf_name;
  double qty = 0;
  std::string unit, kind;
};

// A total the linked card's quantity did not cover.
struct DeductionLowStock {
  std::string dxf_name, stock_code, stock_name;
  double needed = 0, available = 0;
  std::string unit, kind;
};

// Quantity as the report shows it: cables with two decimals; other kinds as a whole number when
// within 1e-6 of one, else two decimals; "." as decimal point, no thousands separator.
std::string deduction_quantity_text(double value, std::string_view kind);

// The drawing name made safe for a file name: every character that is neither a Unicode letter
// or number nor "-", "_", "." becomes "_"; "dxf" when empty; the first 48 characters.
std::string deduction_safe_name(std::string_view dxf_filename);

// Default file of the report: stock_default_export_dir() / "dxf_dusum_{safe}_{yyyyMMdd_HHmm}.pdf"
// with the local time `now`.
std::filesystem::path deduction_report_default_path(std::string_view dxf_filename,
                                                    const QDateTime& now = QDateTime::currentDateTime());

// Writes the report to `out` (folder created when missing; the file replaced atomically, so a
// failure never leaves part of a PDF). Throws std::runtime_error on any failure.
void render_dxf_deduction_pdf(
    const std::filesystem::path& out, std::string_view dxf_filename,
    const std::vector<DeductionApplied>& applied,
    const std::vector<DeductionNoMatch>& skipped_no_match,
    const std::vector<DeductionLowStock>& skipped_low_stock,
    const std::vector<platform::pdf::FontCandidate>& fonts = stock_pdf_font_candidates());

}  // namespace velkora::stock
