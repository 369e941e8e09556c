/*
 * Turns history records into JSON and back, and holds the word tables, the UUID text forms and the
 * rules tying an item's kind to its media. The readers first pass through exact_object_or_array
 * and then take members one at a time, giving up at the first that fails. On the writing side only
 * file paths can fail, and such a failure travels from the path helpers through the item to the
 * whole page.
 */
#include "history/types.h"

#include <array>
#include <cctype>

#include "core/try.h"
#include "core/unicode_text.h"
#include "history/word_reader.h"

namespace velmora::history::types {

using core::json::Fields;
using core::json::JsonErrorCode;

namespace {

// Indexed by the enumerator's value, and a found index is cast back to the enum. The order must
// therefore match HistoryKind; a new kind needs its word at the same position.
constexpr std::string_view kKindWords[] = {"screenshot", "recording", "videoExport"};
// This table and the extensions below follow the order of HistoryMimeType, so the three must
// change together.
constexpr std::string_view kMimeTexts[] = {"image/png", "image/jpeg", "image/gif", "video/mp4"};
constexpr std::string_view kMimeExtensions[] = {"png", "jpg", "gif", "mp4"};

// A record read from an array must have exactly its member count.
JsonResult<Fields> exact_object_or_array(const Json& value, std::string_view path,
                                         std::span<const std::string_view> declared) {
  // A cursor declares two members, so an array of one or three elements is refused here. Objects
  // are not counted.
  if (value.is_array() && value.size() != declared.size()) {
    return core::json::fail(JsonErrorCode::invalid_value, path);
  }
  return Fields::object_or_array(value, path, declared);
}

// Optional members: absent or null is none.
JsonResult<std::optional<HistoryKind>> optional_kind(const Fields& fields, std::string_view key) {
  const Json* member = fields.find(key);
  if (member == nullptr || member->is_null()) return std::optional<HistoryKind>{};
  // A member that is present but holds an unknown word is an error, not none, so a mistyped filter
  // does not silently widen the query.
  auto kind = word_reader::read_enum<HistoryKind>(*member, fields.member_path(key), kKindWords);
  if (!kind) return std::unexpected(kind.error());
  return std::optional<HistoryKind>{*kind};
}

// JSON text has to be UTF-8, while a file path may hold other bytes. The error names the member,
// such as "mediaPath", and not the path's content.
JsonResult<Json> path_text(const std::string& path, std::string_view key) {
  if (!core::unicode_text::is_valid_utf8(path)) return core::json::fail(JsonErrorCode::invalid_value, key);
  return Json(path);
}

JsonResult<Json> optional_path_text(const std::optional<std::string>& path, std::string_view key) {
  if (!path) return Json(nullptr);
  return path_text(*path, key);
}

template <class T>
Json optional_number(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The cast has no range check: the argument must be one of the declared enumerators. The same goes
// for mime_text and mime_extension.
std::string_view kind_word(HistoryKind kind) { return kKindWords[static_cast<std::size_t>(kind)]; }

std::optional<HistoryKind> kind_from_word(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kKindWords); ++i) {
    if (kKindWords[i] == word) return static_cast<HistoryKind>(i);
  }
  return std::nullopt;
}

std::string_view mime_text(HistoryMimeType mime) { return kMimeTexts[static_cast<std::size_t>(mime)]; }

std::optional<HistoryMimeType> mime_from_text(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kMimeTexts); ++i) {
    if (kMimeTexts[i] == text) return static_cast<HistoryMimeType>(i);
  }
  return std::nullopt;
}

std::string_view mime_extension(HistoryMimeType mime) { return kMimeExtensions[static_cast<std::size_t>(mime)]; }

std::optional<core::Uuid> parse_uuid_text(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  // The length picks the form: 45 is the 9-character prefix plus 36, 38 is 36 plus two braces, and
  // 32 is bare digits. Text that fits none of these goes to Uuid::parse unchanged.
  if (text.size() == 45 && text.starts_with(kUrn)) {
    text.remove_prefix(kUrn.size());
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  } else if (text.size() == 32) {
    std::string hyphenated;
    hyphenated.reserve(36);
    for (std::size_t i = 0; i < 32; ++i) {
      // Hyphens go in ahead of digits 8, 12, 16 and 20, which gives the groups 8-4-4-4-12.
      if (i == 8 || i == 12 || i == 16 || i == 20) hyphenated += '-';
      // Without this check, a 32-character text with hyphens of its own would be passed on with
      // more added.
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      hyphenated += text[i];
    }
    return core::Uuid::parse(hyphenated);
  }
  return core::Uuid::parse(text);
}

bool is_canonical_uuid(std::string_view text) {
  auto uuid = parse_uuid_text(text);
  // Upper-case, braced, prefixed and unhyphenated forms parse, but differ from to_string() and so
  // are not canonical.
  return uuid && uuid->to_string() == text;
}

