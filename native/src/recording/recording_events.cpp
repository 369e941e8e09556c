/*
 * Turns recorder events into JSON lines, and the clock, track and deliverable payloads into JSON
 * and back. An event goes through encoded_line to event_json, where the visitor picks the overload
 * for its type, starts from the shared envelope and adds that event's members, calling to_json on
 * nested payloads. Enum values pass through the word tables, which the payload readers also use.
 * Reading covers the payloads only; whole events are just written here.
 */
#include "recording/recording_events.h"

#include "core/json_words.h"
#include "core/try.h"

namespace velmora::native::recording {

using core::json::Fields;
using core::json::JsonErrorCode;
using core::json::Result;
using core::json::Words;

namespace {

// These words are what a reader of the lines sees, so renaming an enumerator is harmless while
// changing a string alters the format. The array size is part of the type: a new phase needs both
// a new row and a larger count.
constexpr Words<RecordingPhase, 10> kPhaseWords{{
    {"idle", RecordingPhase::idle},
    {"starting", RecordingPhase::starting},
    {"recording", RecordingPhase::recording},
    {"pausing", RecordingPhase::pausing},
    {"paused", RecordingPhase::paused},
    {"resuming", RecordingPhase::resuming},
    {"stopping", RecordingPhase::stopping},
    {"completed", RecordingPhase::completed},
    {"cancelling", RecordingPhase::cancelling},
    {"failed", RecordingPhase::failed},
}};
constexpr Words<CaptureTrackKind, 6> kTrackKindWords{{
    {"screenVideo", CaptureTrackKind::screenVideo},
    {"cameraVideo", CaptureTrackKind::cameraVideo},
    {"systemAudio", CaptureTrackKind::systemAudio},
    {"microphoneAudio", CaptureTrackKind::microphoneAudio},
    {"interactionEvents", CaptureTrackKind::interactionEvents},
    {"sensorData", CaptureTrackKind::sensorData},
}};
constexpr Words<CaptureTrackMediaType, 3> kMediaTypeWords{{
    {"video", CaptureTrackMediaType::video},
    {"audio", CaptureTrackMediaType::audio},
    {"data", CaptureTrackMediaType::data},
}};
constexpr Words<CaptureDeliverableKind, 1> kDeliverableKindWords{{
    {"shareVideo", CaptureDeliverableKind::shareVideo},
}};

// Separates two failures by code: a member that is not found gives missing_member, and one that is
// found but is not a string gives wrong_type. Only a string reaches read_word, which matches it
// against the table. The member path goes into the error so that it names the exact place in the
// document.
template <class E, std::size_t N>
Result<E> required_word(const Fields& f, std::string_view key, const Words<E, N>& words) {
  const Json* member = f.find(key);
  if (member == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path(key));
  if (!member->is_string()) return core::json::fail(JsonErrorCode::wrong_type, f.member_path(key));
  return core::json::read_word(*member, f.member_path(key), words);
}

// Unlike required_word, this counts an explicit null as a missing member. Any other value goes to
// read_codec, which judges its type and content.
Result<RecordingCodec> required_codec(const Fields& f, std::string_view key) {
  const Json* member = f.find(key);
  if (member == nullptr || member->is_null()) return core::json::fail(JsonErrorCode::missing_member, f.member_path(key));
  return read_codec(*member, f.member_path(key));
}

// An empty optional leaves the key out instead of writing null. A present zero is still written,
// since the test is on the optional and not on its value.
template <class T>
void put_optional(Json& j, std::string_view key, const std::optional<T>& value) {
  if (value) j[std::string(key)] = *value;
}

// The three members shared by all event kinds. The overloads below add theirs to the returned
// object, so they must not reuse these keys.
Json envelope(std::string_view event, const std::string& session_id) {
  return Json{{"schemaVersion", kRecordingSchemaVersion}, {"event", std::string(event)}, {"sessionId", session_id}};
}

template <class T>
Json array_of(const std::vector<T>& items) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json out = Json::array();
  for (const T& item : items) out.push_back(item.to_json());
  return out;
}

// One overload for each alternative of RecordingEvent. There is no catch-all, so adding an
// alternative without an overload here stops std::visit from compiling.
struct EventJson {
  Json operator()(const event::HealthChanged& e) const {
    Json j = envelope("healthChanged", e.session_id);
    j["health"] = e.health.to_json();
    return j;
  }
  Json operator()(const event::StateChanged& e) const {
    Json j = envelope("stateChanged", e.session_id);
    j["phase"] = word(e.phase);
    j["activeDurationMs"] = e.active_duration_ms;
    return j;
  }
  Json operator()(const event::Completed& e) const {
    Json j = envelope("completed", e.session_id);
    j["clock"] = e.clock.to_json();
    j["tracks"] = array_of(e.tracks);
    j["deliverables"] = array_of(e.deliverables);
    return j;
  }
  Json operator()(const event::SegmentFinalized& e) const {
    Json j = envelope("segmentFinalized", e.session_id);
    j["index"] = e.index;
    j["path"] = e.path;
    j["durationMs"] = e.duration_ms;
    j["sizeBytes"] = e.size_bytes;
    j["activeDurationMs"] = e.active_duration_ms;
    return j;
  }
  Json operator()(const event::Failed& e) const {
    Json j = envelope("failed", e.session_id);
    j["error"] = e.error.to_json();
    return j;
  }
  // The envelope alone says everything: a cancelled recording reports no duration, tracks or
  // error.
  Json operator()(const event::Cancelled& e) const { return envelope("cancelled", e.session_id); }
};

}  // namespace

