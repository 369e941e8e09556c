/*
 * Reads the file's user_version and runs the steps that lead from there to version 4. A new file
 * is created directly at version 4; versions 1 and 2 are rebuilt to version 3 and then retitled,
 * and version 3 is only retitled. Each step stores its new version in the same transaction as its
 * changes, so a step that rolls back leaves the old number and runs again on the next call.
 */
#include "history/database_schema.h"

#include <string>
#include <utility>
#include <vector>

#include "core/try.h"
#include "history/database_rows.h"
#include "history/database_statements.h"
#include "history/title.h"

namespace velmora::history::database {

namespace {

Result<std::int64_t> read_user_version(sqlite::Connection& c) {
  auto s = VELMORA_TRY(lift(c.prepare("PRAGMA user_version")));
  if (!VELMORA_TRY(lift(s.step()))) {
    return std::unexpected(HistoryError::sqlite(sqlite::Connection::mismatch("no user_version")));
  }
  return s.column_int64(0);
}

// Runs `steps` inside BEGIN IMMEDIATE. A failing step rolls back (its own
// failure ignored) and answers the step's error; a failing COMMIT is answered
// as is, without a rollback.
template <class F>
Result<void> in_immediate_transaction(sqlite::Connection& c, F&& steps) {
  // IMMEDIATE takes the write lock now, so a competing writer is met here rather than halfway
  // through the steps.
  VELMORA_TRY_VOID(lift(c.execute_script("BEGIN IMMEDIATE;")));
  Result<void> done = steps();
  if (!done) {
    (void)c.execute_script("ROLLBACK;");
    return done;
  }
  return lift(c.execute_script("COMMIT;"));
}

// The rebuild copies thumbnail_time_ms by name, so a version 1 table must gain that column first.
// A version 2 table skips this, as adding an existing column fails.
Result<void> migrate_to_schema_v3(sqlite::Connection& c, bool from_version_1) {
  return in_immediate_transaction(c, [&]() -> Result<void> {
    if (from_version_1) {
      VELMORA_TRY_VOID(lift(c.execute_script(
          "ALTER TABLE history_items ADD COLUMN thumbnail_time_ms INTEGER CHECK (thumbnail_time_ms >= 0);")));
    }
    return lift(c.execute_script(kRebuildScript));
  });
}

// Gives managed items that still carry a generic file name, such as capture.png, a title made from
// their creation time and MIME type. Other titles are left alone.
Result<void> migrate_to_schema_v4(sqlite::Connection& c) {
  return in_immediate_transaction(c, [&]() -> Result<void> {
    struct Row {
      std::string id;
      std::int64_t created_at_ms;
      std::string mime;
    };
    // The rows are collected first and the SELECT goes out of scope before the updates, so the
    // table is not changed under a running read.
    std::vector<Row> rows;
    {
      auto s = VELMORA_TRY(lift(c.prepare(
          "SELECT id, created_at_ms, mime_type FROM history_items WHERE managed = 1 AND ("
          "(title = 'capture.png' AND mime_type = 'image/png') OR "
          "(title IN ('capture.jpg', 'capture.jpeg') AND mime_type = 'image/jpeg') OR "
          "(title = 'recording.mp4' AND mime_type = 'video/mp4'))")));
      while (VELMORA_TRY(lift(s.step()))) {
        rows.push_back(Row{VELMORA_TRY(text_column(s, 0)), VELMORA_TRY(integer_column(s, 1)),
                           VELMORA_TRY(text_column(s, 2))});
      }
    }
    for (const Row& row : rows) {
      auto mime = types::mime_from_text(row.mime);
      // One row without a usable type or title fails the whole step, which rolls back the titles
      // already changed.
      if (!mime) return std::unexpected(invalid_database());
      auto new_title = title::managed_history_title(row.created_at_ms, *mime);
      if (!new_title) return std::unexpected(invalid_database());
      VELMORA_TRY(run_change(c, "UPDATE history_items SET title = ?1 WHERE id = ?2 AND managed = 1",
                             {*new_title, row.id}));
    }
    return lift(c.execute_script("PRAGMA user_version = 4;"));
  });
}

}  // namespace

Result<void> bring_to_current_schema(sqlite::Connection& c) {
  std::int64_t version = VELMORA_TRY(read_user_version(c));
  // Checked before anything is written: a file at version 5 is refused with that number in the
  // error and stays untouched.
  if (version > kSchemaVersion) return std::unexpected(HistoryError::future(version));
  switch (version) {
    // The create script carries its own BEGIN and COMMIT, so it must not run inside
    // in_immediate_transaction; SQLite refuses a nested BEGIN.
    case 0: return lift(c.execute_script(kCreateScript));
    case 1:
    case 2:
      // Two separate transactions: if the second fails, the file stays at version 3 and the next
      // call resumes at case 3.
      VELMORA_TRY_VOID(migrate_to_schema_v3(c, version == 1));
      return migrate_to_schema_v4(c);
    case 3: return migrate_to_schema_v4(c);
    default: return {};
  }
}

}  // namespace velmora::history::database
