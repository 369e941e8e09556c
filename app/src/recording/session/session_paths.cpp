/*
 * Turns a root folder and a session identifier into the full set of paths for that session, by
 * text work alone. The identifier is checked first and then used unchanged as the folder name, and
 * every other path is built on that folder.
 */
#include "recording/session/session_paths.h"

#include "core/uuid.h"

namespace velmora::recording::session {
namespace {
std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}
}  // namespace

bool is_session_id(std::string_view id) { return core::Uuid::parse_any(id).has_value(); }

SessionResult<RecordingSessionPaths> session_paths(std::string_view root, std::string_view session_id) {
  // This check has to come before the joins: a UUID text holds no slash or dot, so the folder name
  // cannot lead out of the root.
  if (!is_session_id(session_id)) return session_error(RecordingSessionErrorKind::invalid_session_id);
  RecordingSessionPaths p;
  p.session_id = std::string(session_id);
  p.session_dir = join(root, session_id);
  p.segments_dir = join(p.session_dir, "segments");
  p.manifest = join(p.session_dir, "manifest.json");
  p.events = join(p.session_dir, "events.jsonl");
  p.recording = join(p.session_dir, "recording.mp4");
  p.screen = join(p.session_dir, "screen.mp4");
  p.camera = join(p.session_dir, "camera.mp4");
  p.system_audio = join(p.session_dir, "system-audio.m4a");
  p.microphone = join(p.session_dir, "microphone.m4a");
  p.interaction_events = join(p.session_dir, "interaction-events.jsonl");
  p.sensor_data = join(p.session_dir, "sensor-data.jsonl");
  p.active_lock = join(p.session_dir, ".active.lock");
  p.recovery_marker = join(p.session_dir, "recovery.marker");
  return p;
}

}  // namespace velmora::recording::session
