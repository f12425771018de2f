#pragma once
// What the Excel workbook and the PDF report of a takeoff read from an export payload, read once
// with the fallbacks both share: the particulars rows, the groups split into the symbol and the
// cable table, the summary figures, the regions with their multipliers and item records, the
// totals and the stock and cost keys with the stock switch. The writers then apply their own
// rules to the item values (the workbook shows 0 for an unreadable one, the PDF refuses it).
#include <QDateTime>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::reports {

// Metres per drawing unit for the reports: the unit table's factor, else 0.001 (the reports count
// drawings without a unit of their own in millimetres).
double report_meters_per_unit(std::string_view unit_label);

// A length in drawing units converted by the unit label: metres, and the display text (metres of
// 1 or more with two decimals and " m", '12.35 m'; less as centimetres with one decimal, '50.0 cm').
struct ReportLength {
  double metres = 0;
  std::string text;
};
ReportLength _format_length_dxf(double length, std::string_view unit_label);

// One row of a group table.
struct ReportGroup {
  std::string kind;   // as the payload has it; "symbol" when missing
  std::string name;   // "?" when missing
  std::string color;  // the payload's colour text, "#888888" when missing or empty
  bool visible = true;
  std::int64_t count = 0;          // symbol table: symbols; a loose-line group's copies, or its segments
  bool counted_by_segments = false;  // a loose-line group without a count of its own
  std::int64_t segment_count = 0;  // cable table
  double length_dxf_units = 0;     // cable table, drawing units
};

// A named entry of a mapping (a region's item, a totals or cost entry), its value unchanged.
struct ReportEntry {
  std::string name;
  nlohmann::ordered_json value;
};

struct ReportRegion {
  std::string name;  // "?" when missing
  std::int64_t floor = 1, apartment = 1;  // 1 when missing, null or 0
  std::vector<ReportEntry> items;  // the item records that are mappings, in order
};

struct TakeoffReportData {
  std::string exported_at, file, ins_units;
  // Rows "Dosya", "Konum", "Çizim birimi (DXF)", then the header rows that apply.
  std::vector<std::pair<std::string, std::string>> particulars;
  std::vector<ReportGroup> symbols, cables;
  std::int64_t total_symbols = 0;
  ReportLength total_cable;       // the cable groups' lengths summed, then converted
  bool has_regions = false;       // "regions" is a list with at least one entry
  std::vector<ReportRegion> regions;  // its records that are mappings
  std::vector<ReportEntry> totals;    // the totals entries that are mappings
  std::vector<ReportEntry> totals_cost;
  double grand_total_cost = 0;
  nlohmann::ordered_json stock_summary;  // a mapping with entries, else null
  bool stock_on = false;                 // the stock columns, sheet and section are shown
};

// Reads `payload`; `now` stamps a payload without "exported_at". Throws std::invalid_argument
// (Turkish text naming the field) for a value no fallback covers: a group that is not a mapping,
// or a count, segment count, length, multiplier or grand total that is not a number.
TakeoffReportData read_takeoff_report(const nlohmann::ordered_json& payload,
                                      const QDateTime& now = QDateTime::currentDateTime());

// The last component of a path written with "/" or "\" ("C:\\p\\plan.dxf" -> "plan.dxf").
std::string path_file_name(std::string_view path);

}  // namespace velkora::reports
