/*
 * Carries a recording snapshot to JSON and back. Two writers cover the same members: to_json
 * builds a value, write_snapshot streams the text. read_snapshot reverses them and returns at the
 * first member that fails, so a caller gets a whole snapshot or an error, never a partly filled
 * one. Phases go through one word table in both directions.
 */
#include "recording/types/snapshot.h"

#include "core/json_stream.h"
#include "core/try.h"
#include "recording/types/field_words.h"

namespace velmora::recording::types {
namespace {
constexpr std::string_view kSnapshotMembers[] = {"sessionId", "revision", "phase",  "activeDurationMs", "markers",
                                                 "rejectedRanges", "settings", "result", "error", "health"};
}  // namespace

Result<RecordingPhase> read_phase(const Json& value, std::string_view path) {
  return core::json::read_word(value, path, kPhaseWords);
}

std::string_view phase_word(RecordingPhase phase) { return core::json::word_of(phase, kPhaseWords); }

void serialize_settings_field(Json& object, const RecordingSettings& settings) {
  object["settings"] = to_json(settings);
}

Json to_json(const RecordingSnapshot& s) {
  Json j = Json::object();
  j["sessionId"] = s.session_id;
  j["revision"] = s.revision;
  j["phase"] = phase_word(s.phase);
  j["activeDurationMs"] = s.active_duration_ms;
  write_markers_field(j, s.markers);
  // An absent list reads back as an empty one, so nothing is lost. Markers have no such condition:
  // read_snapshot refuses a snapshot without them, so even an empty list is written.
  if (!s.rejected_ranges.empty()) write_rejected_ranges_field(j, s.rejected_ranges);
  if (s.settings) serialize_settings_field(j, *s.settings);
  if (s.result) j["result"] = to_json(*s.result);
  if (s.error) j["error"] = to_json(*s.error);
  if (s.health) j["health"] = to_json(*s.health);
  return j;
}

// Repeats to_json member by member: a member or condition changed in one must change in the other,
// or the two outputs part.
Result<std::string> write_snapshot(const RecordingSnapshot& s) {
  core::json::JsonStream out;
  out.begin_object();
  out.key("sessionId").string(s.session_id);
  out.key("revision").number(s.revision);
  out.key("phase").string(phase_word(s.phase));
  out.key("activeDurationMs").number(s.active_duration_ms);
  stream_markers(out.key("markers"), s.markers);
  if (!s.rejected_ranges.empty()) stream_rejected_ranges(out.key("rejectedRanges"), s.rejected_ranges);
  if (s.settings) out.key("settings").value(to_json(*s.settings));
  if (s.result) out.key("result").value(to_json(*s.result));
  if (s.error) out.key("error").value(to_json(*s.error));
  if (s.health) out.key("health").value(to_json(*s.health));
  out.end_object();
  return std::move(out).finish();
}

Result<RecordingSnapshot> read_snapshot(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kSnapshotMembers));
  // Bounds for the array form: ten is the full member list, and nine leaves out health, the last
  // name in it.
  VELMORA_TRY_VOID(f.array_size(9, 10));
  RecordingSnapshot s;
  s.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  // A snapshot without a revision reads as revision 0, while a missing id, phase or duration is an
  // error.
  s.revision = VELMORA_TRY(f.defaulted<std::uint64_t>("revision", 0));
  s.phase = VELMORA_TRY(required_word(f, "phase", kPhaseWords));
  s.active_duration_ms = VELMORA_TRY(f.required<std::uint64_t>("activeDurationMs"));
  const Json* markers = f.find("markers");
  if (markers == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("markers"));
  s.markers = VELMORA_TRY(read_markers(*markers, f.member_path("markers")));
  // Only absence is excused here: unlike the four members below, a null is not skipped but handed
  // to read_rejected_ranges.
  if (const Json* ranges = f.find("rejectedRanges"); ranges != nullptr)
    s.rejected_ranges = VELMORA_TRY(read_rejected_ranges(*ranges, f.member_path("rejectedRanges")));
  if (const Json* v = f.find("settings"); v != nullptr && !v->is_null())
    s.settings = VELMORA_TRY(read_settings(*v, f.member_path("settings")));
  if (const Json* v = f.find("result"); v != nullptr && !v->is_null())
    s.result = VELMORA_TRY(read_recorded_video(*v, f.member_path("result")));
  if (const Json* v = f.find("error"); v != nullptr && !v->is_null())
    s.error = VELMORA_TRY(read_error_payload(*v, f.member_path("error")));
  if (const Json* v = f.find("health"); v != nullptr && !v->is_null())
    s.health = VELMORA_TRY(read_health(*v, f.member_path("health")));
  return s;
}

}  // namespace velmora::recording::types
