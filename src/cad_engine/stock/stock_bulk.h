#pragma once
// Whole sets of stock cards in and out of the stock store: one foreign row turned into a card, a
// list of rows merged into the card list with one of three strategies, every card as an export
// record, and the counts of cards and movements. Only cards travel: no movement is exported and
// no ledger row is booked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

class StockStore;

// Keys of the export record and of the columns of the Excel and CSV files, in column order, and
// the column headers of those files.
inline constexpr const char* _EXPORT_COLUMNS[8] = {"id", "code", "barcode", "name", "unit", "price", "min", "qty"};
inline constexpr const char* _EXPORT_HEADERS_TR[8] = {"ID",   "Kod",         "Barkod",   "Ad",
                                                      "Birim", "Birim Fiyat", "Min Stok", "Miktar"};

enum class MergeStrategy {
  merge_skip,    // a record whose code matches a card is skipped; the others are added
  merge_update,  // a matching record replaces the card whole, keeping the card's id
  replace_all,   // cards and movements are emptied; every record is added
};

// "merge_skip", "merge_update", "replace_all"; any other text is merge_skip.
MergeStrategy parse_merge_strategy(std::string_view key);

struct BulkImportResult {
  std::int64_t added = 0;
  std::int64_t updated = 0;
  std::int64_t skipped = 0;
  std::int64_t errors = 0;  // rejected rows
  // Where replace_all kept the lists it replaced; none for the merges, for an empty stock and
  // while a tour runs (nothing is written over then).
  std::optional<std::filesystem::path> backup{};
};

struct StockCounts {
  std::int64_t items = 0;
  std::int64_t movements = 0;
};

// Reads a fractional number of a foreign row: a text with "," taken as ".", blanks and "₺"
// removed; a number as it is; true and false as 1 and 0. Anything unreadable, and values that are
// not finite ("nan", "inf", "1e999"), give 0.
double bulk_fractional(const Record& v);
// The fractional number rounded halves to even and clamped to the card form's range of
// thresholds (-2147483648..2147483647) before it becomes an integer; unreadable gives 0.
std::int64_t bulk_whole(const Record& v);

// One import row as a card with exactly the keys id, code, barcode, name, unit, price, min, qty;
// nothing when the row is no record or has neither a name nor a code. Each field is read under
// its names in order (each as written, then lower-cased); the first one present and not null
// wins, even when empty. A missing name takes the code and a missing code the name.
std::optional<Record> normalize_bulk_record(const Record& raw);

// Applies the rows to the store's lists with `strategy` and saves them (_stock_save, which also
// tells the store's listeners). An id given in a row that another card or an earlier row already
// holds gives way to a new id, so that card ids stay unique; merge_update keeps the matched card's
// id. replace_all first writes the old lists to a backup file beside the settings store (unless a
// tour runs); a failing backup throws before anything is changed. No ledger row is booked and the
// stored links of selection groups are left alone.
BulkImportResult bulk_import_items(StockStore& store, const std::vector<Record>& rows, MergeStrategy strategy);

// One export record per card, in list order: texts ("adet" for a missing unit), price and qty as
// fractional numbers and min as a whole number (0 when missing, empty or not finite).
std::vector<Record> bulk_export_items(const StockStore& store);

StockCounts stock_counts_snapshot(const StockStore& store);

// The file replace_all writes the old lists to: {"items": [...], "movements": [...]}, which the
// JSON import reads back as a card list. Exposed for the import and the tests.
std::filesystem::path write_replace_backup(const StockStore& store, const std::filesystem::path& folder);
// The folder of the store's settings file when it has one, else the stock data folder.
std::filesystem::path replace_backup_folder(StockStore& store);

}  // namespace velkora::stock
