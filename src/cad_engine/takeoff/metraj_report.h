#pragma once
// What the takeoff report panel shows of a calculation, row by row, and the names the hand-off
// to the stock deduction passes on. Reads the stored JSON form of the results, because a result
// restored from a project package arrives in that form.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::takeoff {

enum class MetrajRowKind {
  region_header,  // region name and its multipliers
  empty_region,   // "Bu bölgede hiç seçim yok."
  item,           // one item of a region
  total_header,   // "TOPLAM"
  total,          // one grand total
};

// One label of the report panel. `text` is the plain reading ("Kablo: 1.234,50 × 2 × 1 =
// 2.469,00 m"); `html` the rich text the label shows, with every name escaped. The label's own
// style (padding, border, font size) goes with its kind and is the window's.
struct MetrajReportRow {
  MetrajRowKind kind;
  std::string text;
  std::string html;
  bool cable = false;  // item and total rows of cable items
};

// The rows for a calculation result, in panel order: per region record its header, then its item
// rows or the empty-region row; then, when there are totals, the "TOPLAM" header and one row per
// total. Empty when there is nothing to show (no result, or neither regions nor totals): the
// window then hides the report. Missing keys read as the panel reads them ("?" for a name, 1 for
// a multiplier, kind "symbol" and unit "adet").
std::vector<MetrajReportRow> metraj_report_rows(const nlohmann::ordered_json* results);

// A quantity as the panel writes it: cable quantities with two decimals in the Turkish form
// ("1.234,50", 0.125 -> "0,12"), every other quantity as a whole number cut toward zero with "."
// between thousands ("1.234.567"). A value that is not a number is shown as its text.
std::string metraj_quantity_text(const nlohmann::ordered_json& v, bool cable);

// Text for rich-text labels: "&", "<", ">" and '"' written as entities.
std::string html_escaped(const std::string& plain);

// The drawing's file name with its extension for the deduction; "" when no drawing is open.
std::string deduction_drawing_file_name(const std::optional<std::filesystem::path>& drawing);
// The project name for the deduction: the stem of the project package last saved or opened,
// else the stem of the drawing (a stem keeps its inner dots: "a.b.dxf" -> "a.b"); a name of
// blanks counts as none; "" when neither gives one.
std::string deduction_project_name(const std::optional<std::filesystem::path>& project_package,
                                   const std::optional<std::filesystem::path>& drawing);

}  // namespace velkora::takeoff