bool kind_rules_hold(const HistoryItem& item) {
  // The time must lie strictly before the end: with a duration of 5000 ms, 4999 passes and 5000
  // does not. A duration of 0 leaves no valid time, and a time without a duration fails.
  const bool thumbnail_time_ok =
      !item.thumbnail_time_ms || (item.duration_ms && *item.thumbnail_time_ms < *item.duration_ms);
  switch (item.kind) {
    case HistoryKind::screenshot:
      return (item.mime_type == HistoryMimeType::png || item.mime_type == HistoryMimeType::jpeg) &&
             !item.duration_ms && !item.thumbnail_time_ms;
    case HistoryKind::recording:
      return item.mime_type == HistoryMimeType::mp4 && item.duration_ms && thumbnail_time_ok;
    case HistoryKind::video_export:
      return (item.mime_type == HistoryMimeType::gif || item.mime_type == HistoryMimeType::mp4) &&
             item.duration_ms && thumbnail_time_ok;
  }
  // Reached only when kind holds a value outside the enumerators, as every declared kind returns
  // above.
  return false;
}

JsonResult<Json> HistoryItem::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["kind"] = kind_word(kind);
  out["createdAtMs"] = created_at_ms;
  out["title"] = title;
  out["mediaPath"] = VELMORA_TRY(path_text(media_path, "mediaPath"));
  out["thumbnailPath"] = VELMORA_TRY(optional_path_text(thumbnail_path, "thumbnailPath"));
  out["mimeType"] = mime_text(mime_type);
  out["widthPixels"] = width_pixels;
  out["heightPixels"] = height_pixels;
  out["durationMs"] = optional_number(duration_ms);
  out["thumbnailTimeMs"] = optional_number(thumbnail_time_ms);
  out["sizeBytes"] = size_bytes;
  out["favorite"] = favorite;
  out["managed"] = managed;
  out["missing"] = missing;
  out["sourceSessionId"] = source_session_id ? Json(*source_session_id) : Json(nullptr);
  out["editProjectPath"] = VELMORA_TRY(optional_path_text(edit_project_path, "editProjectPath"));
  return out;
}

JsonResult<HistoryCursor> HistoryCursor::from_json(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"createdAtMs", "id"};
  auto fields = VELMORA_TRY(exact_object_or_array(value, path, kDeclared));
  HistoryCursor cursor;
  cursor.created_at_ms = VELMORA_TRY(fields.required<std::int64_t>("createdAtMs"));
  cursor.id = VELMORA_TRY(fields.required<std::string>("id"));
  return cursor;
}

// Has no step that can fail, so it returns Json itself where records with paths return a result.
Json HistoryCursor::to_json() const {
  Json out = Json::object();
  out["createdAtMs"] = created_at_ms;
  out["id"] = id;
  return out;
}

JsonResult<Json> HistoryPage::to_json() const {
  Json items_json = Json::array();
  // One item with an unwritable path fails the page; no shortened list is returned that would hide
  // the loss.
  for (const auto& item : items) items_json.push_back(VELMORA_TRY(item.to_json()));
  Json out = Json::object();
  out["items"] = std::move(items_json);
  out["nextCursor"] = next_cursor ? next_cursor->to_json() : Json(nullptr);
  out["hasAnyItems"] = has_any_items;
  return out;
}

JsonResult<HistoryQuery> HistoryQuery::from_json(const Json& value, std::string_view path) {
  // The array form needs all seven elements, with null in the places of optional members that are
  // not set.
  static constexpr std::string_view kDeclared[] = {"search",          "kind",  "favoritesOnly", "createdFromMs",
                                                   "createdBeforeMs", "after", "limit"};
  auto fields = VELMORA_TRY(exact_object_or_array(value, path, kDeclared));
  HistoryQuery query;
  // Required members are read first so that a missing `favoritesOnly` is the
  // error reported, ahead of `limit` and of any optional member.
  query.favorites_only = VELMORA_TRY(fields.required<bool>("favoritesOnly"));
  query.limit = VELMORA_TRY(fields.required<std::uint32_t>("limit"));
  query.search = VELMORA_TRY(fields.optional<std::string>("search"));
  query.kind = VELMORA_TRY(optional_kind(fields, "kind"));
  query.created_from_ms = VELMORA_TRY(fields.optional<std::int64_t>("createdFromMs"));
  query.created_before_ms = VELMORA_TRY(fields.optional<std::int64_t>("createdBeforeMs"));
  query.after = VELMORA_TRY(fields.optional<HistoryCursor>("after"));
  return query;
}

JsonResult<HistoryDeleteRequest> HistoryDeleteRequest::from_json(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"id", "deleteFile"};
  auto fields = VELMORA_TRY(exact_object_or_array(value, path, kDeclared));
  HistoryDeleteRequest request;
  request.id = VELMORA_TRY(fields.required<std::string>("id"));
  // Required, so a request that leaves it out is refused instead of falling back to the field's
  // default of false.
  request.delete_file = VELMORA_TRY(fields.required<bool>("deleteFile"));
  return request;
}

Json HistoryBatchDeleteResult::to_json() const {
  Json out = Json::object();
  out["deletedIds"] = deleted_ids;
  out["failedIds"] = failed_ids;
  return out;
}

}  // namespace velmora::history::types
