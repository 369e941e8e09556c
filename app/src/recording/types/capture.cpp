/*
 * Converts the clock, the deliverables and the finished recording between JSON and their structs,
 * and compares two lists of deliverables. The readers go top down from read_recorded_video, extend
 * the path at each level so that an error names its place, and stop at the first failure. The
 * record source travels down with them, because the accepted form of some words depends on it. The
 * to_json functions write the same member names that the readers look up.
 */
#include "recording/types/capture.h"


#include "core/path_components.h"
#include "core/try.h"
#include "recording/types/field_words.h"

namespace velmora::recording::types {
namespace {
// The name lists here have 3, 8 and 4 entries, the same numbers the readers pass to array_size. A
// member added to a list needs that number, the reader and the writer changed with it.
constexpr std::string_view kClockMembers[] = {"epochHostTimeNs", "captureDurationMs", "programDurationMs"};
constexpr std::string_view kDeliverableMembers[] = {"id",        "kind",        "path",         "durationMs",
                                                    "sizeBytes", "widthPixels", "heightPixels", "codec"};
constexpr std::string_view kVideoMembers[] = {"sessionId", "clock", "tracks", "deliverables"};

// An empty value is written as null, so the key is still present in the output.
Json optional_number(const std::optional<std::uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }


}  // namespace

// Only the program duration is required; the epoch and the capture duration may stay empty. The
// state machine relies on the program duration when it raises the active duration on completion.
Result<CaptureSessionClock> read_clock(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kClockMembers));
  VELMORA_TRY_VOID(f.array_size(3, 3));
  CaptureSessionClock c;
  c.epoch_host_time_ns = VELMORA_TRY(f.optional<std::uint64_t>("epochHostTimeNs"));
  c.capture_duration_ms = VELMORA_TRY(f.optional<std::uint64_t>("captureDurationMs"));
  c.program_duration_ms = VELMORA_TRY(f.required<std::uint64_t>("programDurationMs"));
  return c;
}

// Null is a success with no clock, distinct from an error. Any other value must read as a whole
// clock, or the error is passed on.
Result<std::optional<CaptureSessionClock>> read_optional_clock(const Json& value, std::string_view path) {
  if (value.is_null()) return std::optional<CaptureSessionClock>{};
  return std::optional<CaptureSessionClock>{VELMORA_TRY(read_clock(value, path))};
}

Result<CaptureDeliverablePayload> read_deliverable(const Json& value, std::string_view path, RecordSource source) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kDeliverableMembers));
  VELMORA_TRY_VOID(f.array_size(8, 8));
  CaptureDeliverablePayload d;
  d.id = VELMORA_TRY(f.required<std::string>("id"));
  // Event lines may carry a kind in the null_or_empty_object form, while other sources are held to
  // null_only. The codec below takes no such choice and is read alike for both.
  d.kind = VELMORA_TRY(required_word(f, "kind", kDeliverableKindWords,
                                     source == RecordSource::event_line ? WordObject::null_or_empty_object
                                                                        : WordObject::null_only));
  d.path = VELMORA_TRY(f.required<std::string>("path"));
  d.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
  d.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
  d.width_pixels = VELMORA_TRY(f.required<std::uint32_t>("widthPixels"));
  d.height_pixels = VELMORA_TRY(f.required<std::uint32_t>("heightPixels"));
  d.codec = VELMORA_TRY(required_word(f, "codec", kCodecWords));
  return d;
}

Result<std::vector<CaptureDeliverablePayload>> read_deliverables(const Json& value, std::string_view path,
                                                                 RecordSource source) {
  // An empty array gives an empty list, but null or an object is refused.
  if (!value.is_array()) return core::json::fail(JsonErrorCode::not_an_array, path);
  std::vector<CaptureDeliverablePayload> out;
  // One bad element fails the whole list, and nothing read before it is returned. The index joins
  // the path, so a fault in the third deliverable is reported under index 2.
  for (std::size_t i = 0; i < value.size(); ++i)
    out.push_back(VELMORA_TRY(read_deliverable(value[i], core::json::path_join(path, i), source)));
  return out;
}

Result<RecordedVideoPayload> read_recorded_video(const Json& value, std::string_view path, RecordSource source) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kVideoMembers));
  VELMORA_TRY_VOID(f.array_size(4, 4));
  RecordedVideoPayload v;
  v.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  // The nested values are looked up as raw JSON and handed to their own readers. The null check
  // has to come before the dereference, and it reports the missing member under its full path.
  const Json* clock = f.find("clock");
  if (clock == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("clock"));
  v.clock = VELMORA_TRY(read_clock(*clock, f.member_path("clock")));
  const Json* tracks = f.find("tracks");
  if (tracks == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("tracks"));
  // Tracks and deliverables both receive the source; the clock has no word whose form depends on
  // it.
  v.tracks = VELMORA_TRY(read_tracks(*tracks, f.member_path("tracks"), source));
  const Json* deliverables = f.find("deliverables");
  if (deliverables == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("deliverables"));
  v.deliverables = VELMORA_TRY(read_deliverables(*deliverables, f.member_path("deliverables"), source));
  return v;
}

Json to_json(const CaptureSessionClock& c) {
  Json j = Json::object();
  j["epochHostTimeNs"] = optional_number(c.epoch_host_time_ns);
  j["captureDurationMs"] = optional_number(c.capture_duration_ms);
  j["programDurationMs"] = c.program_duration_ms;
  return j;
}

// Fills an object the caller owns, so these eight members can stand beside others in the same
// object.
void append_deliverable_members(Json& j, const CaptureDeliverablePayload& d) {
  j["id"] = d.id;
  j["kind"] = core::json::word_of(d.kind, kDeliverableKindWords);
  j["path"] = d.path;
  j["durationMs"] = d.duration_ms;
  j["sizeBytes"] = d.size_bytes;
  j["widthPixels"] = d.width_pixels;
  j["heightPixels"] = d.height_pixels;
  // The codec goes through its own writer, unlike the kind, which is written straight from its
  // word table.
  write_codec_field(j, "codec", d.codec);
}

Json to_json(const CaptureDeliverablePayload& d) {
  Json j = Json::object();
  append_deliverable_members(j, d);
  return j;
}

// An empty list becomes an empty array, not null, which read_deliverables would refuse.
Json to_json(const std::vector<CaptureDeliverablePayload>& list) {
  Json a = Json::array();
  for (const auto& d : list) a.push_back(to_json(d));
  return a;
}

Json to_json(const RecordedVideoPayload& v) {
  Json j = Json::object();
  j["sessionId"] = v.session_id;
  j["clock"] = to_json(v.clock);
  j["tracks"] = to_json(v.tracks);
  j["deliverables"] = to_json(v.deliverables);
  return j;
}

// Forwards to the core comparison, so the rules for when two paths are equal are kept in one
// place.
bool same_path(std::string_view a, std::string_view b) { return core::same_path(a, b); }

// Order counts: the lists A, B and B, A differ even with equal entries, and two empty lists are
// the same. The size check comes first because the loop indexes both lists by the length of the
// first. Paths go through same_path, while all other members must match exactly.
bool same_deliverables(const std::vector<CaptureDeliverablePayload>& a, const std::vector<CaptureDeliverablePayload>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.id != y.id || x.kind != y.kind || !same_path(x.path, y.path) || x.duration_ms != y.duration_ms ||
        x.size_bytes != y.size_bytes || x.width_pixels != y.width_pixels || x.height_pixels != y.height_pixels ||
        x.codec != y.codec)
      return false;
  }
  return true;
}

}  // namespace velmora::recording::types
