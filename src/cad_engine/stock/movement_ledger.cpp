#include "cad_engine/stock/movement_ledger.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "cad_engine/stock/csv_text.h"
#include "cad_engine/stock/project_names.h"
#include "cad_engine/stock/sqlite_db.h"
#include "platform/atomic_file.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace fs = std::filesystem;

namespace velkora::stock {

namespace {

// Every store of the process shares this lock: one ledger operation at a time, from opening its
// connection to closing it. Not reentrant, so no operation calls another while holding it.
std::mutex& ledger_lock() {
  static std::mutex m;
  return m;
}

constexpr const char* kColumns[] = {"id",          "product_id",          "product_name_snapshot",
                                    "movement_type", "quantity",          "unit_price_snapshot",
                                    "total_price", "project_name",        "note",
                                    "created_at"};

// The table and its indexes, and beside it which movements of the stock tab's list have their
// row (by the movement's id), so that one whose booking was cut off (a kill between the list's
// save and the booking) is booked at the next start, and only once. Booked rows are never
// deleted, and the only updates are the two naming passes, which touch the project name and the
// note alone.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS stock_movements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id TEXT NOT NULL,
  product_name_snapshot TEXT NOT NULL DEFAULT '',
  movement_type TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit_price_snapshot REAL NOT NULL DEFAULT 0,
  total_price REAL NOT NULL DEFAULT 0,
  project_name TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_sm_created ON stock_movements(created_at);
CREATE INDEX IF NOT EXISTS idx_sm_product ON stock_movements(product_id);
CREATE INDEX IF NOT EXISTS idx_sm_type ON stock_movements(movement_type);
CREATE INDEX IF NOT EXISTS idx_sm_project ON stock_movements(project_name);
CREATE TABLE IF NOT EXISTS booked_movements (
  movement_id TEXT PRIMARY KEY,
  row_id INTEGER NOT NULL
);
)sql";

LedgerError ledger_error(const SqliteError& e) {
  if (e.is_busy())
    return LedgerError(std::string("Stok hareket defteri meşgul, işlem yapılamadı. ") + e.what(),
                       LedgerError::Kind::Busy);
  if (e.is_damaged())
    return LedgerError(std::string("Stok hareket defteri okunamadı; dosya bozuk ya da bir SQLite "
                                   "veritabanı değil. Dosyaya dokunulmadı. ") + e.what(),
                       LedgerError::Kind::Damaged);
  return LedgerError(std::string("Stok hareket defteri hatası. ") + e.what(), LedgerError::Kind::Other);
}

std::string utc_stamp(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string now_stamp() { return utc_stamp(std::chrono::system_clock::now()); }

// Opens a connection: folder made, busy time-out, no foreign keys, and (for every operation
// after the store has checked the file) the WAL journal.
std::unique_ptr<SqliteConnection> open_ledger(const fs::path& file, std::chrono::milliseconds timeout,
                                              bool wal = true) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    throw LedgerError("Stok hareket defterinin klasörü oluşturulamadı: " +
                          file.parent_path().string() + " (" + ec.message() + ")",
                      LedgerError::Kind::Other);
  auto conn = std::make_unique<SqliteConnection>(file, timeout);
  conn->exec("PRAGMA foreign_keys=OFF");
  if (wal) {
    // journal_mode answers with a row; a file that is not a database fails right here.
    auto st = conn->prepare("PRAGMA journal_mode=WAL");
    st.run();
  }
  return conn;
}

// Runs `work` on a fresh connection under the process-wide lock; SQLite failures come out as
// LedgerError. The connection is closed before the lock is released, also on error.
template <class F>
auto with_ledger(const fs::path& file, std::chrono::milliseconds timeout, F&& work, bool wal = true) {
  std::lock_guard<std::mutex> guard(ledger_lock());
  try {
    auto conn = open_ledger(file, timeout, wal);
    return work(*conn);
  } catch (const SqliteError& e) {
    throw ledger_error(e);
  }
}

double total_price_of(double quantity, double unit_price) {
  return platform::round_to(std::fabs(quantity) * std::fabs(unit_price), 4);
}

std::string normalized_type(std::string_view type) {
  const std::string t = upper_text(trim_text(type));
  return (t == "IN" || t == "OUT" || t == "ADJUST") ? t : "ADJUST";
}

// The type of a settings-list movement in ledger terms.
std::string legacy_type(const std::string& t) {
  if (t == "Giriş") return "IN";
  if (t == "Çıkış") return "OUT";
  return "ADJUST";
}

// Longest substring filter, in code points. SQLite refuses LIKE patterns beyond 50 000 bytes with
// an error; no product or project name comes near this length, so a longer filter is cut here and
// still finds what its first part finds.
constexpr std::size_t kMaxFilterCodePoints = 1000;

// A substring filter as the LIKE pattern takes it: trimmed, case-folded, at most
// kMaxFilterCodePoints long.
std::string like_text(std::string_view filter) {
  return platform::cut_code_points(platform::casefold(trim_text(filter)), kMaxFilterCodePoints);
}

// WHERE clause of the shared filters, with the texts to bind in order.
struct Where {
  std::string sql;
  std::vector<std::string> args;
};

Where build_where(const LedgerFilter& f) {
  Where w;
  auto add = [&](const std::string& cond) { w.sql += w.sql.empty() ? " WHERE " : " AND "; w.sql += cond; };
  if (!f.date_from.empty()) {
    add("substr(created_at, 1, 10) >= ?");
    w.args.push_back(platform::cut_code_points(f.date_from, 10));
  }
  if (!f.date_to.empty()) {
    add("substr(created_at, 1, 10) <= ?");
    w.args.push_back(platform::cut_code_points(f.date_to, 10));
  }
  const std::string product = like_text(f.product_substr);
  if (!product.empty()) {
    add("(lower(product_name_snapshot) LIKE ? OR lower(product_id) LIKE ?)");
    w.args.push_back("%" + product + "%");
    w.args.push_back("%" + product + "%");
  }
  const std::string project = like_text(f.project_substr);
  if (!project.empty()) {
    add("(lower(project_name) LIKE ? OR lower(note) LIKE ?)");
    w.args.push_back("%" + project + "%");
    w.args.push_back("%" + project + "%");
  }
  if (!f.movement_type.empty()) {
    const std::string t = upper_text(f.movement_type);
    if (t == "IN" || t == "OUT" || t == "ADJUST") {
      add("movement_type = ?");
      w.args.push_back(t);
    }
  }
  return w;
}

// One page of rows, newest first; `before_id` > 0 restricts to older rows (the export's cursor).
std::vector<StockMovementRow> read_page(SqliteConnection& conn, const LedgerFilter& filter,
                                        std::int64_t limit, std::int64_t offset,
                                        std::int64_t before_id) {
  Where w = build_where(filter);
  if (before_id > 0) {
    w.sql += w.sql.empty() ? " WHERE " : " AND ";
    w.sql += "id < ?";
  }
  auto st = conn.prepare(
      "SELECT id, product_id, product_name_snapshot, movement_type, quantity, unit_price_snapshot, "
      "total_price, project_name, note, created_at FROM stock_movements" + w.sql +
      " ORDER BY id DESC LIMIT ? OFFSET ?");
  int i = 1;
  for (const auto& a : w.args) st.bind(i++, a);
  if (before_id > 0) st.bind(i++, before_id);
  st.bind(i++, limit);
  st.bind(i++, offset);
  std::vector<StockMovementRow> rows;
  while (st.step()) {
    rows.push_back(StockMovementRow{st.column_int(0), st.column_text(1), st.column_text(2),
                                    st.column_text(3), st.column_double(4), st.column_double(5),
                                    st.column_double(6), st.column_text(7), st.column_text(8),
                                    st.column_text(9)});
  }
  return rows;
}

// A file the ledger can use: one without our table (the table is made), or one whose table has
// at least our columns, whatever else it holds (other tables, further columns, another column
// order: every statement names its columns). A table of that name without our columns is refused
// before anything is written to the file.
void check_is_ledger(SqliteConnection& conn) {
  auto table = conn.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'stock_movements'");
  if (!table.step()) return;
  std::vector<std::string> have;
  auto info = conn.prepare("PRAGMA table_info(stock_movements)");
  while (info.step()) have.push_back(info.column_text(1));
  std::string missing;
  for (const char* col : kColumns) {
    if (std::find(have.begin(), have.end(), col) != have.end()) continue;
    if (!missing.empty()) missing += ", ";
    missing += col;
  }
  if (!missing.empty())
    throw LedgerError("Bu dosyadaki stock_movements tablosu stok hareket defterinin tablosu değil "
                      "(eksik sütunlar: " + missing + "). Dosyaya dokunulmadı: " + conn.file().string(),
                      LedgerError::Kind::Foreign);
}

// Each card's name by its id. A card entry that is not a record names no card: it is passed over,
// like such a movement.
std::unordered_map<std::string, std::string> card_names(const std::vector<Record>& items) {
  std::unordered_map<std::string, std::string> names;
  for (const auto& it : items)
    if (it.is_object()) names[field_text(it, "id")] = field_text(it, "name");
  return names;
}

// Records that the movement `movement_id` of the stock tab's list has the ledger row `row_id`.
void note_booked(SqliteConnection& conn, const std::string& movement_id, std::int64_t row_id) {
  auto st = conn.prepare("INSERT OR IGNORE INTO booked_movements (movement_id, row_id) VALUES (?, ?)");
  st.bind(1, movement_id).bind(2, row_id);
  st.run();
}

// Books movements of the stock tab's list as ledger rows, the way the take-over reads them: the
// card's name (else the movement's code), the list's type in ledger terms, the project from the
// reference ("DXF: " and a file name gives the drawing's stem), noon UTC of the movement's day.
class ListBooking {
 public:
  ListBooking(SqliteConnection& conn, const std::unordered_map<std::string, std::string>& names)
      : conn_(conn),
        names_(names),
        ins_(conn.prepare("INSERT INTO stock_movements (product_id, product_name_snapshot, movement_type, "
                          "quantity, unit_price_snapshot, total_price, project_name, note, created_at) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, '', ?)")) {}

