#pragma once
// A thin RAII layer over the SQLite 3 C API for the history database.
//
// Values reach SQL only through bound parameters; `Connection::execute_script`
// takes fixed SQL text of our own and nothing else. The connection is opened
// without SQLite's internal mutex, so the owner serialises every use (the
// history store does so with its own lock).

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::history::sqlite {

// The failure SQLite reported: primary and extended result codes and its text.
struct SqliteError {
  int code = SQLITE_ERROR;
  int extended_code = SQLITE_ERROR;
  std::string message;
};

template <class T>
using Result = std::expected<T, SqliteError>;

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
struct ConnectionDeleter {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

enum class ColumnType { integer, real, text, blob, null };

class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}

  // Parameters are numbered from 1, as in the SQL text (?1, ?2, ...).
  Result<void> bind_null(int index);
  Result<void> bind_int64(int index, std::int64_t value);
  Result<void> bind_text(int index, std::string_view value);
  Result<void> bind_optional_int64(int index, const std::optional<std::int64_t>& value);
  Result<void> bind_optional_text(int index, const std::optional<std::string>& value);

  // True while a row is available; false when the statement is done.
  Result<bool> step();
  // Rewinds the statement and forgets its bindings, ready for the next use.
  void reset();

  ColumnType column_type(int index) const;
  std::int64_t column_int64(int index) const;
  // The column's bytes as stored (not checked for UTF-8).
  std::string column_text(int index) const;

 private:
  Result<void> check_bind(int rc);
  std::unique_ptr<sqlite3_stmt, StatementDeleter> statement_;
};

// A statement borrowed from the connection's cache; it is reset on return so
// that no read transaction outlives the operation that used it.
class CachedStatement {
 public:
  explicit CachedStatement(Statement& statement) : statement_(&statement) {}
  CachedStatement(CachedStatement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  CachedStatement& operator=(CachedStatement&&) = delete;
  ~CachedStatement() {
    if (statement_ != nullptr) statement_->reset();
  }
  Statement* operator->() const { return statement_; }
  Statement& operator*() const { return *statement_; }

 private:
  Statement* statement_;
};

class Connection {
 public:
  static Result<Connection> open(const std::string& path, int flags);

  // Runs a fixed batch of statements without parameters.
  Result<void> execute_script(const char* sql);
  // Prepares a statement for one use.
  Result<Statement> prepare(std::string_view sql);
  // A statement kept prepared between calls; the least recently used one is
  // finalized once more than `cache_capacity` are held.
  Result<CachedStatement> cached(std::string_view sql);
  void set_cache_capacity(std::size_t capacity);

  Result<void> set_busy_timeout_ms(int milliseconds);
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  // A failure of our own (an unexpected column type, an out-of-range value) in
  // the shape of an SQLite error.
  static SqliteError mismatch(std::string message);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  SqliteError last_error() const;

  struct CacheEntry {
    std::string sql;
    Statement statement;
  };

  // Members are destroyed in reverse order: the cached statements are finalized
  // before the connection closes.
  std::unique_ptr<sqlite3, ConnectionDeleter> db_;
  std::list<CacheEntry> cache_;  // most recently used first
  std::size_t cache_capacity_ = 16;
};

}  // namespace velmora::history::sqlite
