#include "history/database.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/try.h"
#include "history/path_rules.h"
#include "history/title.h"
#include "core/unicode_text.h"

namespace velmora::history::database {

using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;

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
  return "history database operation failed";
}

std::string HistoryError::debug() const {
  switch (kind) {
    case HistoryErrorKind::future_schema: return fmt::format("FutureSchema({})", schema_version);
    case HistoryErrorKind::invalid_item: return "InvalidItem";
    case HistoryErrorKind::invalid_query: return "InvalidQuery";
    case HistoryErrorKind::invalid_database: return "InvalidDatabase";
    case HistoryErrorKind::state_unavailable: return "StateUnavailable";
    case HistoryErrorKind::database: return fmt::format("Database({})", cause ? cause->message : "");
    case HistoryErrorKind::filesystem: return "Filesystem";
  }
  return "Database";
}

namespace {

// The row reader depends on this order: it is the table's column order.
#define HISTORY_COLUMNS                                                                              \
  "id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type, width_pixels, height_pixels, " \
  "duration_ms, thumbnail_time_ms, size_bytes, favorite, managed, source_session_id, edit_project_path"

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

#define HISTORY_INDEXES                                                                                   \
  "CREATE INDEX history_items_created_at ON history_items (created_at_ms DESC, id DESC);"                 \
  "CREATE INDEX history_items_kind_created_at ON history_items (kind, created_at_ms DESC, id DESC);"

constexpr const char* kCreateScript = "BEGIN IMMEDIATE;" HISTORY_TABLE HISTORY_INDEXES "PRAGMA user_version = 4;"
                                      "COMMIT;";

constexpr const char* kRebuildScript =
    "DROP INDEX IF EXISTS history_items_created_at;"
    "DROP INDEX IF EXISTS history_items_kind_created_at;"
    "ALTER TABLE history_items RENAME TO history_items_pre_gif;" HISTORY_TABLE
    "INSERT INTO history_items (" HISTORY_COLUMNS ") SELECT " HISTORY_COLUMNS " FROM history_items_pre_gif;"
    "DROP TABLE history_items_pre_gif;" HISTORY_INDEXES "PRAGMA user_version = 3;";

constexpr std::string_view kPageSql =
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
constexpr std::string_view kByIdSql = "SELECT " HISTORY_COLUMNS " FROM history_items WHERE id = ?1";
constexpr std::string_view kByMediaPathSql = "SELECT " HISTORY_COLUMNS " FROM history_items WHERE media_path = ?1";

constexpr std::string_view kUpsertSql =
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

constexpr std::size_t kMaxTitleCharacters = 240;
constexpr std::size_t kMaxRenameBytes = 960;
constexpr std::size_t kMaxSearchCharacters = 200;
constexpr std::uint32_t kMaxLimit = 100;
constexpr std::uint64_t kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

HistoryError db_error(sqlite::SqliteError e) { return HistoryError::sqlite(std::move(e)); }

template <class T>
Result<T> lift(sqlite::Result<T> r) {
  if (!r) return std::unexpected(db_error(std::move(r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

HistoryError invalid_item() { return HistoryError::of(HistoryErrorKind::invalid_item); }
HistoryError invalid_database() { return HistoryError::of(HistoryErrorKind::invalid_database); }

using path_rules::has_parent_component;
using path_rules::is_absolute;

bool acceptable_title(std::string_view title) {
  auto count = core::unicode_text::scalar_count(title);
  return count && *count <= kMaxTitleCharacters && !core::unicode_text::is_blank(title);
}

// Creates `folder` and its missing ancestors owner-only: the library holds the
// user's screenshots and must not become readable by others.
bool create_private_folders(const std::string& folder) {
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string prefix = folder.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return false;
    struct stat st{};
    if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// ---- Rows ---------------------------------------------------------------------

struct RawItem {
  std::string id;
  std::string kind;
  std::int64_t created_at_ms = 0;
  std::string title;
  std::string media_path;
  std::optional<std::string> thumbnail_path;
  std::string mime_type;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::optional<std::int64_t> duration_ms;
  std::optional<std::int64_t> thumbnail_time_ms;
  std::int64_t size_bytes = 0;
  bool favorite = false;
  bool managed = false;
  std::optional<std::string> source_session_id;
  std::optional<std::string> edit_project_path;
};

Result<std::string> text_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) != sqlite::ColumnType::text) {
    return std::unexpected(db_error(sqlite::Connection::mismatch(fmt::format("column {} is not text", i))));
  }
  std::string text = s.column_text(i);
  if (!core::unicode_text::is_valid_utf8(text)) {
    return std::unexpected(db_error(sqlite::Connection::mismatch(fmt::format("column {} is not UTF-8", i))));
  }
  return text;
}

Result<std::optional<std::string>> optional_text_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) == sqlite::ColumnType::null) return std::optional<std::string>{};
  return VELMORA_TRY(text_column(s, i));
}

