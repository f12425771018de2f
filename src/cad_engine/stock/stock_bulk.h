#pragma once
// Whole sets of stock cards in and out of the stock store: one foreign row turned into a card, a
// list of rows merged into the card list with one of three strategies, every card as an export
// record, and the counts of cards and movements. Only cards travel: no movement is exported and
// no ledger row is booked.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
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
  // Barcodes taken off imported cards because another card (one of the stock, or an earlier row
  // of the same import) holds them already: a barcode is empty or unique among the cards.
  std::int64_t barcodes_cleared = 0;
  // False when the lists could not be written: the import was then taken back, and the stock is
  // as it was before it.
  bool saved = true;
  // Where replace_all kept the lists it replaced; none for the merges, for an empty stock and
  // while a tour runs (nothing is written over then).
  std::optional<std::filesystem::path> backup{};
};

struct StockCounts {
  std::int64_t items = 0;
  std::int64_t movements = 0;
};

// Reports how far a long step has come (0..1). It may throw to stop the step; nothing that the
// step was to change has been changed then.
using BulkProgress = std::function<void(double fraction)>;

// Import rows as a file reader produced them, handed out one record at a time, so that a large
// file is never held as records all at once.
class BulkRows {
 public:
  virtual ~BulkRows() = default;
  // The number of rows (a header row not counted).
  virtual std::size_t size() const = 0;
  // Calls `visit` with every row in order as an import record (names to values). With
  // `card_fields_only`, a record holds only the names normalize_bulk_record reads: the card made
  // of it is the same, and its cost does not grow with the columns the card ignores.
  virtual void each(const std::function<void(Record&&)>& visit, bool card_fields_only) const = 0;
};

// Rows that are records already (a JSON list, a test's rows); owned or borrowed.
class RecordRows final : public BulkRows {
 public:
  explicit RecordRows(const std::vector<Record>& rows) : rows_(&rows) {}
  explicit RecordRows(std::vector<Record>&& rows) : own_(std::move(rows)), rows_(&own_) {}
  RecordRows(const RecordRows&) = delete;
  RecordRows& operator=(const RecordRows&) = delete;
  std::size_t size() const override { return rows_->size(); }
  void each(const std::function<void(Record&&)>& visit, bool card_fields_only) const override;

 private:
  std::vector<Record> own_;
  const std::vector<Record>* rows_;
};

// True for the names under which normalize_bulk_record reads a card field ("Kod", "ad", ...).
bool is_card_field_name(std::string_view name);

// Every row of `rows` as a record (for tests and small files).
std::vector<Record> all_records(const BulkRows& rows);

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

// What an import needs to know of the cards it merges into, taken on the thread that owns them.
struct CardKeys {
  std::string id, code, barcode;
};
std::vector<CardKeys> bulk_card_keys(const StockStore& store);

// An import worked out without touching the store: what changes, and the counts.
struct BulkImportPlan {
  MergeStrategy strategy = MergeStrategy::merge_skip;
  std::size_t card_count = 0;                           // the cards the plan was made on
  std::vector<std::pair<std::size_t, Record>> replaced;  // merge_update: card index, its new record
  std::vector<Record> appended;                         // new cards (for replace_all: the whole list)
  BulkImportResult counts;
};

// Works out the import of `rows` into cards described by `cards` (bulk_card_keys). `next_id`
// makes a new card id (the store's _stock_next_id, which may be called from any thread);
// `progress` is told as the rows pass and may throw to stop. Safe to run off the GUI thread: it
// reads nothing but its arguments.
BulkImportPlan plan_bulk_import(const std::vector<CardKeys>& cards, const BulkRows& rows, MergeStrategy strategy,
                                const std::function<std::string()>& next_id, const BulkProgress& progress = {});

// Puts a plan in place and saves the lists (_stock_save). When the save fails, the lists are put
// back as they were and saved once more, and the result says `saved` false. replace_all first
// writes the old lists to a backup file beside the settings store (unless a tour runs); a failing
// backup throws before anything is changed, and so does a card list that changed since the plan.
BulkImportResult commit_bulk_import(StockStore& store, BulkImportPlan&& plan);

// Applies the rows to the store's lists with `strategy` and saves them (_stock_save, which also
// tells the store's listeners). An id given in a row that another card or an earlier row already
// holds gives way to a new id, so that card ids stay unique; merge_update keeps the matched card's
// id. replace_all first writes the old lists to a backup file beside the settings store (unless a
// tour runs); a failing backup throws before anything is changed. No ledger row is booked and the
// stored links of selection groups are left alone. A barcode that another card holds already is
// cleared on the imported card. A save that fails takes the import back (see commit_bulk_import).
BulkImportResult bulk_import_items(StockStore& store, const std::vector<Record>& rows, MergeStrategy strategy);
BulkImportResult bulk_import_items(StockStore& store, const BulkRows& rows, MergeStrategy strategy);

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
