#pragma once
// The movement ledger: an append-only SQLite file `stock_movements.sqlite` in the data folder,
// one row per stock movement, with paged filtered reading, 30-day figures, a CSV export, the
// one-time take-over of the stock tab's movement list and the passes that fill in project names.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

// A ledger failure: the file or its folder cannot be opened or made, the file is damaged or holds
// a stock_movements table without the ledger's columns, the database stayed busy past the time-out, the disk is full, or a
// value was refused. The text is Turkish and names the file.
class LedgerError : public std::runtime_error {
 public:
  enum class Kind { Other, Busy, Damaged, Foreign };
  LedgerError(const std::string& what, Kind kind) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One ledger row as read back; a plain value.
struct StockMovementRow {
  std::int64_t id = 0;
  std::string product_id;
  std::string product_name_snapshot;
  std::string movement_type;
  double quantity = 0.0;
  double unit_price_snapshot = 0.0;
  double total_price = 0.0;
  std::string project_name;
  std::string note;
  std::string created_at;
  bool operator==(const StockMovementRow&) const = default;
};

// The filters shared by query_page, count_filtered and export_csv_filtered; an empty text means
// no filter. Dates compare the first ten characters ("yyyy-MM-dd", UTC) inclusively; the
// substrings are case-folded and matched with LIKE (so "%" and "_" act as wildcards) against the
// ASCII-lower-cased product name or id, and project name or note (a substring longer than 1000
// code points is cut to that length); a type other than IN, OUT or ADJUST (any case) sets no type
// filter.
struct LedgerFilter {
  std::string date_from{};
  std::string date_to{};
  std::string product_substr{};
  std::string project_substr{};
  std::string movement_type{};
};

// The figures of kpis_last_days.
struct LedgerKpis {
  std::string since;              // start of the window, "%Y-%m-%dT%H:%M:%SZ"
  double in_total_value = 0.0;    // sum of IN total prices since then, 2 decimals
  double out_total_value = 0.0;   // the same for OUT
  std::vector<std::pair<std::string, double>> top_out;  // name snapshot, summed |qty|; <= 5
};

// The data folder: QIRANA_DATA_DIR trimmed and made absolute against the current folder, or
// `~/.qirana` when that is empty or unset.
std::filesystem::path stock_data_dir();
// `<data folder>/stock_movements.sqlite`.
std::filesystem::path stock_movements_db_path();

class StockMovementStore {
 public:
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{30000};

  // A store on `db_path` (the default file when empty), made absolute once, here. Creates the
  // folder (a failure is ignored here), then the table and its indexes where missing. A file that
  // holds other tables, or a table with further columns, is used as it is. Throws LedgerError for
  // a file that cannot be opened, is damaged, or holds a stock_movements table lacking the
  // ledger's columns; such a file is left exactly as it was.
  explicit StockMovementStore(std::filesystem::path db_path = {},
                              std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);

  const std::filesystem::path& db_path() const { return db_path_; }

  // Books one row and returns its id. The type is trimmed and upper-cased; anything but IN, OUT
  // and ADJUST becomes ADJUST. Quantity and price are stored as given; the total is
  // |quantity| * |unit price| rounded to 4 decimals; the stamp is the current UTC second.
  // Throws LedgerError (also for a quantity or price that is not finite); nothing is booked then.
  // `movement_id`, when not empty, is the id of the stock tab's movement that this row books
  // (see book_missing_movements).
  std::int64_t append(const std::string& product_id, const std::string& product_name_snapshot,
                      const std::string& movement_type, double quantity, double unit_price_snapshot,
                      const std::string& project_name = {}, const std::string& note = {},
                      const std::string& movement_id = {});

  // Rows passing `filter`, newest id first; limit clamped to 1..5000, offset to >= 0.
  std::vector<StockMovementRow> query_page(const LedgerFilter& filter = {}, std::int64_t limit = 500,
                                           std::int64_t offset = 0) const;
  // Number of rows passing `filter`.
  std::int64_t count_filtered(const LedgerFilter& filter = {}) const;
  // Sums over the last `days` (clamped to 1..366) times 24 hours.
  LedgerKpis kpis_last_days(std::int64_t days = 30) const;
  // Writes every row passing `filter`, newest first, to a CSV file (UTF-8 with byte-order mark,
  // CR LF, quotes only where needed) and returns the number of data rows. The file is replaced
  // only when the whole export succeeded; on failure the old file (if any) stays and the error
  // is thrown.
  std::int64_t export_csv_filtered(const std::filesystem::path& path,
                                   const LedgerFilter& filter = {}) const;

  // Takes over the stock tab's movement list (newest first) into an empty ledger, names from the
  // card list; returns the number of rows added (0 when the list is empty or the ledger is not).
  // All or nothing: a quantity or price that is not a number throws and adds no row. Entries
  // (cards or movements) that are not objects are passed over.
  std::int64_t ensure_migrated_from_legacy_json(const std::vector<Record>& movements,
                                                const std::vector<Record>& items);
  // Books the movements of the stock tab's list (newest first) that carry an id and have no row
  // yet, oldest first, read as the take-over reads them: the repair for a booking cut off between
  // the list's save and the row. Movements without an id (older ones, taken over or never meant
  // for the ledger) are left alone; a second run books nothing. Returns the number of rows added.
  std::int64_t book_missing_movements(const std::vector<Record>& movements, const std::vector<Record>& items);
  // Moves free-text notes of rows without a project into the project name and turns "dxf:"
  // notes into the drawing's stem; returns the number of row updates. A second run changes nothing.
  std::int64_t normalize_project_note_fields();
  // Fills empty project names from matching entries of the stock tab's movement list (newest
  // first); each entry fills at most one row; returns the number of rows changed.
  std::int64_t repair_projects_from_depot_json(const std::vector<Record>& movements);

 private:
  std::filesystem::path db_path_;
  std::chrono::milliseconds busy_timeout_;
};

// For a ledger file that is damaged or foreign, once the user has agreed: keeps a copy
// `NAME.bad-<time>` (and of its write-ahead log, when there is one) beside it, then removes the
// file so that the next store starts an empty ledger. Returns the copy's path. Throws LedgerError
// when the copy cannot be made; the file is then left as it was.
std::filesystem::path set_aside_damaged_ledger(const std::filesystem::path& db_path = {});

// The process-wide store on the default file, made on the first call. When making it fails the
// error goes to the caller and the next call tries again.
StockMovementStore& get_stock_movement_store();

}  // namespace velkora::stock