Result<std::int64_t> integer_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) != sqlite::ColumnType::integer) {
    return std::unexpected(db_error(sqlite::Connection::mismatch(fmt::format("column {} is not an integer", i))));
  }
  return s.column_int64(i);
}

Result<std::optional<std::int64_t>> optional_integer_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) == sqlite::ColumnType::null) return std::optional<std::int64_t>{};
  return VELMORA_TRY(integer_column(s, i));
}

Result<std::uint32_t> u32_column(const sqlite::Statement& s, int i) {
  std::int64_t v = VELMORA_TRY(integer_column(s, i));
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(db_error(sqlite::Connection::mismatch(fmt::format("column {} is out of range", i))));
  }
  return static_cast<std::uint32_t>(v);
}

Result<RawItem> decode_raw_item(const sqlite::Statement& s) {
  RawItem raw;
  raw.id = VELMORA_TRY(text_column(s, 0));
  raw.kind = VELMORA_TRY(text_column(s, 1));
  raw.created_at_ms = VELMORA_TRY(integer_column(s, 2));
  raw.title = VELMORA_TRY(text_column(s, 3));
  raw.media_path = VELMORA_TRY(text_column(s, 4));
  raw.thumbnail_path = VELMORA_TRY(optional_text_column(s, 5));
  raw.mime_type = VELMORA_TRY(text_column(s, 6));
  raw.width_pixels = VELMORA_TRY(u32_column(s, 7));
  raw.height_pixels = VELMORA_TRY(u32_column(s, 8));
  raw.duration_ms = VELMORA_TRY(optional_integer_column(s, 9));
  raw.thumbnail_time_ms = VELMORA_TRY(optional_integer_column(s, 10));
  raw.size_bytes = VELMORA_TRY(integer_column(s, 11));
  raw.favorite = VELMORA_TRY(integer_column(s, 12)) != 0;
  raw.managed = VELMORA_TRY(integer_column(s, 13)) != 0;
  raw.source_session_id = VELMORA_TRY(optional_text_column(s, 14));
  raw.edit_project_path = VELMORA_TRY(optional_text_column(s, 15));
  return raw;
}

