#include "history/database.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "core/try.h"
#include "core/unicode_text.h"
#include "history/database_checks.h"
#include "history/database_rows.h"
#include "history/database_schema.h"
#include "history/database_statements.h"
#include "history/path_rules.h"

namespace velmora::history::database {

namespace {

// Creates `folder` and its missing ancestors owner-only: the library holds the
// user's screenshots and must not become readable by others.
bool create_private_folders(const std::string& folder) {
  // mkdir makes a single level, so the walk goes from the top down. For "/home/u" the prefixes are
  // "/home" (pos 5) and "/home/u" (pos 7); starting at 1 skips the leading slash.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string prefix = folder.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    // An existing name is accepted only when it is a folder; stat follows links, so a link to a
    // folder passes.
    if (errno != EEXIST) return false;
    struct stat st{};
    if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// SQLite integers are signed 64-bit. valid_for_upsert has already refused values above that range,
// so the cast cannot turn a duration negative.
std::optional<std::int64_t> as_signed(const std::optional<std::uint64_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

}  // namespace

// The body must return a Result, because the failures here are returned as its type. The mutex is
// not recursive: a body that called another public operation would lock it twice, so bodies use
// the connection they are given.
template <class F>
auto HistoryDatabase::locked(F&& body) -> decltype(body(std::declval<sqlite::Connection&>())) {
  std::lock_guard lock(mutex_);
  if (unusable_) return std::unexpected(HistoryError::of(HistoryErrorKind::state_unavailable));
  try {
    return body(connection_);
  } catch (...) {
    // Set while the lock is still held, so the next caller sees it. Error results returned by the
    // body do not come here and leave the store usable.
    unusable_ = true;
    return std::unexpected(HistoryError::of(HistoryErrorKind::state_unavailable));
  }
}

Result<std::unique_ptr<HistoryDatabase>> HistoryDatabase::open(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::unexpected(HistoryError::of(HistoryErrorKind::filesystem));
  std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (!create_private_folders(parent)) return std::unexpected(HistoryError::of(HistoryErrorKind::filesystem));
  // A C string ends at its first NUL, so SQLite would otherwise open a file with a shorter name
  // than the one asked for.
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(HistoryError::sqlite(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "path holds a NUL byte"}));
  }