  // False (and nothing booked) when the quantity or the price is not a finite number.
  bool row_of(const Record& m) {
    const std::string product_id = field_text(m, "item_id");
    const auto qty = field_number(m, "qty");
    const auto price = field_number(m, "unit_price");
    if (!qty || !price || !std::isfinite(*qty) || !std::isfinite(*price)) return false;
    const std::string date = trim_text(field_text(m, "date"));
    const std::string ref = field_text(m, "ref");
    std::string project = ref;
    if (starts_with_dxf_tag(ref)) {
      const std::string rest = after_dxf_tag(ref);
      project = rest.empty() ? std::string() : file_stem(rest);
    }
    const auto name = names_.find(product_id);
    ins_.bind(1, product_id);
    ins_.bind(2, name != names_.end() ? name->second : field_text(m, "item_code"));
    ins_.bind(3, legacy_type(field_text(m, "type")));
    ins_.bind(4, *qty).bind(5, *price).bind(6, total_price_of(*qty, *price));
    ins_.bind(7, project);
    ins_.bind(8, date.empty() ? now_stamp() : date + "T12:00:00Z");
    ins_.run();
    ins_.reset();
    const std::string id = field_text(m, "id");
    if (!id.empty()) note_booked(conn_, id, conn_.last_insert_rowid());
    return true;
  }

