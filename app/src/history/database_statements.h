/*
 * Builds the SQL as compile-time strings from three macros, so that the column list, table and
 * indexes are written once and shared by the scripts and statements that need them. New files run
 * the create script, while the rebuild script replaces an older table with the same definition.
 * The page, lookup and upsert statements all use the one column list, which keeps row decoding and
 * parameter numbers in step. The macros are undefined at the end and do not leak into including
 * files.
 */
#pragma once
// The SQL the history database runs: the history_items table, its indexes,
// the scripts that create or rebuild it and the statements over its rows.

#include <string_view>

namespace velmora::history::database {

// The row reader (database_rows.cpp) depends on this order: it is the
// table's column order.
#define HISTORY_COLUMNS                                                                              \
  "id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type, width_pixels, height_pixels, " \
  "duration_ms, thumbnail_time_ms, size_bytes, favorite, managed, source_session_id, edit_project_path"

// A CHECK passes when its expression is NULL, so duration_ms and thumbnail_time_ms may be absent
// although their present values are bounded. A change here reaches existing files only through a
// new migration step.
#define HISTORY_TABLE                                                                          \
  "CREATE TABLE history_items ("                                                              \
  "id TEXT PRIMARY KEY NOT NULL, "                                                            \
  "kind TEXT NOT NULL CHECK (kind IN ('screenshot', 'recording', 'videoExport')), "           \
  "created_at_ms INTEGER NOT NULL CHECK (created_at_ms > 0), "                                \
  "title TEXT NOT NULL CHECK (length(title) BETWEEN 1 AND 240), "                             \
  "media_path TEXT NOT NULL UNIQUE, "                                                         \
  "thumbnail_path TEXT, "                                                                     \
  "mime_type TEXT NOT NULL CHECK (mime_type IN ('image/png', 'image/jpeg', 'image/gif', 'video/mp4')), " \
  "width_pixels INTEGER NOT NULL CHECK (width_pixels > 0), "                                  \
  "height_pixels INTEGER NOT NULL CHECK (height_pixels > 0), "                                \
  "duration_ms INTEGER CHECK (duration_ms > 0), "                                             \
  "thumbnail_time_ms INTEGER CHECK (thumbnail_time_ms >= 0), "                                \
  "size_bytes INTEGER NOT NULL CHECK (size_bytes > 0), "                                      \
  "favorite INTEGER NOT NULL DEFAULT 0 CHECK (favorite IN (0, 1)), "                          \
  "managed INTEGER NOT NULL CHECK (managed IN (0, 1)), "                                      \
  "source_session_id TEXT, "                                                                  \
  "edit_project_path TEXT);"

// The key order matches the ORDER BY of kPageSql, with id breaking ties between equal times. The
// second index serves pages limited to one kind.
#define HISTORY_INDEXES                                                                                   \
  "CREATE INDEX history_items_created_at ON history_items (created_at_ms DESC, id DESC);"                 \
  "CREATE INDEX history_items_kind_created_at ON history_items (kind, created_at_ms DESC, id DESC);"

// Sets version 4 directly, since an empty table has no old titles to convert.
inline constexpr const char* kCreateScript = "BEGIN IMMEDIATE;" HISTORY_TABLE HISTORY_INDEXES "PRAGMA user_version = 4;"
                                      "COMMIT;";

// Recreates the table because SQLite cannot change a CHECK on an existing column. The indexes are
// dropped first: a rename keeps them on the old table under their names, and creating the new ones
// would then clash. It has no BEGIN or COMMIT, so the caller must supply the transaction. An old
// row that breaks a CHECK fails the copy.
inline constexpr const char* kRebuildScript =
    "DROP INDEX IF EXISTS history_items_created_at;"
    "DROP INDEX IF EXISTS history_items_kind_created_at;"
    "ALTER TABLE history_items RENAME TO history_items_pre_gif;" HISTORY_TABLE
    "INSERT INTO history_items (" HISTORY_COLUMNS ") SELECT " HISTORY_COLUMNS " FROM history_items_pre_gif;"
    "DROP TABLE history_items_pre_gif;" HISTORY_INDEXES "PRAGMA user_version = 3;";

// A NULL parameter switches its filter off, as does 0 for ?2. The time range includes ?4 and
// excludes ?5. ?6 and ?7 are the time and id of the last row already seen: after (500, 'b') the
// page goes on with (500, 'a') or (499, 'z'), but not (500, 'c'). In ?3 a literal % or _ needs a
// backslash before it, or it acts as a wildcard.
inline constexpr std::string_view kPageSql =
    "SELECT " HISTORY_COLUMNS
    " FROM history_items"
    " WHERE (?1 IS NULL OR kind = ?1)"
    " AND (?2 = 0 OR favorite = 1)"
    " AND (?3 IS NULL OR title LIKE '%' || ?3 || '%' ESCAPE '\\')"
    " AND (?4 IS NULL OR created_at_ms >= ?4)"
    " AND (?5 IS NULL OR created_at_ms < ?5)"
    " AND (?6 IS NULL OR created_at_ms < ?6 OR (created_at_ms = ?6 AND id < ?7))"
    " ORDER BY created_at_ms DESC, id DESC"
    " LIMIT ?8";
inline constexpr std::string_view kByIdSql = "SELECT " HISTORY_COLUMNS " FROM history_items WHERE id = ?1";
// media_path is UNIQUE, so this finds one row at most.
inline constexpr std::string_view kByMediaPathSql =
    "SELECT " HISTORY_COLUMNS " FROM history_items WHERE media_path = ?1";

// Parameters ?1 to ?16 follow HISTORY_COLUMNS. A known id has all its other columns overwritten,
// favorite included. Only a clash on id becomes an update; a media_path held by another id still
// fails the statement.
inline constexpr std::string_view kUpsertSql =
    "INSERT INTO history_items (" HISTORY_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"
    " ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, created_at_ms = excluded.created_at_ms,"
    " title = excluded.title, media_path = excluded.media_path, thumbnail_path = excluded.thumbnail_path,"
    " mime_type = excluded.mime_type, width_pixels = excluded.width_pixels,"
    " height_pixels = excluded.height_pixels, duration_ms = excluded.duration_ms,"
    " thumbnail_time_ms = excluded.thumbnail_time_ms, size_bytes = excluded.size_bytes,"
    " favorite = excluded.favorite, managed = excluded.managed,"
    " source_session_id = excluded.source_session_id, edit_project_path = excluded.edit_project_path";

#undef HISTORY_COLUMNS
#undef HISTORY_TABLE
#undef HISTORY_INDEXES

}  // namespace velmora::history::database