  // NOMUTEX turns off SQLite's own locking of the connection, which then must not be used by two
  // threads at once; `mutex_` ensures that.
  auto connection = VELMORA_TRY(lift(sqlite::Connection::open(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)));
  connection.set_cache_capacity(16);
  // Set before the statements below, which may meet a lock held by another connection.
  VELMORA_TRY_VOID(lift(connection.set_busy_timeout_ms(2000)));
  VELMORA_TRY_VOID(lift(connection.execute_script("PRAGMA foreign_keys = ON;")));
  VELMORA_TRY_VOID(lift(connection.execute_script("PRAGMA journal_mode = WAL;")));
  VELMORA_TRY_VOID(bring_to_current_schema(connection));
  return std::make_unique<HistoryDatabase>(std::move(connection));
}

Result<types::HistoryPage> HistoryDatabase::query(const types::HistoryQuery& q) {
  if (!valid_query(q)) return std::unexpected(HistoryError::of(HistoryErrorKind::invalid_query));
  std::optional<std::string> pattern;
  if (q.search) pattern = escape_like(*q.search);

  return locked([&](sqlite::Connection& c) -> Result<types::HistoryPage> {
    types::HistoryPage page;
    {
      // Ignores the filters, so a caller can tell an empty library from a search without matches.
      // The inner block ends this statement before the page is read.
      auto any = VELMORA_TRY(lift(c.prepare("SELECT EXISTS (SELECT 1 FROM history_items LIMIT 1)")));
      page.has_any_items = VELMORA_TRY(lift(any.step())) && any.column_int64(0) != 0;
    }
    // Parameters 1 to 8 are all bound on each call, with null for an absent filter, so no value
    // from an earlier use of the cached statement can matter.
    auto s = VELMORA_TRY(lift(c.cached(kPageSql)));
    if (q.kind) {
      VELMORA_TRY_VOID(lift(s->bind_text(1, types::kind_word(*q.kind))));
    } else {
      VELMORA_TRY_VOID(lift(s->bind_null(1)));
    }
    VELMORA_TRY_VOID(lift(s->bind_int64(2, q.favorites_only ? 1 : 0)));
    VELMORA_TRY_VOID(lift(s->bind_optional_text(3, pattern)));
    VELMORA_TRY_VOID(lift(s->bind_optional_int64(4, q.created_from_ms)));
    VELMORA_TRY_VOID(lift(s->bind_optional_int64(5, q.created_before_ms)));
    if (q.after) {
      VELMORA_TRY_VOID(lift(s->bind_int64(6, q.after->created_at_ms)));
      VELMORA_TRY_VOID(lift(s->bind_text(7, q.after->id)));
    } else {
      VELMORA_TRY_VOID(lift(s->bind_null(6)));
      VELMORA_TRY_VOID(lift(s->bind_null(7)));
    }
    // Asks for one row more than the page holds, to learn whether another page follows without a
    // count.
    VELMORA_TRY_VOID(lift(s->bind_int64(8, static_cast<std::int64_t>(q.limit) + 1)));
    page.items = VELMORA_TRY(read_items(*s));
    // With a limit of 50, a 51st row is dropped and the cursor names the 50th; 50 rows or fewer
    // leave the cursor empty. The limit is at least 1, so an item remains for back().
    if (page.items.size() > q.limit) {
      page.items.pop_back();
      const types::HistoryItem& last = page.items.back();
      page.next_cursor = types::HistoryCursor{last.created_at_ms, last.id};
    }
    return page;
  });
}

Result<types::HistoryItem> HistoryDatabase::get(std::string_view id) {
  if (!types::parse_uuid_text(id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) { return decode_item_by_id(c, id); });
}

// A relative path, one such as "/a/../b.png" or one that is not UTF-8 is an error, not an empty
// answer.
Result<std::optional<types::HistoryItem>> HistoryDatabase::find_by_media_path(std::string_view path) {
  if (!path_rules::is_absolute(path) || path_rules::has_parent_component(path) ||
      !core::unicode_text::is_valid_utf8(path)) {
    return std::unexpected(invalid_item());
  }
  return locked([&](sqlite::Connection& c) { return select_one(c, kByMediaPathSql, path); });
}

// The check reads the file system, so it runs before the lock and a slow disk does not hold up
// other callers. The bind numbers must match the placeholders in kUpsertSql; `missing` is not
// written.
Result<void> HistoryDatabase::upsert(const types::HistoryItem& item) {
  if (!valid_for_upsert(item)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<void> {
    auto s = VELMORA_TRY(lift(c.prepare(kUpsertSql)));
    VELMORA_TRY_VOID(lift(s.bind_text(1, item.id)));
    VELMORA_TRY_VOID(lift(s.bind_text(2, types::kind_word(item.kind))));
    VELMORA_TRY_VOID(lift(s.bind_int64(3, item.created_at_ms)));
    VELMORA_TRY_VOID(lift(s.bind_text(4, item.title)));
    VELMORA_TRY_VOID(lift(s.bind_text(5, item.media_path)));
    VELMORA_TRY_VOID(lift(s.bind_optional_text(6, item.thumbnail_path)));
    VELMORA_TRY_VOID(lift(s.bind_text(7, types::mime_text(item.mime_type))));
    VELMORA_TRY_VOID(lift(s.bind_int64(8, item.width_pixels)));
    VELMORA_TRY_VOID(lift(s.bind_int64(9, item.height_pixels)));
    VELMORA_TRY_VOID(lift(s.bind_optional_int64(10, as_signed(item.duration_ms))));
    VELMORA_TRY_VOID(lift(s.bind_optional_int64(11, as_signed(item.thumbnail_time_ms))));
    VELMORA_TRY_VOID(lift(s.bind_int64(12, static_cast<std::int64_t>(item.size_bytes))));
    VELMORA_TRY_VOID(lift(s.bind_int64(13, item.favorite ? 1 : 0)));
    VELMORA_TRY_VOID(lift(s.bind_int64(14, item.managed ? 1 : 0)));
    VELMORA_TRY_VOID(lift(s.bind_optional_text(15, item.source_session_id)));
    VELMORA_TRY_VOID(lift(s.bind_optional_text(16, item.edit_project_path)));
    VELMORA_TRY(lift(s.step()));
    return {};
  });
}

Result<types::HistoryItem> HistoryDatabase::rename(std::string_view id, std::string_view new_title) {
  std::optional<std::string_view> trimmed = trimmed_new_title(new_title);
  if (!types::parse_uuid_text(id) || !trimmed) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<types::HistoryItem> {
    // The trimmed view is stored, not the caller's text. SQLite counts matched rows even if the
    // value stays the same, so repeating a title still gives 1; 0 means no such id.
    auto changed = VELMORA_TRY(run_change(c, "UPDATE history_items SET title = ?1 WHERE id = ?2", {*trimmed, id}));
    if (changed != 1) return std::unexpected(invalid_item());
    return decode_item_by_id(c, id);
  });
}

Result<types::HistoryItem> HistoryDatabase::set_favorite(std::string_view id, bool favorite) {
  if (!types::parse_uuid_text(id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<types::HistoryItem> {
    // Text arguments take the first numbers and the integer follows, hence id is ?1 here but ?2 in
    // rename.
    auto changed =
        VELMORA_TRY(run_change(c, "UPDATE history_items SET favorite = ?2 WHERE id = ?1", {id}, favorite ? 1 : 0));
    if (changed != 1) return std::unexpected(invalid_item());
    // Read back under the same lock, so no other call on this object can change the row in
    // between.
    return decode_item_by_id(c, id);
  });
}

// Removes the row and leaves the media file alone. Deleting the same id twice fails the second
// time with invalid_item.
Result<void> HistoryDatabase::delete_row(std::string_view id) {
  if (!types::parse_uuid_text(id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<void> {
    auto changed = VELMORA_TRY(run_change(c, "DELETE FROM history_items WHERE id = ?1", {id}));
    if (changed != 1) return std::unexpected(invalid_item());
    return {};
  });
}

// Unlike delete_row, finding nothing is a success with 0. The kind condition spares other items
// that carry the same session id.
Result<std::uint64_t> HistoryDatabase::delete_recording_session_rows(std::string_view session_id) {
  if (!types::parse_uuid_text(session_id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<std::uint64_t> {
    auto removed = VELMORA_TRY(run_change(
        c, "DELETE FROM history_items WHERE kind = 'recording' AND source_session_id = ?1", {session_id}));
    return static_cast<std::uint64_t>(removed);
  });
}

}  // namespace velmora::history::database
