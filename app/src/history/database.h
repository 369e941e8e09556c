#pragma once
// HistoryDatabase: the only code that touches history.sqlite3. It opens the
// file and brings its schema up to date (database_schema.h), checks what it is
// asked to store or find (database_checks.h), writes rows, answers the paged
// library query and turns stored rows back into HistoryItem records, refusing
// rows that break the model (database_rows.h). Its SQL: database_statements.h.
//
// Threads: every operation is blocking and may run on any thread but the GTK
// main thread. One connection sits behind one mutex; arguments are checked
// before the mutex is taken.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "history/database_error.h"
#include "history/sqlite.h"
#include "history/types.h"

namespace velmora::history::database {

// What the history service needs of the store; tests put a failing store in
// its place.
class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  virtual Result<types::HistoryPage> query(const types::HistoryQuery& query) = 0;
  virtual Result<types::HistoryItem> get(std::string_view id) = 0;
  virtual Result<std::optional<types::HistoryItem>> find_by_media_path(std::string_view path) = 0;
  virtual Result<void> upsert(const types::HistoryItem& item) = 0;
  virtual Result<void> delete_row(std::string_view id) = 0;
  // Answers the number of rows removed.
  virtual Result<std::uint64_t> delete_recording_session_rows(std::string_view session_id) = 0;
};

class HistoryDatabase final : public HistoryStore {
 public:
  // Creates the parent folder (0700) when missing, opens or creates the file
  // and brings its schema to version 4.
  static Result<std::unique_ptr<HistoryDatabase>> open(const std::string& path);

  Result<types::HistoryPage> query(const types::HistoryQuery& query) override;
  Result<types::HistoryItem> get(std::string_view id) override;
  Result<std::optional<types::HistoryItem>> find_by_media_path(std::string_view path) override;
  Result<void> upsert(const types::HistoryItem& item) override;
  Result<types::HistoryItem> rename(std::string_view id, std::string_view title);
  Result<types::HistoryItem> set_favorite(std::string_view id, bool favorite);
  Result<void> delete_row(std::string_view id) override;
  Result<std::uint64_t> delete_recording_session_rows(std::string_view session_id) override;

  explicit HistoryDatabase(sqlite::Connection connection) : connection_(std::move(connection)) {}

 private:
  // Runs `body` with the lock held. An exception escaping it (an abnormal
  // fault, not an error result) leaves the store unusable from then on.
  template <class F>
  auto locked(F&& body) -> decltype(body(std::declval<sqlite::Connection&>()));

  std::mutex mutex_;
  // Guarded by mutex_:
  sqlite::Connection connection_;
  bool unusable_ = false;
};

}  // namespace velmora::history::database
