/*
 * Turns the JSON arguments of the history and delivery commands into typed records, member by
 * member, and gives up at the first one that cannot be read. The cursor, the query and the delete
 * request are read as objects. The Finder metadata and the preview rectangle also accept an array
 * and pass their list of member names to a further check. Ranges and meaning are left to the code
 * that uses the records.
 */
#include "history/arguments/delivery_arguments.h"

#include "core/try.h"

namespace velmora::history::arguments {

using bridge::read_word_member;
using core::json::Fields;
using core::json::Json;

core::json::Result<HistoryCursor> HistoryCursor::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(value, path));
  HistoryCursor out;
  out.created_at_ms = VELMORA_TRY(fields.required<std::int64_t>("createdAtMs"));
  out.id = VELMORA_TRY(fields.required<std::string>("id"));
  return out;
}

core::json::Result<HistoryQuery> HistoryQuery::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(value, path));
  HistoryQuery out;
  out.search = VELMORA_TRY(fields.optional<std::string>("search"));
  // An absent kind and an explicit null both leave the filter unset; any other value must be one
  // of the HistoryKind words.
  if (const Json* kind = fields.find("kind"); kind != nullptr && !kind->is_null()) {
    out.kind = VELMORA_TRY(read_word_member<HistoryKind>(*kind, fields.member_path("kind")));
  }
  out.favorites_only = VELMORA_TRY(fields.required<bool>("favoritesOnly"));
  out.created_from_ms = VELMORA_TRY(fields.optional<std::int64_t>("createdFromMs"));
  out.created_before_ms = VELMORA_TRY(fields.optional<std::int64_t>("createdBeforeMs"));
  out.after = VELMORA_TRY(fields.optional<HistoryCursor>("after"));
  out.limit = VELMORA_TRY(fields.required<std::uint32_t>("limit"));
  return out;
}

core::json::Result<HistoryDeleteRequest> HistoryDeleteRequest::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(value, path));
  HistoryDeleteRequest out;
  out.id = VELMORA_TRY(fields.required<std::string>("id"));
  out.delete_file = VELMORA_TRY(fields.required<bool>("deleteFile"));
  return out;
}

core::json::Result<FinderMetadata> FinderMetadata::from_json(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"schemaVersion", "tags", "comment"};
  // An array must have one element for each declared name, so one of two or four elements is
  // refused at the path of the value itself.
  if (value.is_array() && value.size() != std::size(kDeclared)) {
    return core::json::fail(core::json::JsonErrorCode::invalid_value, path);
  }
  auto fields = VELMORA_TRY(Fields::object_or_array(value, path, kDeclared));
  VELMORA_TRY_VOID(fields.only(kDeclared));
  FinderMetadata out;
  out.schema_version = VELMORA_TRY(fields.required<std::uint32_t>("schemaVersion"));
  out.tags = VELMORA_TRY(fields.required<std::vector<std::string>>("tags"));
  out.comment = VELMORA_TRY(fields.required<std::string>("comment"));
  return out;
}

// Writes the same three member names that from_json requires, so the two must change together.
Json FinderMetadata::to_json() const {
  Json out = Json::object();
  out["schemaVersion"] = schema_version;
  out["tags"] = tags;
  out["comment"] = comment;
  return out;
}

core::json::Result<PreviewRect> PreviewRect::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> kMembers = {"x", "y", "width", "height"};
  auto fields = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  // Four elements is both the least and the most for the array form. The sign of the numbers is
  // not looked at here.
  VELMORA_TRY_VOID(fields.array_size(4, 4));
  VELMORA_TRY_VOID(fields.only(kMembers));
  PreviewRect out;
  out.x = VELMORA_TRY(fields.required<double>("x"));
  out.y = VELMORA_TRY(fields.required<double>("y"));
  out.width = VELMORA_TRY(fields.required<double>("width"));
  out.height = VELMORA_TRY(fields.required<double>("height"));
  return out;
}

}  // namespace velmora::history::arguments
