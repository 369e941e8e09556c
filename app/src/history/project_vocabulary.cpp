/*
 * Reads and writes the project's enum words and content edges as JSON. read_word looks a word up
 * in the Words list of its enum, and ContentEdge uses it for the axis while its numbers are read
 * as plain members.
 */
#include "history/project_vocabulary.h"

#include "core/try.h"
#include "history/word_reader.h"

namespace velmora::history::project_vocabulary {

using core::json::Json;
using core::json::JsonErrorCode;

template <class E>
core::json::Result<E> read_word(const Json& value, std::string_view path) {
  return word_reader::read_enum<E>(value, path, Words<E>::list);
}

// The template body is visible only here, so each enum that other sources read needs its own
// instantiation; without one they fail to link.
template core::json::Result<WindowFrame> read_word<WindowFrame>(const Json&, std::string_view);
template core::json::Result<BackgroundKind> read_word<BackgroundKind>(const Json&, std::string_view);
template core::json::Result<BackgroundSpacing> read_word<BackgroundSpacing>(const Json&, std::string_view);
template core::json::Result<ImageFormat> read_word<ImageFormat>(const Json&, std::string_view);
template core::json::Result<ColorSpace> read_word<ColorSpace>(const Json&, std::string_view);
template core::json::Result<EdgeAxis> read_word<EdgeAxis>(const Json&, std::string_view);

core::json::Result<ContentEdge> ContentEdge::from_json(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"axis", "position", "start", "end"};
  // An array has no member names, so its length must be exactly four before the values are matched
  // by position to kDeclared.
  if (value.is_array() && value.size() != std::size(kDeclared)) {
    return core::json::fail(JsonErrorCode::invalid_value, path);
  }
  auto fields = VELMORA_TRY(core::json::Fields::object_or_array(value, path, kDeclared));
  // The axis is fetched by hand because it goes through read_word; a failure names the member's
  // own path.
  const Json* axis = fields.find("axis");
  if (axis == nullptr) return core::json::fail(JsonErrorCode::missing_member, fields.member_path("axis"));
  ContentEdge edge;
  edge.axis = VELMORA_TRY(read_word<EdgeAxis>(*axis, fields.member_path("axis")));
  edge.position = VELMORA_TRY(fields.required<double>("position"));
  edge.start = VELMORA_TRY(fields.required<double>("start"));
  edge.end = VELMORA_TRY(fields.required<double>("end"));
  return edge;
}

// Writes the object form, even for an edge that was read from an array.
Json ContentEdge::to_json() const {
  Json out = Json::object();
  out["axis"] = word(axis);
  out["position"] = position;
  out["start"] = start;
  out["end"] = end;
  return out;
}

}  // namespace velmora::history::project_vocabulary
