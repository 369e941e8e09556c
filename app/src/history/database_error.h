#pragma once
// What a history database operation fails with, and the result type every
// part of the database answers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "history/sqlite.h"

namespace velmora::history::database {

enum class HistoryErrorKind {
  future_schema,
  invalid_item,
  invalid_query,
  invalid_database,
  state_unavailable,
  database,
  filesystem,
};

struct HistoryError {
  HistoryErrorKind kind;
  std::int64_t schema_version = 0;            // future_schema only
  std::optional<sqlite::SqliteError> cause;   // database only

  static HistoryError of(HistoryErrorKind kind) { return HistoryError{kind, 0, std::nullopt}; }
  static HistoryError sqlite(sqlite::SqliteError cause) {
    return HistoryError{HistoryErrorKind::database, 0, std::move(cause)};
  }
  static HistoryError future(std::int64_t version) { return HistoryError{HistoryErrorKind::future_schema, version, {}}; }

  // The fixed display text ("history database operation failed", ...).
  std::string message() const;
  // For logs: the variant name, with the carried value in parentheses for
  // FutureSchema and Database ("FutureSchema(5)").
  std::string debug() const;
};

template <class T>
using Result = std::expected<T, HistoryError>;

// A SQLite result as a history result: its error becomes a database error.
template <class T>
Result<T> lift(sqlite::Result<T> r) {
  if (!r) return std::unexpected(HistoryError::sqlite(std::move(r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

inline HistoryError invalid_item() { return HistoryError::of(HistoryErrorKind::invalid_item); }
inline HistoryError invalid_database() { return HistoryError::of(HistoryErrorKind::invalid_database); }

}  // namespace velmora::history::database