// A symbolic link, a folder or a path that cannot be examined counts as missing.
bool media_missing(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

Result<HistoryItem> raw_to_item(RawItem raw) {
  if (!types::parse_uuid_text(raw.id)) return std::unexpected(invalid_database());
  if (raw.duration_ms && *raw.duration_ms < 0) return std::unexpected(invalid_database());
  if (raw.thumbnail_time_ms && *raw.thumbnail_time_ms < 0) return std::unexpected(invalid_database());
  if (raw.size_bytes < 0) return std::unexpected(invalid_database());

  HistoryItem item;
  item.missing = media_missing(raw.media_path);
  auto kind = types::kind_from_word(raw.kind);
  auto mime = types::mime_from_text(raw.mime_type);
  if (!kind || !mime) return std::unexpected(invalid_database());

  item.id = std::move(raw.id);
  item.kind = *kind;
  item.created_at_ms = raw.created_at_ms;
  item.title = std::move(raw.title);
  item.media_path = std::move(raw.media_path);
  item.thumbnail_path = std::move(raw.thumbnail_path);
  item.mime_type = *mime;
  item.width_pixels = raw.width_pixels;
  item.height_pixels = raw.height_pixels;
  if (raw.duration_ms) item.duration_ms = static_cast<std::uint64_t>(*raw.duration_ms);
  if (raw.thumbnail_time_ms) item.thumbnail_time_ms = static_cast<std::uint64_t>(*raw.thumbnail_time_ms);
  item.size_bytes = static_cast<std::uint64_t>(raw.size_bytes);
  item.favorite = raw.favorite;
  item.managed = raw.managed;
  item.source_session_id = std::move(raw.source_session_id);
  item.edit_project_path = std::move(raw.edit_project_path);

  if (item.created_at_ms <= 0 || !acceptable_title(item.title) || !is_absolute(item.media_path) ||
      item.size_bytes == 0 || item.height_pixels == 0 || item.width_pixels == 0 || !types::kind_rules_hold(item)) {
    return std::unexpected(invalid_database());
  }
  return item;
}

// Reads every remaining row of `s`; the first unreadable row fails the call.
Result<std::vector<HistoryItem>> read_items(sqlite::Statement& s) {
  std::vector<HistoryItem> items;
  while (VELMORA_TRY(lift(s.step()))) {
    RawItem raw = VELMORA_TRY(decode_raw_item(s));
    items.push_back(VELMORA_TRY(raw_to_item(std::move(raw))));
  }
  return items;
}

Result<std::optional<HistoryItem>> select_one(sqlite::Connection& c, std::string_view sql, std::string_view key) {
  auto s = VELMORA_TRY(lift(c.cached(sql)));
  VELMORA_TRY_VOID(lift(s->bind_text(1, key)));
  if (!VELMORA_TRY(lift(s->step()))) return std::optional<HistoryItem>{};
  RawItem raw = VELMORA_TRY(decode_raw_item(*s));
  return std::optional<HistoryItem>{VELMORA_TRY(raw_to_item(std::move(raw)))};
}

Result<HistoryItem> decode_item_by_id(sqlite::Connection& c, std::string_view id) {
  auto item = VELMORA_TRY(select_one(c, kByIdSql, id));
  if (!item) return std::unexpected(invalid_item());
  return std::move(*item);
}

// Runs one statement with text parameters and answers the rows it changed.
Result<std::int64_t> run_change(sqlite::Connection& c, std::string_view sql,
                                std::initializer_list<std::string_view> texts,
                                std::optional<std::int64_t> trailing_integer = std::nullopt) {
  auto s = VELMORA_TRY(lift(c.prepare(sql)));
  int index = 1;
  for (auto text : texts) VELMORA_TRY_VOID(lift(s.bind_text(index++, text)));
  if (trailing_integer) VELMORA_TRY_VOID(lift(s.bind_int64(index, *trailing_integer)));
  VELMORA_TRY(lift(s.step()));
  return c.changes();
}

// ---- Schema -----------------------------------------------------------------

Result<std::int64_t> read_user_version(sqlite::Connection& c) {
  auto s = VELMORA_TRY(lift(c.prepare("PRAGMA user_version")));
  if (!VELMORA_TRY(lift(s.step()))) return std::unexpected(db_error(sqlite::Connection::mismatch("no user_version")));
  return s.column_int64(0);
}

// Runs `steps` inside BEGIN IMMEDIATE. A failing step rolls back (its own
// failure ignored) and answers the step's error; a failing COMMIT is answered
// as is, without a rollback.
template <class F>
Result<void> in_immediate_transaction(sqlite::Connection& c, F&& steps) {
  VELMORA_TRY_VOID(lift(c.execute_script("BEGIN IMMEDIATE;")));
  Result<void> done = steps();
  if (!done) {
    (void)c.execute_script("ROLLBACK;");
    return done;
  }
  return lift(c.execute_script("COMMIT;"));
}

Result<void> migrate_to_schema_v3(sqlite::Connection& c, bool from_version_1) {
  return in_immediate_transaction(c, [&]() -> Result<void> {
    if (from_version_1) {
      VELMORA_TRY_VOID(lift(c.execute_script(
          "ALTER TABLE history_items ADD COLUMN thumbnail_time_ms INTEGER CHECK (thumbnail_time_ms >= 0);")));
    }
    return lift(c.execute_script(kRebuildScript));
  });
}

Result<void> migrate_to_schema_v4(sqlite::Connection& c) {
  return in_immediate_transaction(c, [&]() -> Result<void> {
    struct Row {
      std::string id;
      std::int64_t created_at_ms;
      std::string mime;
    };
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
      if (!mime) return std::unexpected(invalid_database());
      auto new_title = title::managed_history_title(row.created_at_ms, *mime);
      if (!new_title) return std::unexpected(invalid_database());
      VELMORA_TRY(run_change(c, "UPDATE history_items SET title = ?1 WHERE id = ?2 AND managed = 1",
                             {*new_title, row.id}));
    }
    return lift(c.execute_script("PRAGMA user_version = 4;"));
  });
}

