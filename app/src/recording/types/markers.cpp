/*
 * Reads and writes timeline markers and rejected ranges, singly and as lists. The list readers
 * pass a single-item reader to one shared template, and the list writers do the same through the
 * to_json overloads. Output has two routes, a Json value or a JsonStream, and both must produce
 * the same members, so a change to one needs the same change in the other. No reader compares
 * times: a range with its start after its end still reads.
 */
#include "recording/types/markers.h"

#include "core/try.h"
#include "recording/types/field_words.h"

namespace velmora::recording::types {
namespace {
// The order gives the positions in the array form, so the optional members have to stay last.
constexpr std::string_view kMarkerMembers[] = {"id", "timestampMs", "kind", "label"};
constexpr std::string_view kRangeMembers[] = {"id", "startMs", "endMs"};

// The item type is named by the caller and read_one has to return exactly that type. The first
// item that fails ends the reading and its error is returned, with the index in the path; items
// already read are dropped. An empty array gives an empty vector.
template <class T>
Result<std::vector<T>> read_list(const Json& value, std::string_view path,
                                 Result<T> (*read_one)(const Json&, std::string_view)) {
  if (!value.is_array()) return core::json::fail(JsonErrorCode::not_an_array, path);
  std::vector<T> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(VELMORA_TRY(read_one(value[i], core::json::path_join(path, i))));
  return out;
}

// Picks the to_json overload by item type, so a new item type needs only its own to_json to be
// usable here.
template <class T>
Json list_json(const std::vector<T>& items) {
  Json a = Json::array();
  for (const auto& item : items) a.push_back(to_json(item));
  return a;
}
}  // namespace

Result<RecordingMarkerKind> read_marker_kind(const Json& value, std::string_view path) {
  return core::json::read_word(value, path, kMarkerKindWords);
}

Result<RecordingMarker> read_marker(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kMarkerMembers));
  // Two to four elements: ["m1", 1500] is complete and gives a normal marker without a label,
  // while a label in the array form needs the kind before it.
  VELMORA_TRY_VOID(f.array_size(2, 4));
  RecordingMarker m;
  m.id = VELMORA_TRY(f.required<std::string>("id"));
  m.timestamp_ms = VELMORA_TRY(f.required<std::uint64_t>("timestampMs"));
  // A missing kind is normal; in the array form a missing third element too.
  m.kind = VELMORA_TRY(defaulted_word(f, "kind", kMarkerKindWords, RecordingMarkerKind::normal));
  m.label = VELMORA_TRY(f.optional<std::string>("label"));
  return m;
}

Result<RecordingRejectedRange> read_rejected_range(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kRangeMembers));
  VELMORA_TRY_VOID(f.array_size(3, 3));
  RecordingRejectedRange r;
  r.id = VELMORA_TRY(f.required<std::string>("id"));
  r.start_ms = VELMORA_TRY(f.required<std::uint64_t>("startMs"));
  r.end_ms = VELMORA_TRY(f.required<std::uint64_t>("endMs"));
  return r;
}

Result<std::vector<RecordingMarker>> read_markers(const Json& value, std::string_view path) {
  return read_list<RecordingMarker>(value, path, &read_marker);
}

Result<std::vector<RecordingRejectedRange>> read_rejected_ranges(const Json& value, std::string_view path) {
  return read_list<RecordingRejectedRange>(value, path, &read_rejected_range);
}

Json to_json(const RecordingMarker& m) {
  Json j = Json::object();
  j["id"] = m.id;
  j["timestampMs"] = m.timestamp_ms;
  j["kind"] = core::json::word_of(m.kind, kMarkerKindWords);
  // An absent label leaves the key out; it is not written as null. stream_markers keeps the same
  // rule.
  if (m.label) j["label"] = *m.label;
  return j;
}

Json to_json(const RecordingRejectedRange& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["startMs"] = r.start_ms;
  j["endMs"] = r.end_ms;
  return j;
}

Json to_json(const std::vector<RecordingMarker>& markers) { return list_json(markers); }
Json to_json(const std::vector<RecordingRejectedRange>& ranges) { return list_json(ranges); }

// Writes straight to the stream without building a Json array first. Each begin call needs its
// matching end call, also for an empty list, which comes out as [].
void stream_markers(core::json::JsonStream& out, const std::vector<RecordingMarker>& markers) {
  out.begin_array();
  for (const auto& m : markers) {
    out.begin_object();
    out.key("id").string(m.id).key("timestampMs").number(m.timestamp_ms);
    out.key("kind").string(core::json::word_of(m.kind, kMarkerKindWords));
    if (m.label) out.key("label").string(*m.label);
    out.end_object();
  }
  out.end_array();
}

void stream_rejected_ranges(core::json::JsonStream& out, const std::vector<RecordingRejectedRange>& ranges) {
  out.begin_array();
  for (const auto& r : ranges)
    out.begin_object().key("id").string(r.id).key("startMs").number(r.start_ms).key("endMs").number(r.end_ms).end_object();
  out.end_array();
}

// The member is written for an empty list too, as an empty array, so whoever reads the object
// finds the key either way.
void write_markers_field(Json& object, const std::vector<RecordingMarker>& markers) {
  object["markers"] = to_json(markers);
}
void write_rejected_ranges_field(Json& object, const std::vector<RecordingRejectedRange>& ranges) {
  object["rejectedRanges"] = to_json(ranges);
}

}  // namespace velmora::recording::types