 private:
  SqliteConnection& conn_;
  const std::unordered_map<std::string, std::string>& names_;
  SqliteStatement ins_;
};

}  // namespace

fs::path stock_data_dir() {
  const std::string dir = trim_text(platform::env_get("QIRANA_DATA_DIR").value_or(""));
  // Made absolute here, against the folder the program runs in when the store is made: a
  // relative path kept as it is would name another file whenever the working folder changes.
  if (!dir.empty()) return fs::absolute(fs::path(dir)).lexically_normal();
  return platform::home_dir() / ".qirana";
}

fs::path stock_movements_db_path() { return stock_data_dir() / "stock_movements.sqlite"; }

StockMovementStore::StockMovementStore(fs::path db_path, std::chrono::milliseconds busy_timeout)
    : db_path_(fs::absolute(db_path.empty() ? stock_movements_db_path() : std::move(db_path))),
      busy_timeout_(busy_timeout) {
  std::error_code ec;
  fs::create_directories(db_path_.parent_path(), ec);  // a failure shows up at the first open
  // The file is looked at before anything is written to it: switching the journal mode alone
  // would already change a foreign database's header.
  with_ledger(
      db_path_, busy_timeout_,
      [](SqliteConnection& conn) {
        {
          SqliteTransaction tx(conn);
          check_is_ledger(conn);
          conn.exec(kSchema);
          tx.commit();
        }
        auto st = conn.prepare("PRAGMA journal_mode=WAL");
        st.run();
        return 0;
      },
      /*wal=*/false);
}

