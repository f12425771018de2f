#pragma once
// The user's stock as the stock tab keeps it: the list of stock cards, the list of movements
// (newest first) and the links from selection-group names to cards, all in one settings store
// ("Qirana", "Marlune"), with the lookups the takeoff, the deduction, the import and the tour use.
// The stock tab widget owns one StockStore and forwards its change notice as its signal.
#include <QSettings>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

// The links from group names to card ids: a JSON object of texts, in stored key order.
using DxfMatchMap = Record;

// What the store asks of a running guided tour. Both answers count as false when unset or when
// asking throws.
struct TourHooks {
  std::function<bool()> is_active{};    // a tour runs: nothing is written to the settings store
  std::function<bool()> sql_blocked{};  // the tour's demo session blocks ledger rows
};

// Something the user must hear about, once: a stored value that could not be read (its text is
// kept under a backup key before anything overwrites it), a settings store that could not be
// written, or a ledger that refuses rows. Title and text are Turkish, ready for a message box.
struct StoreNotice {
  enum class Kind { UnreadableValue, SettingsNotWritten, LedgerUnusable };
  Kind kind = Kind::UnreadableValue;
  std::string title;
  std::string text;
  // For LedgerUnusable: what went wrong. Damaged and Foreign files can be set aside
  // (_set_aside_ledger_and_restart); the other kinds cannot be mended from here.
  LedgerError::Kind ledger_kind = LedgerError::Kind::Other;
};

// One ledger row to book through the store's hook; absent texts and numbers count as "" and 0,
// an empty type as "ADJUST".
struct LedgerBooking {
  std::optional<std::string> product_id{};
  std::string product_name_snapshot{};
  std::string movement_type{};
  std::optional<double> quantity{};
  std::optional<double> unit_price_snapshot{};
  std::string project_name{};
  std::string note{};
  // The id of the movement of the list that this row books; when empty, the store finds it among
  // the movements its last save added (same card, type and quantity).
  std::string movement_id{};
};

class StockStore {
 public:
  static constexpr const char* kItemsKey = "stock/items_v1";
  static constexpr const char* kMovementsKey = "stock/movements_v1";
  static constexpr const char* _MATCH_SETTINGS_KEY = "stock/dxf_match_v1";

  // A store on `settings`; without one, the store of ("Qirana", "Marlune") from make_settings.
  // The lists start empty: call _stock_load.
  explicit StockStore(std::unique_ptr<QSettings> settings = nullptr);

  // The stock cards (StockItem records, in inventory order) and the movements (StockMovement
  // records, newest first). Plain lists of plain records that the tour may copy or replace between
  // two user actions; every operation here reads them afresh.
  std::vector<Record> _stock_items;
  std::vector<Record> _stock_movements;
  // Id of the card shown in the card form; "" for none.
  std::string _stock_selected_id;

