#pragma once
// The ledger tab's PDF summary: the title, the filter's date range, the last 30 days' IN and OUT
// totals and a table of the newest matching rows, on A4 portrait with 14 mm margins.
#include <QByteArray>
#include <filesystem>
#include <vector>

#include "cad_engine/stock/movement_ledger.h"
#include "platform/pdf_layout.h"

namespace velkora::stock {

// Rows the summary takes at most: the newest matching ones.
inline constexpr std::int64_t kLedgerSummaryRows = 200;

// The document, laid out with `fonts`; rows beyond kLedgerSummaryRows are left out.
platform::pdf::Document ledger_summary_document(const LedgerFilter& filter, const LedgerKpis& kpis,
                                                const std::vector<StockMovementRow>& rows,
                                                const platform::pdf::Fonts& fonts);

// Fonts chosen afresh for one summary, first match of the stock reports' candidates.
platform::pdf::Fonts ledger_summary_fonts();

// `path` with ".pdf" appended unless it already ends so (in any case).
std::filesystem::path with_pdf_suffix(const std::filesystem::path& path);

}  // namespace velkora::stock
