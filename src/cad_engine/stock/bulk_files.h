#pragma once
// The files of the bulk import and export of stock cards: an Excel workbook with one sheet "Depo",
// a CSV file (UTF-8 with byte-order mark) and a JSON list, written from export records and read
// back into import rows (records of column names to values) for normalize_bulk_record.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/stock/stock_bulk.h"
#include "cad_engine/stock/stock_record.h"
#include "platform/xlsx_reader.h"

namespace velkora::stock {

// Why an import file could not be turned into rows, by what the user can do about it.
class BulkFileError : public std::runtime_error {
 public:
  enum class Kind {
    unreadable,        // missing, not a file, unreadable, above the size limit
    not_utf8,          // bytes that are not UTF-8
    invalid_json,      // not JSON (a byte-order mark included)
    not_rows,          // JSON that is neither a list nor an object with "items"
    items_not_a_list,  // the row list is not a list
  };
  BulkFileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// CSV and JSON files above this size are refused before they are read.
inline constexpr std::uint64_t kBulkTextFileMaxBytes = std::uint64_t{256} << 20;

// Loading an import file as rows handed out one at a time (BulkRows), with progress; the
// progress callback may throw to stop. Each gives the same records as the read_ functions below,
// which keep every row as a record at once. CSV rows are kept in a compact form of about the
// file's size; sheet rows as the reader's cells.
std::unique_ptr<BulkRows> load_bulk_xlsx(const std::filesystem::path& file, const BulkProgress& progress = {});
std::unique_ptr<BulkRows> load_bulk_csv(const std::filesystem::path& file, const BulkProgress& progress = {});
std::unique_ptr<BulkRows> load_bulk_json(const std::filesystem::path& file, const BulkProgress& progress = {});
std::unique_ptr<BulkRows> bulk_csv_rows(std::string_view bytes, const BulkProgress& progress = {});
std::unique_ptr<BulkRows> bulk_sheet_rows(platform::XlsxSheet sheet);

// Import rows of the active sheet: its first row gives the column names (each cell as text,
// trimmed), every later row with a cell that is neither empty nor blank becomes a record of the
// names to the cells in the same position, as far as both reach. Cells keep their kinds: texts,
// whole or fractional numbers, true/false; dates as their ISO text; errors as their text ("#N/A").
std::vector<Record> bulk_rows_from_sheet(const platform::XlsxSheet& sheet);
// bulk_rows_from_sheet of the workbook's active sheet; throws XlsxError.
std::vector<Record> read_bulk_xlsx(const std::filesystem::path& file);

// Import rows of a CSV text (a leading byte-order mark dropped; the dialect detected): the first
// row gives the column names, every further row a record of names to field texts; a row with
// fewer fields lacks the missing names, fields beyond the names are ignored. Throws BulkFileError
// (not_utf8, naming the first bad byte) when the text is not UTF-8.
std::vector<Record> bulk_rows_from_csv(std::string_view bytes);
std::vector<Record> read_bulk_csv(const std::filesystem::path& file);

// Import rows of a JSON text: a list, or the list under "items" of an object, entries as they
// are. A text with a byte-order mark is not JSON here. Throws BulkFileError.
std::vector<Record> bulk_rows_from_json(std::string_view bytes);
std::vector<Record> read_bulk_json(const std::filesystem::path& file);

// The export files of a list of export records (bulk_export_items), replaced only once complete.
// Excel: one sheet "Depo" in streaming mode, the eight headers and one row per record, texts as
// string cells (never formulas) and numbers as number cells, no styles; throws std::runtime_error
// (naming the card whose row could not be written). `progress` is told as the rows pass and may
// throw to stop; the old file then stays as it was.
void write_bulk_xlsx(const std::filesystem::path& file, const std::vector<Record>& records,
                     const BulkProgress& progress = {});
// CSV: byte-order mark, comma-separated, CR LF, quotes only where needed, texts verbatim; price
// and qty in their shortest form with ".0" for whole numbers, min as a plain whole number.
std::string bulk_csv_text(const std::vector<Record>& records);
// JSON: the list indented by two spaces, non-ASCII kept, no line break at the end ("[]" when empty).
std::string bulk_json_text(const std::vector<Record>& records);
// Writing the two texts; a file-system failure throws std::runtime_error (Turkish).
// Progress as for the Excel file; a throw from it leaves the old file as it was.
void write_bulk_csv(const std::filesystem::path& file, const std::vector<Record>& records,
                    const BulkProgress& progress = {});
void write_bulk_json(const std::filesystem::path& file, const std::vector<Record>& records,
                     const BulkProgress& progress = {});

}  // namespace velkora::stock