std::int64_t StockMovementStore::append(const std::string& product_id,
                                        const std::string& product_name_snapshot,
                                        const std::string& movement_type, double quantity,
                                        double unit_price_snapshot, const std::string& project_name,
                                        const std::string& note, const std::string& movement_id) {
  if (!std::isfinite(quantity) || !std::isfinite(unit_price_snapshot))
    throw LedgerError("Stok hareketi kaydedilmedi: miktar ve birim fiyat geçerli birer sayı olmalı.",
                      LedgerError::Kind::Other);
  const std::string type = normalized_type(movement_type);
  const double total = total_price_of(quantity, unit_price_snapshot);
  const std::string stamp = now_stamp();  // taken before waiting for the lock
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
    SqliteTransaction tx(conn);
    auto st = conn.prepare(
        "INSERT INTO stock_movements (product_id, product_name_snapshot, movement_type, quantity, "
        "unit_price_snapshot, total_price, project_name, note, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, product_id).bind(2, product_name_snapshot).bind(3, type).bind(4, quantity);
    st.bind(5, unit_price_snapshot).bind(6, total).bind(7, project_name).bind(8, note).bind(9, stamp);
    st.run();
    const std::int64_t id = conn.last_insert_rowid();
    if (!movement_id.empty()) note_booked(conn, movement_id, id);
    tx.commit();
    return id;
  });
}

std::vector<StockMovementRow> StockMovementStore::query_page(const LedgerFilter& filter,
                                                             std::int64_t limit,
                                                             std::int64_t offset) const {
  limit = std::clamp<std::int64_t>(limit, 1, 5000);
  offset = std::max<std::int64_t>(offset, 0);
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
    return read_page(conn, filter, limit, offset, 0);
  });
}

std::int64_t StockMovementStore::count_filtered(const LedgerFilter& filter) const {
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
    const Where w = build_where(filter);
    auto st = conn.prepare("SELECT COUNT(*) FROM stock_movements" + w.sql);
    int i = 1;
    for (const auto& a : w.args) st.bind(i++, a);
    return st.step() ? st.column_int(0) : std::int64_t{0};
  });
}

LedgerKpis StockMovementStore::kpis_last_days(std::int64_t days) const {
  days = std::clamp<std::int64_t>(days, 1, 366);
  LedgerKpis k;
  k.since = utc_stamp(std::chrono::system_clock::now() - std::chrono::hours(24 * days));
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
    auto sum = conn.prepare(
        "SELECT COALESCE(SUM(total_price), 0) FROM stock_movements "
        "WHERE movement_type = ? AND created_at >= ?");
    sum.bind(1, std::string_view("IN")).bind(2, k.since);
    k.in_total_value = sum.step() ? platform::round_to(sum.column_double(0), 2) : 0.0;
    sum.reset();
    sum.bind(1, std::string_view("OUT")).bind(2, k.since);
    k.out_total_value = sum.step() ? platform::round_to(sum.column_double(0), 2) : 0.0;
    auto top = conn.prepare(
        "SELECT product_name_snapshot, SUM(ABS(quantity)) AS q FROM stock_movements "
        "WHERE movement_type = 'OUT' AND created_at >= ? "
        "GROUP BY product_id, product_name_snapshot ORDER BY q DESC LIMIT 5");
    top.bind(1, k.since);
    while (top.step()) k.top_out.emplace_back(top.column_text(0), top.column_double(1));
    return k;
  });
}

std::int64_t StockMovementStore::export_csv_filtered(const fs::path& path,
                                                     const LedgerFilter& filter) const {
  constexpr std::int64_t kPage = 2000;
  try {
    // The file appears only complete: a failure half-way leaves the previous file (or none).
    platform::AtomicFileWriter out(path);
    out.write("\xEF\xBB\xBF");
    out.write(csv_line({"id", "created_at", "product_id", "product_name", "type", "quantity",
                        "unit_price", "total_price", "project"}));
    std::int64_t written = 0;
    std::int64_t before_id = 0;
    for (;;) {
      // A cursor on the id rather than a growing offset: rows booked while the export runs
      // (they get higher ids) can neither repeat nor push rows out of the file.
      const auto rows = with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
        return read_page(conn, filter, kPage, 0, before_id);
      });
      if (rows.empty()) break;
      for (const auto& r : rows) {
        out.write(csv_line({platform::format_int(r.id), r.created_at, r.product_id,
                            r.product_name_snapshot, r.movement_type,
                            platform::format_shortest(r.quantity),
                            platform::format_shortest(r.unit_price_snapshot),
                            platform::format_shortest(r.total_price),
                            movement_display_project(r.project_name, r.note)}));
        ++written;
      }
      before_id = rows.back().id;
    }
    out.commit();
    return written;
  } catch (const LedgerError&) {
    throw;
  } catch (const std::exception& e) {
    throw LedgerError(std::string("Stok hareketleri CSV dosyasına yazılamadı. ") + e.what(),
                      LedgerError::Kind::Other);
  }
}

