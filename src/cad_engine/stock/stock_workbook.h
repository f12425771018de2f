#pragma once
// The stock report as an Excel workbook: the sheets "Urunler" and "Hareketler", written row by row.
// Kept beside the stock tab because this library is the one linked with libxlsxwriter.
#include <filesystem>

#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

// Writes the workbook of a report record (stock_build_report) to `out`: the folder is created
// when missing, the file replaced only once complete. Throws std::runtime_error (Turkish message)
// on failure, leaving neither a half file nor a temporary one.
void render_stock_xlsx(const std::filesystem::path& out, const Record& report);

}  // namespace velkora::stock