Result<void> bring_to_current_schema(sqlite::Connection& c) {
  std::int64_t version = VELMORA_TRY(read_user_version(c));
  if (version > kSchemaVersion) return std::unexpected(HistoryError::future(version));
  switch (version) {
    case 0: return lift(c.execute_script(kCreateScript));
    case 1:
    case 2:
      VELMORA_TRY_VOID(migrate_to_schema_v3(c, version == 1));
      return migrate_to_schema_v4(c);
    case 3: return migrate_to_schema_v4(c);
    default: return {};
  }
}

// ---- Checks -------------------------------------------------------------------

bool valid_query(const types::HistoryQuery& q) {
  if (q.limit < 1 || q.limit > kMaxLimit) return false;
  if (q.search) {
    auto count = core::unicode_text::scalar_count(*q.search);
    if (!count || *count > kMaxSearchCharacters) return false;
  }
  if (q.created_from_ms && *q.created_from_ms < 0) return false;
  if (q.created_before_ms && *q.created_before_ms <= 0) return false;
  if (q.created_from_ms && q.created_before_ms && *q.created_from_ms >= *q.created_before_ms) return false;
  if (q.after && (q.after->created_at_ms <= 0 || !types::parse_uuid_text(q.after->id))) return false;
  return true;
}

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

bool valid_for_upsert(const HistoryItem& item) {
  if (!types::parse_uuid_text(item.id)) return false;
  if (item.created_at_ms <= 0) return false;
  if (!acceptable_title(item.title)) return false;
  if (!is_absolute(item.media_path)) return false;
  if (item.width_pixels == 0 || item.height_pixels == 0 || item.size_bytes == 0) return false;
  if (item.missing) return false;
  if (item.thumbnail_path && !is_absolute(*item.thumbnail_path)) return false;
  if (item.edit_project_path && !is_absolute(*item.edit_project_path)) return false;
  if (item.source_session_id && !types::parse_uuid_text(*item.source_session_id)) return false;
  if (!types::kind_rules_hold(item)) return false;
  struct stat st{};
  if (::lstat(item.media_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) != item.size_bytes) return false;
  if (!core::unicode_text::is_valid_utf8(item.media_path)) return false;
  if (item.thumbnail_path && !core::unicode_text::is_valid_utf8(*item.thumbnail_path)) return false;
  if (item.edit_project_path && !core::unicode_text::is_valid_utf8(*item.edit_project_path)) return false;
  if ((item.duration_ms && *item.duration_ms > kSignedMax) ||
      (item.thumbnail_time_ms && *item.thumbnail_time_ms > kSignedMax) || item.size_bytes > kSignedMax) {
    return false;
  }
  return true;
}

std::optional<std::int64_t> as_signed(const std::optional<std::uint64_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

}  // namespace

// ---- Store ----------------------------------------------------------------------

template <class F>
auto HistoryDatabase::locked(F&& body) -> decltype(body(std::declval<sqlite::Connection&>())) {
  std::lock_guard lock(mutex_);
  if (unusable_) return std::unexpected(HistoryError::of(HistoryErrorKind::state_unavailable));
  try {
    return body(connection_);
  } catch (...) {
    unusable_ = true;
    return std::unexpected(HistoryError::of(HistoryErrorKind::state_unavailable));
  }
}

