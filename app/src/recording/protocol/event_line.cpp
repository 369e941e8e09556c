/*
 * Turns one line of recorder output into a checked event, and builds the command lines that go the
 * other way. Decoding has two stages: parse_line settles the JSON shape and the member types, then
 * decode_recording_event_line checks the schema version, the session and the values that each
 * event kind allows. A failure of the first stage becomes malformed_json whatever its cause, while
 * the later checks have error kinds of their own. Nothing is kept between calls, so the expected
 * session and its folder come in with each line.
 */
#include "recording/protocol/event_line.h"

#include <algorithm>

#include "core/json.h"
#include "core/json_words.h"
#include "core/try.h"
#include "core/uuid.h"
#include "recording/protocol/completed_capture.h"
#include "recording/protocol/line_buffer.h"

namespace velmora::recording::protocol {
namespace {

using core::json::Fields;
using core::json::Json;
using state_machine::NativeRecordingEvent;
namespace event = state_machine::event;

enum class Kind { health_changed, state_changed, completed, segment_finalized, failed, cancelled };
// A new kind needs its word here, a higher count in the type and a case in the switch of
// parse_line.
constexpr core::json::Words<Kind, 6> kKindWords{{
    {"healthChanged", Kind::health_changed},
    {"stateChanged", Kind::state_changed},
    {"completed", Kind::completed},
    {"segmentFinalized", Kind::segment_finalized},
    {"failed", Kind::failed},
    {"cancelled", Kind::cancelled},
}};

// An event line as parsed, before the checks of its kind.
struct Parsed {
  std::uint32_t schema_version = 0;
  NativeRecordingEvent event;
};

// Stops at the first member that fails, and the caller drops the detail of that failure. The
// version is only read here and compared after the whole line has parsed, so a line of another
// version whose members also differ is reported as malformed, not as an unsupported schema.
core::json::Result<Parsed> parse_line(std::string_view line) {
  auto doc = VELMORA_TRY(core::json::parse_strict(line));
  auto f = VELMORA_TRY(Fields::object(doc, ""));
  Parsed p;
  p.schema_version = VELMORA_TRY(f.required<std::uint32_t>("schemaVersion"));
  const Json* kind_value = f.find("event");
  if (kind_value == nullptr || !kind_value->is_string())
    return core::json::fail(core::json::JsonErrorCode::missing_member, "event");
  const Kind kind = VELMORA_TRY(core::json::read_word(*kind_value, "event", kKindWords));
  std::string session = VELMORA_TRY(f.required<std::string>("sessionId"));
  // An explicit null counts as absent: "health": null fails just like a line without the member.
  // The pointer refers into doc, which outlives the switch.
  auto sub = [&](std::string_view key) -> core::json::Result<const Json*> {
    const Json* v = f.find(key);
    if (v == nullptr || v->is_null()) return core::json::fail(core::json::JsonErrorCode::missing_member, key);
    return v;
  };
  // Each member is read into a local first: VELMORA_TRY must not return from the
  // middle of a braced initializer that has already built members.
  switch (kind) {
    case Kind::health_changed: {
      const Json* h = VELMORA_TRY(sub("health"));
      auto health = VELMORA_TRY(types::read_health(*h, "health"));
      p.event = event::HealthChanged{std::move(session), health};
      break;
    }
    case Kind::state_changed: {
      const Json* phase_value = VELMORA_TRY(sub("phase"));
      if (!phase_value->is_string()) return core::json::fail(core::json::JsonErrorCode::wrong_type, "phase");
      auto phase = VELMORA_TRY(types::read_phase(*phase_value, "phase"));
      auto active = VELMORA_TRY(f.required<std::uint64_t>("activeDurationMs"));
      p.event = event::StateChanged{std::move(session), phase, active};
      break;
    }
    case Kind::completed: {
      types::RecordedVideoPayload v;
      // Copied, because the event built below still needs the id: a completed event holds it both
      // beside the capture and inside it.
      v.session_id = session;
      const Json* clock = VELMORA_TRY(sub("clock"));
      const Json* tracks = VELMORA_TRY(sub("tracks"));
      const Json* deliverables = VELMORA_TRY(sub("deliverables"));
      v.clock = VELMORA_TRY(types::read_clock(*clock, "clock"));
      v.tracks = VELMORA_TRY(types::read_tracks(*tracks, "tracks", types::RecordSource::event_line));
      v.deliverables = VELMORA_TRY(types::read_deliverables(*deliverables, "deliverables", types::RecordSource::event_line));
      p.event = event::Completed{std::move(session), std::move(v)};
      break;
    }
    case Kind::segment_finalized: {
      event::SegmentFinalized s;
      s.session_id = std::move(session);
      s.index = VELMORA_TRY(f.required<std::uint32_t>("index"));
      s.path = VELMORA_TRY(f.required<std::string>("path"));
      s.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
      s.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
      s.active_duration_ms = VELMORA_TRY(f.required<std::uint64_t>("activeDurationMs"));
      p.event = std::move(s);
      break;
    }
    case Kind::failed: {
      const Json* e = VELMORA_TRY(sub("error"));
      if (!e->is_object()) return core::json::fail(core::json::JsonErrorCode::not_an_object, "error");
      auto payload = VELMORA_TRY(types::read_error_payload(*e, "error"));
      p.event = event::Failed{std::move(session), std::move(payload)};
      break;
    }
    case Kind::cancelled:
      p.event = event::Cancelled{std::move(session)};
      break;
  }
  return p;
}

RecordingProtocolError error(RecordingProtocolErrorKind kind) { return {kind}; }

// Judges the last path component only, so a dot in a folder name does not count. "clip.MP4"
// passes, "clip.mp4.tmp" fails on "tmp", and ".mp4" fails because its only dot is at position 0
// and leaves no name before it.
bool has_mp4_extension(std::string_view path) {
  std::string_view name = types::last_component(path);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  return ext.size() == 3 && std::equal(ext.begin(), ext.end(), "mp4", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

// Adds a slash only where one is lacking: "/a" and "/a/" both give "/a/segments". An empty folder
// gives "/segments".
std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

std::expected<NativeRecordingEvent, RecordingProtocolError> decode_recording_event_line(
    std::string_view line, std::string_view expected_session_id, std::string_view session_folder) {
  // Checked before parsing, so the length of a line bounds the work spent on it even if it did not
  // come through RecordingLineBuffer.
  if (line.size() > kMaxRecordingLineBytes) return std::unexpected(error(RecordingProtocolErrorKind::line_too_large));
  auto parsed = parse_line(line);
  if (!parsed) return std::unexpected(error(RecordingProtocolErrorKind::malformed_json));
  // The version travels in the error so that the diagnostic can show it: a 3 ends up as
  // "UnsupportedSchema(3)".
  if (parsed->schema_version != kRecorderSchemaVersion)
    return std::unexpected(RecordingProtocolError{RecordingProtocolErrorKind::unsupported_schema, parsed->schema_version});

  const std::string& session = state_machine::event_session_id(parsed->event);
  // Both ids must parse as UUIDs and then match as text, so the same UUID in another letter case
  // is stale too. This comes before the payload checks: an event of another session is reported as
  // stale whatever it carries.
  if (!core::Uuid::parse_any(expected_session_id) || !core::Uuid::parse_any(session) || session != expected_session_id)
    return std::unexpected(error(RecordingProtocolErrorKind::stale_session));

  NativeRecordingEvent& e = parsed->event;
  if (auto* h = std::get_if<event::HealthChanged>(&e)) {
    if (h->health.screen == types::RecordingSourceHealth::quiet || h->health.camera == types::RecordingSourceHealth::quiet)
      return std::unexpected(error(RecordingProtocolErrorKind::invalid_payload));
  } else if (auto* s = std::get_if<event::StateChanged>(&e)) {
    // These two phases have events of their own, which bring the capture or the error along. A
    // bare state change to them would arrive without that data.
    if (s->phase == types::RecordingPhase::completed || s->phase == types::RecordingPhase::failed)
      return std::unexpected(error(RecordingProtocolErrorKind::invalid_payload));
  } else if (auto* c = std::get_if<event::Completed>(&e)) {
    // Tracks and deliverables are moved into the check and come back in its payload, so the
    // capture is incomplete until the assignment below. On failure the event is dropped with the
    // return, and the check's own error is passed on.
    auto checked = validate_completed_capture(c->capture.session_id, c->capture.clock, std::move(c->capture.tracks),
                                              std::move(c->capture.deliverables), session_folder, true);
    if (!checked) return std::unexpected(checked.error());
    c->capture = std::move(checked->payload);
  } else if (auto* seg = std::get_if<event::SegmentFinalized>(&e)) {
    // For the folder "/s" the segment must lie below "/s/segments". The path is tested first, so a
    // segment that is both misplaced and empty is reported as unsafe_path.
    if (!is_contained_absolute_path(seg->path, join(session_folder, "segments")))
      return std::unexpected(error(RecordingProtocolErrorKind::unsafe_path));
    if (!has_mp4_extension(seg->path) || seg->duration_ms == 0 || seg->size_bytes == 0)
      return std::unexpected(error(RecordingProtocolErrorKind::invalid_payload));
  } else if (auto* f = std::get_if<event::Failed>(&e)) {
    if (f->error.code.empty() || f->error.message.empty())
      return std::unexpected(error(RecordingProtocolErrorKind::invalid_payload));
  }
  // e is a reference into parsed, so without the move the whole event would be copied.
  return std::move(e);
}

// An id that is no UUID is answered with stale_session, the same kind the decoder uses, before any
// JSON is built.
std::expected<std::string, RecordingProtocolError> encode_recording_control_command(RecordingControlAction action,
                                                                                    std::string_view session_id) {
  if (!core::Uuid::parse_any(session_id)) return std::unexpected(error(RecordingProtocolErrorKind::stale_session));
  // Indexed by the enumerator's value, so the order must match RecordingControlAction: stop is 2
  // and picks "stop". Reordering either one alone would send the wrong command.
  static constexpr std::string_view kWords[] = {"pause", "resume", "stop", "cancel"};
  Json line = Json::object();
  line["schemaVersion"] = kRecorderSchemaVersion;
  line["command"] = kWords[static_cast<int>(action)];
  line["sessionId"] = session_id;
  auto text = core::json::write(line);
  if (!text) return std::unexpected(error(RecordingProtocolErrorKind::encoding));
  *text += '\n';
  return std::move(*text);
}

}  // namespace velmora::recording::protocol
