#pragma once
// The history records as they cross to the web interface: items, pages with
// their keyset cursor, the library query, batch delete requests and results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/uuid.h"

namespace velmora::history::types {

using core::json::Json;
template <class T>
using JsonResult = core::json::Result<T>;

enum class HistoryKind { screenshot, recording, video_export };
enum class HistoryMimeType { png, jpeg, gif, mp4 };

std::string_view kind_word(HistoryKind kind);
std::optional<HistoryKind> kind_from_word(std::string_view word);
std::string_view mime_text(HistoryMimeType mime);
std::optional<HistoryMimeType> mime_from_text(std::string_view text);
// "png", "jpg", "gif", "mp4".
std::string_view mime_extension(HistoryMimeType mime);

// Ids are kept as text exactly as stored. A history id "parses as a UUID" in
// any standard text form: 36-character hyphenated, 32 hex digits, braced, or
// the "urn:uuid:" form, with hex digits in either case.
std::optional<core::Uuid> parse_uuid_text(std::string_view text);
// Parses, and equals its own lower-case hyphenated spelling.
bool is_canonical_uuid(std::string_view text);

struct HistoryItem {
  std::string id;
  HistoryKind kind = HistoryKind::screenshot;
  std::int64_t created_at_ms = 0;
  std::string title;
  std::string media_path;
  std::optional<std::string> thumbnail_path;
  HistoryMimeType mime_type = HistoryMimeType::png;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> thumbnail_time_ms;
  std::uint64_t size_bytes = 0;
  bool favorite = false;
  bool managed = false;
  bool missing = false;
  std::optional<std::string> source_session_id;
  std::optional<std::string> edit_project_path;

  // All seventeen keys, absent values as null. A path that is not UTF-8 fails
  // the whole item.
  JsonResult<Json> to_json() const;
  bool operator==(const HistoryItem&) const = default;
};

// The kind table shared by writing and reading: allowed media types, duration
// present exactly for videos, thumbnail time only on videos and before the end.
bool kind_rules_hold(const HistoryItem& item);

struct HistoryCursor {
  std::int64_t created_at_ms = 0;
  std::string id;

  static JsonResult<HistoryCursor> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const HistoryCursor&) const = default;
};

struct HistoryPage {
  std::vector<HistoryItem> items;
  std::optional<HistoryCursor> next_cursor;
  bool has_any_items = false;

  JsonResult<Json> to_json() const;
};

// Read only; the bounds of a query are the store's to check.
struct HistoryQuery {
  std::optional<std::string> search;
  std::optional<HistoryKind> kind;
  bool favorites_only = false;
  std::optional<std::int64_t> created_from_ms;
  std::optional<std::int64_t> created_before_ms;
  std::optional<HistoryCursor> after;
  std::uint32_t limit = 0;

  static JsonResult<HistoryQuery> from_json(const Json& value, std::string_view path);
};

struct HistoryDeleteRequest {
  std::string id;
  bool delete_file = false;

  static JsonResult<HistoryDeleteRequest> from_json(const Json& value, std::string_view path);
};

struct HistoryBatchDeleteResult {
  std::vector<std::string> deleted_ids;
  std::vector<std::string> failed_ids;

  Json to_json() const;
};

}  // namespace velmora::history::types
