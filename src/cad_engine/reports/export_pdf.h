#pragma once
// The takeoff as an A4 portrait PDF report: the title, the drawing's particulars, a summary, the
// symbol and cable group tables and, after a calculation, a second part from a new page with one
// table per region, the grand totals and, when the payload carries stock data, the costs. Laid
// out with the program's PDF layout engine; never recalculates.
#include <QString>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pdf_layout.h"

namespace velkora::reports {

// Writes the report of an export payload to `out_path` (folders created when missing, an existing
// file replaced only once the new one is complete) and returns the path. `title` heads the report
// and names the document; empty: "Velkora — Metraj Raporu". The fonts are looked up on the first
// report of the process only. A value the report cannot show (a count, length, multiplier or
// quantity that is not a number) throws std::invalid_argument before anything is written; a
// failure to lay out or write throws std::runtime_error. Both carry a Turkish text.
std::filesystem::path build_pdf_report(const nlohmann::ordered_json& payload, const std::filesystem::path& out_path,
                                       const QString& title = {});

// Looks up and registers the report's fonts now, if no report has done so yet. Font registration
// belongs on the GUI thread: call this there before writing a report on another thread.
void prepare_pdf_report_fonts();

namespace detail {

// The fonts of the takeoff report: chosen once per `state`, at its first use, from `candidates`
// (the registered flag is set before anything is tried, so a failure is never retried).
struct ReportFontState {
  bool registered = false;
  platform::pdf::Fonts fonts;  // Helvetica and Helvetica-Bold until a candidate registers
};
const platform::pdf::Fonts& _register_unicode_fonts(ReportFontState& state,
                                                    const std::vector<platform::pdf::FontCandidate>& candidates);

// The candidates in their order: DejaVu Sans, Arial, Segoe UI at their fixed system paths, then
// the DejaVu Sans shipped in the program's asset folder.
std::vector<platform::pdf::FontCandidate> takeoff_pdf_font_candidates();

// The report laid out with the given fonts.
platform::pdf::Document takeoff_pdf_document(const nlohmann::ordered_json& payload, const QString& title,
                                             const platform::pdf::Fonts& fonts);

}  // namespace detail

}  // namespace velkora::reports
