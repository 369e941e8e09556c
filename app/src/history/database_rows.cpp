/*
 * Turns the current row of a SQLite statement into a HistoryItem in two stages, and runs single
 * changes. The column readers check storage type and range and fill a RawItem by position;
 * raw_to_item then applies the model's rules, looks at the media file on disk and builds the item.
 * A column of the wrong type or range ends as a database error with a message, a broken model rule
 * as an invalid-database error. A statement must stand on a row before it is decoded, which
 * read_items and select_one see to by stepping it first.
 */
#include "history/database_rows.h"

#include <sys/stat.h>

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/try.h"
#include "core/unicode_text.h"
#include "history/database_checks.h"
#include "history/database_statements.h"
#include "history/path_rules.h"

namespace velmora::history::database {

namespace {

HistoryError mismatch(std::string message) {
  return HistoryError::sqlite(sqlite::Connection::mismatch(std::move(message)));
}

}  // namespace

// The storage type is checked before the text is fetched, because SQLite converts a number to text
// on request and would hide the wrong type.
Result<std::string> text_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) != sqlite::ColumnType::text) {
    return std::unexpected(mismatch(fmt::format("column {} is not text", i)));
  }
  std::string text = s.column_text(i);
  // SQLite does not check the encoding of stored text, so malformed bytes are stopped here before
  // they reach an item.
  if (!core::unicode_text::is_valid_utf8(text)) {
    return std::unexpected(mismatch(fmt::format("column {} is not UTF-8", i)));
  }
  return text;
}

Result<std::int64_t> integer_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) != sqlite::ColumnType::integer) {
    return std::unexpected(mismatch(fmt::format("column {} is not an integer", i)));
  }
  return s.column_int64(i);
}

namespace {

// One row as stored, before the model's rules are applied. Durations and sizes stay signed so that
// a negative value can still be seen, and the kind and MIME type stay plain words.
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

// Only NULL gives an empty value; an integer or a blob in the column still fails through
// text_column.
Result<std::optional<std::string>> optional_text_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) == sqlite::ColumnType::null) return std::optional<std::string>{};
  return VELMORA_TRY(text_column(s, i));
}

Result<std::optional<std::int64_t>> optional_integer_column(const sqlite::Statement& s, int i) {
  if (s.column_type(i) == sqlite::ColumnType::null) return std::optional<std::int64_t>{};
  return VELMORA_TRY(integer_column(s, i));
}

// Range-checks before narrowing: 4294967295 passes, while 4294967296 would wrap to 0 in the cast
// and is refused instead.
Result<std::uint32_t> u32_column(const sqlite::Statement& s, int i) {
  std::int64_t v = VELMORA_TRY(integer_column(s, i));
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(mismatch(fmt::format("column {} is out of range", i)));
  }
  return static_cast<std::uint32_t>(v);
}

// The indexes are positions in the SELECT list, so this works only for statements that list
// HISTORY_COLUMNS in its order. Moving a column there means renumbering here.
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

// Takes the row by value so its strings can be moved into the item. Negative numbers are refused
// before the casts to unsigned, where -1 would turn into 18446744073709551615.
Result<types::HistoryItem> raw_to_item(RawItem raw) {
  if (!types::parse_uuid_text(raw.id)) return std::unexpected(invalid_database());
  if (raw.duration_ms && *raw.duration_ms < 0) return std::unexpected(invalid_database());
  if (raw.thumbnail_time_ms && *raw.thumbnail_time_ms < 0) return std::unexpected(invalid_database());
  if (raw.size_bytes < 0) return std::unexpected(invalid_database());

  types::HistoryItem item;
  // Must run before media_path is moved out of raw below. A missing file only sets this flag; the
  // row is still returned.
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

  // These rules are tested on the finished item because kind_rules_hold needs the kind and its
  // related fields together. Size, width and height must be above zero, not merely non-negative.
  if (item.created_at_ms <= 0 || !acceptable_title(item.title) || !path_rules::is_absolute(item.media_path) ||
      item.size_bytes == 0 || item.height_pixels == 0 || item.width_pixels == 0 || !types::kind_rules_hold(item)) {
    return std::unexpected(invalid_database());
  }
  return item;
}

}  // namespace

// Starts with a step, so a row the statement already stands on would be skipped. On a failure the
// items read so far are dropped, not returned.
Result<std::vector<types::HistoryItem>> read_items(sqlite::Statement& s) {
  std::vector<types::HistoryItem> items;
  while (VELMORA_TRY(lift(s.step()))) {
    RawItem raw = VELMORA_TRY(decode_raw_item(s));
    items.push_back(VELMORA_TRY(raw_to_item(std::move(raw))));
  }
  return items;
}

// Reads the first row and ignores later ones, so it suits lookups on a unique column. No row is a
// success with an empty value, which keeps "not found" apart from a row that cannot be read.
Result<std::optional<types::HistoryItem>> select_one(sqlite::Connection& c, std::string_view sql,
                                                     std::string_view key) {
  auto s = VELMORA_TRY(lift(c.cached(sql)));
  VELMORA_TRY_VOID(lift(s->bind_text(1, key)));
  if (!VELMORA_TRY(lift(s->step()))) return std::optional<types::HistoryItem>{};
  RawItem raw = VELMORA_TRY(decode_raw_item(*s));
  return std::optional<types::HistoryItem>{VELMORA_TRY(raw_to_item(std::move(raw)))};
}

// A missing id answers invalid_item, while a row that exists but breaks the model keeps its own
// error from select_one.
Result<types::HistoryItem> decode_item_by_id(sqlite::Connection& c, std::string_view id) {
  auto item = VELMORA_TRY(select_one(c, kByIdSql, id));
  if (!item) return std::unexpected(invalid_item());
  return std::move(*item);
}

// SQLite parameters count from 1, so the texts take ?1, ?2 and so on. With two texts, the trailing
// integer goes to ?3.
Result<std::int64_t> run_change(sqlite::Connection& c, std::string_view sql,
                                std::initializer_list<std::string_view> texts,
                                std::optional<std::int64_t> trailing_integer) {
  auto s = VELMORA_TRY(lift(c.prepare(sql)));
  int index = 1;
  for (auto text : texts) VELMORA_TRY_VOID(lift(s.bind_text(index++, text)));
  if (trailing_integer) VELMORA_TRY_VOID(lift(s.bind_int64(index, *trailing_integer)));
  VELMORA_TRY(lift(s.step()));
  // Must follow the step at once: SQLite reports the count of the latest completed change on the
  // connection, so another change in between would replace it.
  return c.changes();
}

}  // namespace velmora::history::database