Result<std::unique_ptr<HistoryDatabase>> HistoryDatabase::open(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::unexpected(HistoryError::of(HistoryErrorKind::filesystem));
  std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (!create_private_folders(parent)) return std::unexpected(HistoryError::of(HistoryErrorKind::filesystem));
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(db_error(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "path holds a NUL byte"}));
  }

  auto connection = VELMORA_TRY(lift(sqlite::Connection::open(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)));
  connection.set_cache_capacity(16);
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
      auto any = VELMORA_TRY(lift(c.prepare("SELECT EXISTS (SELECT 1 FROM history_items LIMIT 1)")));
      page.has_any_items = VELMORA_TRY(lift(any.step())) && any.column_int64(0) != 0;
    }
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
    VELMORA_TRY_VOID(lift(s->bind_int64(8, static_cast<std::int64_t>(q.limit) + 1)));
    page.items = VELMORA_TRY(read_items(*s));
    if (page.items.size() > q.limit) {
      page.items.pop_back();
      const HistoryItem& last = page.items.back();
      page.next_cursor = types::HistoryCursor{last.created_at_ms, last.id};
    }
    return page;
  });
}

Result<HistoryItem> HistoryDatabase::get(std::string_view id) {
  if (!types::parse_uuid_text(id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) { return decode_item_by_id(c, id); });
}

Result<std::optional<HistoryItem>> HistoryDatabase::find_by_media_path(std::string_view path) {
  if (!is_absolute(path) || has_parent_component(path) || !core::unicode_text::is_valid_utf8(path)) {
    return std::unexpected(invalid_item());
  }
  return locked([&](sqlite::Connection& c) { return select_one(c, kByMediaPathSql, path); });
}

Result<void> HistoryDatabase::upsert(const HistoryItem& item) {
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

Result<HistoryItem> HistoryDatabase::rename(std::string_view id, std::string_view new_title) {
  if (!types::parse_uuid_text(id) || new_title.size() > kMaxRenameBytes || !core::unicode_text::is_valid_utf8(new_title)) {
    return std::unexpected(invalid_item());
  }
  std::string_view trimmed = core::unicode_text::trim_white_space(new_title);
  if (!acceptable_title(trimmed) || core::unicode_text::has_control_character(trimmed)) {
    return std::unexpected(invalid_item());
  }
  return locked([&](sqlite::Connection& c) -> Result<HistoryItem> {
    auto changed = VELMORA_TRY(run_change(c, "UPDATE history_items SET title = ?1 WHERE id = ?2", {trimmed, id}));
    if (changed != 1) return std::unexpected(invalid_item());
    return decode_item_by_id(c, id);
  });
}

Result<HistoryItem> HistoryDatabase::set_favorite(std::string_view id, bool favorite) {
  if (!types::parse_uuid_text(id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<HistoryItem> {
    auto changed =
        VELMORA_TRY(run_change(c, "UPDATE history_items SET favorite = ?2 WHERE id = ?1", {id}, favorite ? 1 : 0));
    if (changed != 1) return std::unexpected(invalid_item());
    return decode_item_by_id(c, id);
  });
}

Result<void> HistoryDatabase::delete_row(std::string_view id) {
  if (!types::parse_uuid_text(id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<void> {
    auto changed = VELMORA_TRY(run_change(c, "DELETE FROM history_items WHERE id = ?1", {id}));
    if (changed != 1) return std::unexpected(invalid_item());
    return {};
  });
}

Result<std::uint64_t> HistoryDatabase::delete_recording_session_rows(std::string_view session_id) {
  if (!types::parse_uuid_text(session_id)) return std::unexpected(invalid_item());
  return locked([&](sqlite::Connection& c) -> Result<std::uint64_t> {
    auto removed = VELMORA_TRY(run_change(
        c, "DELETE FROM history_items WHERE kind = 'recording' AND source_session_id = ?1", {session_id}));
    return static_cast<std::uint64_t>(removed);
  });
}

}  // namespace velmora::history::database
