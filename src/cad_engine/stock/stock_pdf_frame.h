#pragma once
// What the stock tab's PDF reports share: the folder reports are offered in, the font search, the
// page (A4 portrait, margins 15 mm left, right and top, 18 mm bottom), the paragraph styles, the
// table look and the "Sayfa {n}" footer.
#include <QColor>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/pdf_layout.h"

namespace velkora::stock {

// Folder stock reports are offered in: ~/Desktop, else ~/OneDrive/Desktop, else the home folder.
// A candidate that cannot be examined is passed over.
std::filesystem::path stock_default_export_dir();

// Fonts the stock reports try, in order: Arial and DejaVu Sans at their usual system paths, then
// the DejaVu Sans shipped in the program's asset folder (so Turkish letters render everywhere).
std::vector<platform::pdf::FontCandidate> stock_pdf_font_candidates();

// The paragraph styles of the stock reports.
platform::pdf::ParagraphStyle stock_title_style();
platform::pdf::ParagraphStyle stock_heading_style();
platform::pdf::ParagraphStyle stock_meta_style(const QColor& color = QColor(0x47, 0x55, 0x69));

// A document in the stock frame: fonts chosen now from `fonts`, the page, the title property and
// the footer. The caller adds the flow and writes it with platform::pdf::save_pdf.
platform::pdf::Document make_stock_document(
    const QString& title,
    const std::vector<platform::pdf::FontCandidate>& fonts = stock_pdf_font_candidates());

// A table in the stock look: 8.5 pt text, bold white header on `header_background`, cells centred
// vertically, 0.25 pt grid in #cbd5e1 on every cell. With `tint` the body rows alternate white and
// the tint and cells get 4 pt padding left and right, 3 pt top and bottom; without it the default
// padding (6 / 3 pt) and no tint.
platform::pdf::Table stock_table(std::vector<platform::pdf::TableColumn> columns,
                                 std::vector<QString> header, const QColor& header_background,
                                 std::optional<QColor> tint = std::nullopt);

}  // namespace velkora::stock