std::int64_t StockMovementStore::ensure_migrated_from_legacy_json(const std::vector<Record>& movements,
                                                                  const std::vector<Record>& items) {
  if (movements.empty()) return 0;
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) -> std::int64_t {
    SqliteTransaction tx(conn);
    {
      auto any = conn.prepare("SELECT 1 FROM stock_movements LIMIT 1");
      if (any.step()) return 0;
    }
    const auto names = card_names(items);
    ListBooking book(conn, names);
    std::int64_t added = 0;
    for (auto m = movements.rbegin(); m != movements.rend(); ++m) {
      if (!m->is_object()) continue;
      if (!book.row_of(*m))
        throw LedgerError("Hareket listesinde sayı olmayan bir miktar ya da birim fiyat var; "
                          "hiçbir hareket deftere aktarılmadı.", LedgerError::Kind::Other);
      ++added;
    }
    tx.commit();
    return added;
  });
}

std::int64_t StockMovementStore::book_missing_movements(const std::vector<Record>& movements,
                                                        const std::vector<Record>& items) {
  bool any_id = false;
  for (const auto& m : movements) any_id = any_id || (m.is_object() && !field_text(m, "id").empty());
  if (!any_id) return 0;
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) -> std::int64_t {
    SqliteTransaction tx(conn);
    std::unordered_set<std::string> booked;
    {
      auto sel = conn.prepare("SELECT movement_id FROM booked_movements");
      while (sel.step()) booked.insert(sel.column_text(0));
    }
    // Oldest first, as they were made. At most starts every movement has its row: the cards'
    // names are looked up only when one has none.
    std::vector<const Record*> missing;
    for (auto m = movements.rbegin(); m != movements.rend(); ++m) {
      if (!m->is_object()) continue;
      const std::string id = field_text(*m, "id");
      if (!id.empty() && booked.insert(id).second) missing.push_back(&*m);
    }
    if (missing.empty()) return std::int64_t{0};
    const auto names = card_names(items);
    ListBooking book(conn, names);
    std::int64_t added = 0;
    // A movement whose numbers are not numbers stays unbooked (the take-over refuses those too)
    // without keeping the others from their rows.
    for (const Record* m : missing)
      if (book.row_of(*m)) ++added;
    tx.commit();
    return added;
  });
}

std::int64_t StockMovementStore::normalize_project_note_fields() {
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
    SqliteTransaction tx(conn);
    std::int64_t changed = 0;
    // SQLite's trim (spaces) and lower (ASCII) are meant here: the conditions are the database's.
    auto step1 = conn.prepare(
        "UPDATE stock_movements SET project_name = note, note = '' "
        "WHERE trim(project_name) = '' AND trim(note) <> '' "
        "AND substr(lower(trim(note)), 1, length(?1)) <> ?1 "
        "AND substr(lower(trim(note)), 1, length(?2)) <> ?2 "
        "AND substr(lower(trim(note)), 1, length(?3)) <> ?3 "
        "AND substr(lower(trim(note)), 1, length(?4)) <> ?4");
    step1.bind(1, std::string_view("dxf:")).bind(2, std::string_view("yeni kart"));
    step1.bind(3, std::string_view("kart güncelleme")).bind(4, std::string_view("barkod okutma"));
    step1.run();
    changed += conn.changes();

    std::vector<std::pair<std::int64_t, std::string>> tagged;
    {
      auto sel = conn.prepare(
          "SELECT id, note FROM stock_movements WHERE trim(project_name) = '' "
          "AND substr(lower(trim(note)), 1, 4) = 'dxf:' ORDER BY id");
      while (sel.step()) tagged.emplace_back(sel.column_int(0), sel.column_text(1));
    }
    auto set_project = conn.prepare("UPDATE stock_movements SET project_name = ?, note = '' WHERE id = ?");
    for (const auto& [id, note] : tagged) {
      const std::string rest = after_dxf_tag(trim_text(note));
      const std::string stem = rest.empty() ? std::string() : file_stem(rest);
      if (stem.empty()) continue;
      set_project.bind(1, stem).bind(2, id);
      set_project.run();
      set_project.reset();
      ++changed;
    }

    auto step3 = conn.prepare(
        "UPDATE stock_movements SET note = '' WHERE substr(lower(trim(note)), 1, 4) = 'dxf:'");
    step3.run();
    changed += conn.changes();
    tx.commit();
    return changed;
  });
}

