/*
 * Wraps SQLite handles in owning objects and turns result codes into exceptions with a Turkish
 * message. A connection opens the file and prepares statements; each statement keeps a pointer
 * back to its connection so that a failed bind or step can report SQLite's own text, which means
 * the connection must outlive its statements. A statement is bound, stepped while rows come, and
 * reset before it is bound afresh. A transaction takes the write lock when it is built and rolls
 * back on any exit that did not reach a successful commit.
 */
#include "cad_engine/stock/sqlite_db.h"

#include <sqlite3.h>

namespace velkora::stock {

namespace {

std::string path_text(const std::filesystem::path& p) { return p.string(); }

// The Turkish message for a failure, by SQLite's primary code; the caller's step and SQLite's
// own text follow for the technical reader.
std::string message_for(int rc, std::string_view what, const std::filesystem::path& file,
                        const char* sqlite_text) {
  // Extended codes carry the primary code in their low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is
  // 5, SQLITE_BUSY. Without the mask such codes would fall to the default text.
  const int primary = rc & 0xff;
  std::string head;
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      head = "Veritabanı meşgul: başka bir işlem dosyayı kilitli tutuyor";
      break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      head = "Veritabanı dosyası bozuk ya da bir SQLite veritabanı değil";
      break;
    case SQLITE_FULL:
      head = "Disk dolu: veritabanına yazılamadı";
      break;
    case SQLITE_CANTOPEN:
      head = "Veritabanı dosyası açılamadı";
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      head = "Veritabanı dosyasına yazma izni yok";
      break;
    case SQLITE_CONSTRAINT:
      head = "Veritabanı kaydı reddetti";
      break;
    default:
      head = "Veritabanı hatası";
      break;
  }
  std::string out = head + ": " + path_text(file);
  out += " (";
  out += what;
  if (sqlite_text && *sqlite_text) {
    out += ": ";
    out += sqlite_text;
  }
  out += ")";
  return out;
}

}  // namespace

// Masked because the stored code may be an extended one.
bool SqliteError::is_busy() const {
  const int p = code_ & 0xff;
  return p == SQLITE_BUSY || p == SQLITE_LOCKED;
}

bool SqliteError::is_damaged() const {
  const int p = code_ & 0xff;
  return p == SQLITE_NOTADB || p == SQLITE_CORRUPT;
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file,
                                   std::chrono::milliseconds busy_timeout)
    : file_(file) {
  // NOFOLLOW is not used: the data folder may legitimately be reached through a link.
  const int rc = sqlite3_open_v2(path_text(file).c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails. Its message must be copied before the
    // close, and the close must happen here because the destructor does not run for a constructor
    // that throws.
    const std::string msg = message_for(rc, "açma", file_, db_ ? sqlite3_errmsg(db_) : nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(msg, rc);
  }
  // From here on failures carry extended codes, which is why the code tests in this layer mask to
  // the low byte.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout.count()));
}

SqliteConnection::~SqliteConnection() {
  // Statements are all finalized by their owners before this runs; close_v2 copes if not.
  if (db_) sqlite3_close_v2(db_);
}

void SqliteConnection::fail(int rc, std::string_view what) const {
  throw SqliteError(message_for(rc, what, file_, sqlite3_errmsg(db_)), rc);
}

void SqliteConnection::exec(const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // The text is copied first, since the buffer from sqlite3_exec is released before the throw.
    std::string text = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw SqliteError(message_for(rc, "komut", file_, text.c_str()), rc);
  }
}

SqliteStatement SqliteConnection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so the view needs no terminating zero. Only the first statement in the
  // text is compiled; the tail is not asked for.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(rc, "hazırlama");
  }
  return SqliteStatement(*this, stmt);
}

std::int64_t SqliteConnection::changes() const { return sqlite3_changes64(db_); }

std::int64_t SqliteConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

SqliteStatement::~SqliteStatement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before the
  // statement runs.
  const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
  if (rc != SQLITE_OK) conn_->fail(rc, "parametre");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
  const int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) conn_->fail(rc, "parametre");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) conn_->fail(rc, "parametre");
  return *this;
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // No return follows because fail() always throws.
  conn_->fail(rc, "çalıştırma");
}

void SqliteStatement::run() {
  while (step()) {
  }
}

void SqliteStatement::reset() {
  // The result is ignored: sqlite3_reset only repeats the error of the last step, which step() has
  // already thrown.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::column_text(int col) const {
  // The text is fetched before its length, because fetching may convert the value and change the
  // byte count. NULL comes back as an empty string; column_is_null tells the two apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

double SqliteStatement::column_double(int col) const { return sqlite3_column_double(stmt_, col); }

std::int64_t SqliteStatement::column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

bool SqliteStatement::column_is_null(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteConnection& conn) : conn_(conn) {
  conn_.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  // The result is dropped because a destructor must not throw, often while another error is
  // already on its way up.
  if (open_) sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
  conn_.exec("COMMIT");
  // Cleared only after COMMIT went through; if that throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace velkora::stock
