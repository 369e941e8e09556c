/*
 * Turns a HistoryError into text in two forms: `message` gives a sentence and `debug` a short tag
 * with details. The schema version appears in both, but the SQLite cause only in `debug`, so a
 * caller that reports just `message` loses it.
 */
#include "history/database_error.h"

#include <fmt/format.h>

namespace velmora::history::database {

std::string HistoryError::message() const {
  switch (kind) {
    case HistoryErrorKind::future_schema:
      return fmt::format("history database schema {} is newer than this application", schema_version);
    case HistoryErrorKind::invalid_item: return "history item is invalid";
    case HistoryErrorKind::invalid_query: return "history query is invalid";
    case HistoryErrorKind::invalid_database: return "history database contains invalid data";
    case HistoryErrorKind::state_unavailable: return "history database state is unavailable";
    case HistoryErrorKind::database: return "history database operation failed";
    case HistoryErrorKind::filesystem: return "history directory could not be created";
  }
  // Reached only if `kind` matches no case above; the text is then that of a general database
  // failure.
  return "history database operation failed";
}

std::string HistoryError::debug() const {
  switch (kind) {
    case HistoryErrorKind::future_schema: return fmt::format("FutureSchema({})", schema_version);
    case HistoryErrorKind::invalid_item: return "InvalidItem";
    case HistoryErrorKind::invalid_query: return "InvalidQuery";
    case HistoryErrorKind::invalid_database: return "InvalidDatabase";
    case HistoryErrorKind::state_unavailable: return "StateUnavailable";
    // The cause may be absent, which gives "Database()".
    case HistoryErrorKind::database: return fmt::format("Database({})", cause ? cause->message : "");
    case HistoryErrorKind::filesystem: return "Filesystem";
  }
  return "Database";
}

}  // namespace velmora::history::database