  void set_tour_hooks(TourHooks hooks) { tour_ = std::move(hooks); }
  // Where ledger rows go; the process-wide ledger (get_stock_movement_store) on its default file
  // by default. `file` is the file behind `ledger`, for setting a damaged one aside.
  void set_ledger(std::function<StockMovementStore&()> ledger, std::filesystem::path file = {}) {
    ledger_ = std::move(ledger);
    ledger_file_ = std::move(file);
  }
  // Told of every StoreNotice as it arises (during _stock_load too, so set it first). Each kind
  // arises at most once per store: the user is warned once per session, not at every save.
  void on_notice(std::function<void(const StoreNotice&)> listener) { notice_ = std::move(listener); }
  // Called after every _stock_save, also when a running tour suppressed the write.
  void on_stock_changed(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // Emits the change notice to every listener (the tour does this after seeding and restoring).
  void emit_stock_changed();
  // The inventory table's lower-cased "code barcode name" text of each card, in list order; used
  // by search_top_matches while it covers every card. Empty when the table was never filled.
  void set_search_cache(std::vector<std::string> texts) { search_cache_ = std::move(texts); }
  const std::vector<std::string>& search_cache() const { return search_cache_; }

  QSettings& settings() { return *_settings; }

  // Fills both lists from the settings store (a missing or empty value gives an empty list), then
  // runs the ledger's take-over, the booking of movements whose row is missing and the two naming
  // passes, each on its own: one that fails does not keep the others from running. A value that
  // cannot be read (no text, not JSON, not an array) gives an empty list and one holding elements
  // that are not records loses those elements; either way the stored value is first kept under a
  // backup key (`<key>.bad-<time>`) and a notice tells the user; so is a stored link map that is
  // no text. A ledger that cannot be opened is a notice too; the stock works on without it.
  void _stock_load();
  // Movements put at the front of the list since the last write get an id ("M" and the local
  // time, as card ids) as they are written, so that the ledger can tell which of them has its row:
  // the start-up passes book the ones whose booking a kill cut off.
  // Writes both lists and flushes the store at once, unless a tour runs; then tells the listeners.
  // The settings file is replaced only by a whole new one: what was written is read back before
  // it takes the old file's place, so a full disk or a read-only folder leaves the old file as it
  // was. What could not be written stays in memory (and is read from there) and goes with the
  // next write; the user hears of it once per session. Each save is judged by itself: false when
  // the lists were to be written and this write failed; true otherwise (also while a tour
  // suppresses the write).
  bool _stock_save();
  // True while a tour runs.
  bool _learning_blocks_disk_persist() const;
  // True while the tour's demo session blocks ledger rows: no row is booked and neither the
  // start-up passes nor the ledger tab's passes touch the ledger.
  bool _ledger_blocked() const;
  // Books one ledger row unless the tour blocks ledger rows. A ledger failure never stops the
  // stock change; the first one is a notice, so that rows do not go missing in silence.
  void _sql_move_append_best_effort(const LedgerBooking& booking);
  // After the user agreed: keeps a copy of the damaged or foreign ledger file beside it, starts
  // a new ledger there and runs the start-up passes on it. Returns the copy's path; throws
  // LedgerError when the copy or the new ledger cannot be made.
  std::filesystem::path _set_aside_ledger_and_restart();
  // A new card id: "I" and the local time as "%Y%m%d%H%M%S%f" (21 characters), distinct from
  // every id made before in this process, even within one microsecond.
  std::string _stock_next_id();

  // The stored links, read afresh, without entries whose id is empty (or false, 0, null).
  DxfMatchMap _stock_load_dxf_matches() const;
  // Replaces the stored links by `mapping` (entries with an empty value dropped, keys and values
  // as texts) unless a tour runs; written as _stock_save writes. A stored map that cannot be read
  // (not JSON, not an object, or not a text at all) is kept under a backup key first, with a
  // notice.
  void _stock_save_dxf_matches(const DxfMatchMap& mapping);
  DxfMatchMap dxf_matches() const { return _stock_load_dxf_matches(); }
  // While a tour runs, links saved go into an overlay in memory instead of the settings store,
  // and reading the links reads that overlay: a link made during the tour takes effect for the
  // rest of it and leaves nothing behind. The tour drops the overlay when it puts the stock back.
  void drop_tour_matches() { tour_matches_.reset(); }
  // True when the stored list under `key` (kItemsKey, kMovementsKey) reads whole: missing or
  // empty, or a JSON list of records only. A list that does not must not be written over by
  // anything that has not read it.
  bool stored_list_readable(const char* key) const;
  // True when the store holds both lists exactly as _stock_save would write them now.
  bool stored_lists_match() const;
  // Stores (non-empty id) or removes (empty or absent id) the link of the trimmed group name; an
  // empty name changes nothing.
  void set_dxf_match(std::optional<std::string_view> dxf_name, std::optional<std::string_view> stock_id);

  // Up to `limit` live card records whose code, barcode or name, lower-cased, contains the
  // trimmed, lower-cased query; in list order; none for an empty query. The pointers stay valid
  // until the card list changes; callers change nothing through them.
  std::vector<const Record*> search_top_matches(std::string_view query, int limit = 10) const;
  // The first live card whose id, as text, equals `stock_id`; null for an empty or absent id.
  const Record* find_item_by_id(std::optional<std::string_view> stock_id) const;
  // One new record per card: id, code, name, qty, price, unit ("adet" when missing).
  std::vector<Record> stock_items_snapshot() const;

 private:
  struct ListRead;
  ListRead read_list(const char* key) const;
  // The stored value of `key`: one still waiting to be written, else the settings store's.
  QVariant stored(const QString& key) const;
  bool stored_contains(const QString& key) const;
  // Sets the values and writes the settings file whole (see _stock_save); false when the file
  // could not be written, which is a notice once per session.
  bool write_values(const std::vector<std::pair<QString, QVariant>>& values);
  bool write_settings_file();
  // Stores `raw` under `<key>.bad-<local time>` (a free name) and writes; returns that key.
  std::string keep_unreadable_value(const char* key, const QVariant& raw);
  void run_ledger_passes();
  void notify(StoreNotice notice);
  void ledger_failed(const std::exception& e, LedgerError::Kind kind);

  std::unique_ptr<QSettings> _settings;
  TourHooks tour_;
  std::function<StockMovementStore&()> ledger_;
  std::filesystem::path ledger_file_;
  std::function<void(const StoreNotice&)> notice_;
  bool settings_warned_ = false;
  // The unreadable link-list text last logged: every row's combo reads the list, and one line
  // per text is enough.
  mutable std::string unreadable_matches_logged_;
  // What the movement list looked like when last read or written (its length and its newest
  // entry), to tell the movements added since; and the ids given to those, waiting for their row.
  std::size_t written_moves_ = 0;
  Record written_front_{};
  struct AwaitingRow {
    std::string id, item_id, type;
    double qty = 0.0;
  };
  std::vector<AwaitingRow> awaiting_rows_;
  void stamp_new_movements();
  // Values set since the settings file was last written whole: read in place of the file's.
  std::map<QString, QVariant> unwritten_;
  // Every value of the settings file as this store last wrote it (and read it back), with the
  // file's size and time then. While the file is still that one, its values are taken from here:
  // the settings reader would parse the whole file again after each save.
  struct WrittenFile {
    std::map<QString, QVariant> values;
    std::filesystem::path path;
    std::intmax_t size = -1;
    std::int64_t mtime_ns = 0;
  };
  WrittenFile written_file_;
  // The values of written_file_ while the file on disk is the one it describes; else null.
  const std::map<QString, QVariant>* written_values() const;
  // When the store began: temporary files of the settings file older than this are leftovers.
  std::filesystem::file_time_type started_ = std::filesystem::file_time_type::clock::now();
  bool ledger_warned_ = false;
  std::vector<std::function<void()>> listeners_;
  std::vector<std::string> search_cache_;
  std::optional<DxfMatchMap> tour_matches_;  // the links saved while a tour runs
};

}  // namespace velkora::stock
