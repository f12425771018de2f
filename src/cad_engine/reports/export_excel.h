#pragma once
// The takeoff as an Excel workbook: "Özet" (the drawing's particulars and headline figures),
// "Semboller" and "Kablolar" (each group's own figures, cable lengths in metres by the drawing's
// unit), and, when the payload carries them, "Metraj" (the calculation by region, floor and
// apartment with the grand totals) and "Stok Maliyet" (stock costs). Never recalculates.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace velkora::reports {

// Writes the workbook of an export payload to `out_path` (folders created when missing, an
// existing file replaced only once the new one is complete) and returns the path. The payload is
// read and checked in full before anything is written, so a value no fallback covers (a group
// that is not a mapping, a count, length or multiplier that is not a number) throws
// std::invalid_argument and leaves no file; write failures throw std::runtime_error. Both carry a
// Turkish text.
std::filesystem::path build_excel_report(const nlohmann::ordered_json& payload,
                                         const std::filesystem::path& out_path);

}  // namespace velkora::reports
