/*
 * Decodes the recovery request and turns it into the full set of session paths. from_json checks
 * only the shape of the JSON; validated then applies the rules on the id, the folder and the
 * segments and derives each output path from the folder. Every broken rule gives the same
 * invalidRequest, so the caller does not learn which one it was.
 */
#include "recording/recording_recovery_request.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/try.h"

namespace velmora::native::recording {

namespace {

// Accepts hex digits of either case in groups of 8-4-4-4-12; version and variant digits are not
// looked at.
bool is_uuid_text(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? s[i] != '-' : std::isxdigit(static_cast<unsigned char>(s[i])) == 0) return false;
  }
  return true;
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  // The bound is inclusive and a missing "/" is read as the end of the text, so the last component
  // is checked too: "/a/.." is caught, while "/a/..b" is not a parent step.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// A path the kernel would read differently from how it is written.
bool usable_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos &&
         !has_parent_component(path);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_segment_file(std::string_view path, std::string_view segments_folder) {
  if (!usable_path(path)) return false;
  const std::size_t slash = path.rfind('/');
  // The folder must match character for character, so a subfolder or a doubled "/" before the name
  // is refused. usable_path has already ensured that there is a "/" to find.
  if (path.substr(0, slash) != segments_folder) return false;
  const std::string_view name = path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension counts, in either case: "segment-1.MP4" passes and "segment-1.mp4.tmp"
  // does not.
  return name.starts_with("segment-") && dot != std::string_view::npos && dot > 0 &&
         lower(name.substr(dot + 1)) == "mp4";
}

}  // namespace

core::json::Result<RecordingRecoveryRequestDTO> RecordingRecoveryRequestDTO::from_json(const core::json::Json& value,
                                                                                     std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  RecordingRecoveryRequestDTO r;
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.output_directory = VELMORA_TRY(f.required<std::string>("outputDirectory"));
  r.segment_paths = VELMORA_TRY(f.required<std::vector<std::string>>("segmentPaths"));
  r.recover_camera = VELMORA_TRY(f.optional<bool>("recoverCamera"));
  r.recover_system_audio = VELMORA_TRY(f.optional<bool>("recoverSystemAudio"));
  r.recover_microphone = VELMORA_TRY(f.optional<bool>("recoverMicrophone"));
  r.recover_interactions = VELMORA_TRY(f.optional<bool>("recoverInteractions"));
  return r;
}

core::json::Json RecordingRecoveryRequestDTO::to_json() const {
  core::json::Json j = core::json::Json::object();
  j["sessionId"] = session_id;
  j["outputDirectory"] = output_directory;
  j["segmentPaths"] = segment_paths;
  if (recover_camera) j["recoverCamera"] = *recover_camera;
  if (recover_system_audio) j["recoverSystemAudio"] = *recover_system_audio;
  if (recover_microphone) j["recoverMicrophone"] = *recover_microphone;
  if (recover_interactions) j["recoverInteractions"] = *recover_interactions;
  return j;
}

std::expected<ValidatedRecordingRecoveryRequest, protocol::RecordingRecoveryError> RecordingRecoveryRequestDTO::validated()
    const {
  const auto refuse = std::unexpected(protocol::RecordingRecoveryError::invalidRequest);
  if (!is_uuid_text(session_id) || segment_paths.empty() || !usable_path(output_directory)) return refuse;
  std::string folder = output_directory;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Compared exactly, including the case of the hex digits. For the path "/" the name is empty and
  // never equals an id of 36 characters.
  if (folder.substr(folder.rfind('/') + 1) != session_id) return refuse;
  // A segment listed twice would be joined twice; the set is only for counting, and the order
  // given is kept.
  if (std::set<std::string>(segment_paths.begin(), segment_paths.end()).size() != segment_paths.size())
    return refuse;
  const std::string segments_folder = folder + "/segments";
  if (!std::ranges::all_of(segment_paths, [&](const std::string& p) { return is_segment_file(p, segments_folder); }))
    return refuse;

  ValidatedRecordingRecoveryRequest v;
  v.session_id = session_id;
  v.session_folder = folder;
  v.segments = segment_paths;
  v.output = folder + "/recording.mp4";
  v.screen_output = folder + "/screen.mp4";
  // A flag that is absent means the same as false: the path stays empty and the recovery skips
  // that output.
  if (recover_camera.value_or(false)) v.camera_output = folder + "/camera.mp4";
  if (recover_system_audio.value_or(false)) v.system_audio_output = folder + "/system-audio.m4a";
  if (recover_microphone.value_or(false)) v.microphone_output = folder + "/microphone.m4a";
  if (recover_interactions.value_or(false)) v.interaction_events = folder + "/interaction-events.jsonl";
  return v;
}

}  // namespace velmora::native::recording