std::string_view word(RecordingPhase v) { return core::json::word_of(v, kPhaseWords); }
std::string_view word(CaptureTrackKind v) { return core::json::word_of(v, kTrackKindWords); }
std::string_view word(CaptureTrackMediaType v) { return core::json::word_of(v, kMediaTypeWords); }
std::string_view word(CaptureDeliverableKind v) { return core::json::word_of(v, kDeliverableKindWords); }

// ---- CaptureSessionClock ---------------------------------------------------

Json CaptureSessionClock::to_json() const {
  Json j = Json::object();
  put_optional(j, "epochHostTimeNs", epoch_host_time_ns);
  put_optional(j, "captureDurationMs", capture_duration_ms);
  // Written even when zero, because from_json requires it; the two members above may be absent in
  // both directions.
  j["programDurationMs"] = program_duration_ms;
  return j;
}

Result<CaptureSessionClock> CaptureSessionClock::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptureSessionClock c;
  c.epoch_host_time_ns = VELMORA_TRY(f.optional<std::uint64_t>("epochHostTimeNs"));
  c.capture_duration_ms = VELMORA_TRY(f.optional<std::int64_t>("captureDurationMs"));
  c.program_duration_ms = VELMORA_TRY(f.required<std::int64_t>("programDurationMs"));
  return c;
}

// ---- CaptureTrackPayload ---------------------------------------------------

Json CaptureTrackPayload::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = word(kind);
  j["mediaType"] = word(media_type);
  j["path"] = path;
  j["durationMs"] = duration_ms;
  j["sizeBytes"] = size_bytes;
  put_optional(j, "widthPixels", width_pixels);
  put_optional(j, "heightPixels", height_pixels);
  // Needs its own test because the enum must become a word first; put_optional would store the
  // value as it is.
  if (codec) j["codec"] = word(*codec);
  put_optional(j, "sampleRateHz", sample_rate_hz);
  put_optional(j, "channelCount", channel_count);
  return j;
}

Result<CaptureTrackPayload> CaptureTrackPayload::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptureTrackPayload t;
  t.id = VELMORA_TRY(f.required<std::string>("id"));
  t.kind = VELMORA_TRY(required_word(f, "kind", kTrackKindWords));
  t.media_type = VELMORA_TRY(required_word(f, "mediaType", kMediaTypeWords));
  t.path = VELMORA_TRY(f.required<std::string>("path"));
  t.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  t.size_bytes = VELMORA_TRY(f.required<std::int64_t>("sizeBytes"));
  t.width_pixels = VELMORA_TRY(f.optional<std::int64_t>("widthPixels"));
  t.height_pixels = VELMORA_TRY(f.optional<std::int64_t>("heightPixels"));
  const Json* codec = f.find("codec");
  // An absent codec and a null one both leave the optional empty, but a present value that
  // read_codec refuses fails the whole payload.
  if (codec != nullptr && !codec->is_null()) t.codec = VELMORA_TRY(read_codec(*codec, f.member_path("codec")));
  t.sample_rate_hz = VELMORA_TRY(f.optional<std::int64_t>("sampleRateHz"));
  t.channel_count = VELMORA_TRY(f.optional<std::int64_t>("channelCount"));
  return t;
}

// ---- CaptureDeliverablePayload ---------------------------------------------

Json CaptureDeliverablePayload::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = word(kind);
  j["path"] = path;
  j["durationMs"] = duration_ms;
  j["sizeBytes"] = size_bytes;
  j["widthPixels"] = width_pixels;
  j["heightPixels"] = height_pixels;
  j["codec"] = word(codec);
  return j;
}

// Stricter than the track reader: size in pixels and codec must be present, as the fields they
// fill are not optional.
Result<CaptureDeliverablePayload> CaptureDeliverablePayload::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptureDeliverablePayload d;
  d.id = VELMORA_TRY(f.required<std::string>("id"));
  d.kind = VELMORA_TRY(required_word(f, "kind", kDeliverableKindWords));
  d.path = VELMORA_TRY(f.required<std::string>("path"));
  d.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  d.size_bytes = VELMORA_TRY(f.required<std::int64_t>("sizeBytes"));
  d.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  d.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  d.codec = VELMORA_TRY(required_codec(f, "codec"));
  return d;
}

// ---- Event lines -------------------------------------------------------------

Json event_json(const RecordingEvent& event) { return std::visit(EventJson{}, event); }

core::json::Result<std::string> encoded_line(const RecordingEvent& event) {
  // Sorting makes the bytes independent of the order in which the visitor inserted the members. A
  // Cancelled event for session S becomes {"event":"cancelled","schemaVersion":2,"sessionId":"S"}.
  std::string line = VELMORA_TRY(core::json::write(event_json(event), {.keys = core::json::KeyOrder::sorted}));
  // The line is complete from here on: RecordingEventWriter::write passes it to write_whole,
  // because write_line would append a second line feed.
  line += '\n';
  return line;
}

}  // namespace velmora::native::recording