std::int64_t StockMovementStore::repair_projects_from_depot_json(const std::vector<Record>& movements) {
  if (movements.empty()) return 0;
  // What each list entry offers, worked out once; entries that can never match are left out.
  struct Candidate {
    std::string item_id, type, date, project;
    double abs_qty;
    bool used = false;
  };
  std::vector<Candidate> cands;
  for (const auto& m : movements) {
    if (!m.is_object()) continue;
    const auto qty = field_number(m, "qty");
    if (!qty || std::isnan(*qty)) continue;
    const std::string ref = field_text(m, "ref");
    std::string project = movement_display_project("", ref);
    if (project.empty()) project = resolve_dxf_project_name("", "", ref);
    if (project.empty()) continue;
    cands.push_back(Candidate{field_text(m, "item_id"), legacy_type(field_text(m, "type")),
                              platform::cut_code_points(field_text(m, "date"), 10), project,
                              std::fabs(*qty)});
  }
  if (cands.empty()) return std::int64_t{0};
  return with_ledger(db_path_, busy_timeout_, [&](SqliteConnection& conn) {
    SqliteTransaction tx(conn);
    struct Row {
      std::int64_t id;
      std::string product_id, type, date;
      double abs_qty;
    };
    std::vector<Row> rows;
    {
      auto sel = conn.prepare(
          "SELECT id, product_id, movement_type, quantity, created_at FROM stock_movements "
          "WHERE trim(project_name) = '' ORDER BY id ASC");
      while (sel.step()) {
        const double q = sel.column_double(3);
        rows.push_back(Row{sel.column_int(0), sel.column_text(1), upper_text(sel.column_text(2)),
                           platform::cut_code_points(sel.column_text(4), 10),
                           std::isnan(q) ? 0.0 : std::fabs(q)});
      }
    }
    auto upd = conn.prepare("UPDATE stock_movements SET project_name = ?, note = '' WHERE id = ?");
    std::int64_t changed = 0;
    for (const auto& r : rows) {
      for (auto& c : cands) {
        if (c.used || c.item_id != r.product_id || c.type != r.type) continue;
        if (std::fabs(c.abs_qty - r.abs_qty) > 1e-6) continue;
        if (!c.date.empty() && !r.date.empty() && c.date != r.date) continue;
        upd.bind(1, c.project).bind(2, r.id);
        upd.run();
        upd.reset();
        c.used = true;
        ++changed;
        break;
      }
    }
    tx.commit();
    return changed;
  });
}

fs::path set_aside_damaged_ledger(const fs::path& db_path) {
  const fs::path file = db_path.empty() ? stock_movements_db_path() : db_path;
  std::lock_guard<std::mutex> guard(ledger_lock());
  try {
    const fs::path copy = platform::keep_bad_copy(file);
    // The write-ahead log may hold the newest rows: it is kept beside the copy too.
    for (const char* companion : {"-wal", "-shm"}) {
      fs::path side = file;
      side += companion;
      std::error_code ec;
      if (!fs::exists(side, ec)) continue;
      if (std::string(companion) == "-wal") {
        fs::path side_copy = copy;
        side_copy += companion;
        fs::copy_file(side, side_copy, ec);
        if (ec) throw std::runtime_error(side.string() + ": " + ec.message());
      }
      fs::remove(side);
    }
    fs::remove(file);
    return copy;
  } catch (const std::exception& e) {
    throw LedgerError(std::string("Bozuk stok hareket defteri kenara alınamadı; dosyaya "
                                  "dokunulmadı. ") + e.what(),
                      LedgerError::Kind::Other);
  }
}

StockMovementStore& get_stock_movement_store() {
  static std::mutex m;
  static std::unique_ptr<StockMovementStore> store;
  std::lock_guard<std::mutex> guard(m);
  if (!store) store = std::make_unique<StockMovementStore>();  // on failure: none, retried next call
  return *store;
}

}  // namespace velkora::stock
