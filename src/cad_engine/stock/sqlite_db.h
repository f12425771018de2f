#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared statements with bound
// parameters only, and a transaction guard that rolls back unless committed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velkora::stock {

// An SQLite failure. `code()` is SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...);
// the text is Turkish and names the database file.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  // True for "database is locked / busy" after the busy time-out ran out.
  bool is_busy() const;
  // True when the file is damaged or is not an SQLite database at all.
  bool is_damaged() const;

 private:
  int code_;
};

class SqliteStatement;

// One open connection; closed by the destructor. Not shareable between threads.
class SqliteConnection {
 public:
  // Opens (creating when missing) the database file with the given busy time-out. Throws
  // SqliteError when the file cannot be opened.
  SqliteConnection(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs SQL text written by the program itself (never outside text); throws SqliteError.
  void exec(const char* sql);
  // Prepares one statement; throws SqliteError.
  SqliteStatement prepare(std::string_view sql);
  // Rows changed by the last INSERT/UPDATE/DELETE.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // Throws SqliteError for `rc` with `what` and SQLite's own message.
  [[noreturn]] void fail(int rc, std::string_view what) const;

  const std::filesystem::path& file() const { return file_; }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
};

// A prepared statement; parameters are numbered from 1 as in SQLite.
class SqliteStatement {
 public:
  SqliteStatement(SqliteConnection& conn, sqlite3_stmt* stmt) : conn_(&conn), stmt_(stmt) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& o) noexcept : conn_(o.conn_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement& operator=(SqliteStatement&&) = delete;

  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, double value);
  SqliteStatement& bind(int index, std::int64_t value);
  SqliteStatement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }

  // Advances to the next row: true when a row is ready, false when done. Throws SqliteError.
  bool step();
  // Runs a statement that returns no rows (or whose rows are ignored) to its end.
  void run();
  // Makes the statement ready to run again with new bindings.
  void reset();

  std::string column_text(int col) const;
  double column_double(int col) const;
  std::int64_t column_int(int col) const;
  bool column_is_null(int col) const;

 private:
  SqliteConnection* conn_;
  sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE at construction (the write lock is taken at once, so a second process waits on
// the busy time-out here rather than failing half-way); ROLLBACK in the destructor unless
// commit() succeeded.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteConnection& conn);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void commit();

 private:
  SqliteConnection& conn_;
  bool open_ = true;
};

}  // namespace velkora::stock
