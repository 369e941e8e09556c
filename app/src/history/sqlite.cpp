/*
 * Wraps SQLite handles so that each failing call becomes an SqliteError carrying the codes and
 * text SQLite reports. A Connection prepares statements, either for one use or through a small
 * cache ordered by last use. A Statement is bound, stepped until no row is left, then read or
 * reset; the cached kind resets itself when its borrower is done. Error text is read from the
 * connection, so it is fetched right after the failing call, before another call can replace it.
 */
#include "history/sqlite.h"

#include <climits>

namespace velmora::history::sqlite {

namespace {

// The low byte of a result code is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xFF
// gives 10, SQLITE_IOERR. Without a handle the generic text for the code is used.
SqliteError error_of(sqlite3* db, int rc) {
  SqliteError e;
  e.code = rc & 0xFF;
  e.extended_code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  e.message = text != nullptr ? text : "";
  return e;
}

}  // namespace

Result<void> Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(error_of(sqlite3_db_handle(statement_.get()), rc));
}

Result<void> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(statement_.get(), index)); }

Result<void> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_.get(), index, value));
}

Result<void> Statement::bind_text(int index, std::string_view value) {
  // SQLite takes the length as an int, so a longer text must be refused before the cast below
  // could wrap it.
  if (value.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(SqliteError{SQLITE_TOOBIG, SQLITE_TOOBIG, "text parameter is too long"});
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view need not
  // outlive it.
  return check_bind(sqlite3_bind_text(statement_.get(), index, value.data(), static_cast<int>(value.size()),
                                      SQLITE_TRANSIENT));
}

Result<void> Statement::bind_optional_int64(int index, const std::optional<std::int64_t>& value) {
  return value ? bind_int64(index, *value) : bind_null(index);
}

Result<void> Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(sqlite3_db_handle(statement_.get()), rc));
}

// sqlite3_reset keeps the bindings, so they are cleared separately; otherwise a parameter left
// unbound next time would reuse an old value.
void Statement::reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(statement_.get(), index)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
  }
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(statement_.get(), index); }

std::string Statement::column_text(int index) const {
  // The order matters: fetching the text may convert the column, and only then does the byte count
  // match it. Using the count keeps embedded NUL characters. NULL reads as an empty string;
  // `column_type` tells the two apart.
  const auto* bytes = sqlite3_column_text(statement_.get(), index);
  int size = sqlite3_column_bytes(statement_.get(), index);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // sqlite3_open_v2 hands out a handle even on failure; it must still be closed.
  Connection connection(raw);
  // The handle can be null if SQLite had no memory for it, a case `error_of` covers. `connection`
  // closes the handle only after the error has been built from it.
  if (rc != SQLITE_OK) return std::unexpected(error_of(raw, rc));
  sqlite3_extended_result_codes(raw, 1);
  return connection;
}

Result<void> Connection::execute_script(const char* sql) {
  int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_.get(), rc));
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_.get(), rc));
  // SQLite reports success with no statement for text that is empty or only a comment, which would
  // otherwise pass on a null handle.
  if (raw == nullptr) return std::unexpected(SqliteError{SQLITE_MISUSE, SQLITE_MISUSE, "empty statement"});
  return statement;
}

Result<CachedStatement> Connection::cached(std::string_view sql) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->sql == sql) {
      // Splicing relinks the list node without moving the Statement, so pointers held by other
      // CachedStatement objects stay valid.
      cache_.splice(cache_.begin(), cache_, it);
      return CachedStatement(cache_.front().statement);
    }
  }
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  // A new entry goes to the front and eviction takes from the back, so the least recently used
  // goes first. A statement that failed to prepare is not cached.
  cache_.push_front(CacheEntry{std::string(sql), std::move(*statement)});
  while (cache_.size() > cache_capacity_) cache_.pop_back();
  return CachedStatement(cache_.front().statement);
}

// Shrinking finalizes the surplus at once, so no CachedStatement for an evicted entry may still be
// held: its destructor would reset it.
void Connection::set_cache_capacity(std::size_t capacity) {
  cache_capacity_ = capacity;
  while (cache_.size() > cache_capacity_) cache_.pop_back();
}

Result<void> Connection::set_busy_timeout_ms(int milliseconds) {
  int rc = sqlite3_busy_timeout(db_.get(), milliseconds);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_.get(), rc));
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

SqliteError Connection::mismatch(std::string message) {
  return SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH, std::move(message)};
}

}  // namespace velmora::history::sqlite
