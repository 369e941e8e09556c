/*
 * Asks the helper to describe a recording and builds a VideoEditSource from the answer.
 * inspect_source encodes and checks the request, runs the helper under a time limit and passes the
 * output of a successful run to the decoder. The decoder needs the same session id, source and
 * settings as the request, because the result combines them with the helper's measurements.
 */
#include "editor/helper/source_inspection.h"

#include "core/base64.h"
#include "core/json.h"
#include "core/uuid.h"
#include "editor/helper/time_limits.h"
#include "editor/types/file_path.h"
#include "platform/editor_payloads.h"
#include "platform/helper_protocol.h"

namespace velmora::editor::helper {

namespace {

using Error = platform::VideoEditorProviderError;

// The match is exact and case-sensitive; an unknown word gives nullopt, which the decoder turns
// into an error.
std::optional<types::AudioRole> role_of(std::string_view word) {
  if (word == "system") return types::AudioRole::system;
  if (word == "microphone") return types::AudioRole::microphone;
  if (word == "mixed") return types::AudioRole::mixed;
  return std::nullopt;
}

}  // namespace

std::expected<std::string, Error> encode_inspection_request(std::string_view session_id,
                                                            const std::filesystem::path& source,
                                                            const recording::types::RecordingSettings& settings) {
  // For session id X, /r/X/recording.mp4 passes, while /r/X/exports/recording.mp4 fails because
  // its direct parent is not named X.
  if (!core::Uuid::parse(session_id) || !types::is_clean_absolute(source) || source.filename() != "recording.mp4" ||
      source.parent_path().filename().native() != session_id)
    return std::unexpected(Error::InvalidRequest);
  core::json::Json request = core::json::Json::object();
  request["sessionId"] = session_id;
  request["sourcePath"] = source.native();
  request["expectedSystemAudio"] = settings.system_audio;
  request["expectedMicrophone"] = settings.microphone;
  auto text = core::json::write(request, {});
  if (!text) return std::unexpected(Error::InvalidRequest);
  return *text;
}

InspectionResult decode_inspection_response(std::string_view output, std::string_view session_id,
                                            const std::filesystem::path& source,
                                            const recording::types::RecordingSettings& settings) {
  // Checked before parsing, so that too much output has its own error and is never decoded.
  if (output.size() > platform::kEditorOutputLimit) return std::unexpected(Error::ResponseTooLarge);
  auto payload = platform::helper_protocol::decode_response<platform::editor_payloads::NativeInspectionPayload>(output);
  // The two are compared as paths rather than as text, so a doubled slash makes no difference, but
  // a reply about another file is refused.
  if (!payload || std::filesystem::path(payload->source_path) != source) return std::unexpected(Error::InvalidResponse);
  types::VideoEditSource inspected;
  inspected.session_id = std::string(session_id);
  inspected.path = std::filesystem::path(payload->source_path);
  inspected.duration_ms = payload->duration_ms;
  inspected.width_pixels = payload->width_pixels;
  inspected.height_pixels = payload->height_pixels;
  // Tracks keep the order of the reply, and an empty list adds none. One unknown role rejects the
  // whole reply, so a track is not silently dropped from the project.
  for (const auto& track : payload->audio_tracks) {
    auto role = role_of(track.role);
    if (!role) return std::unexpected(Error::InvalidResponse);
    inspected.audio_tracks.push_back({track.source_track_index, *role});
  }
  inspected.codec = settings.codec;
  return inspected;
}

// An asio awaitable starts only when it is awaited or spawned, and helper_ is read through the
// object at that point, so the inspector must still be alive then. The arguments are held by value
// because the decoder needs them after the suspension.
asio::awaitable<InspectionResult> HelperSourceInspector::inspect_source(std::string session_id,
                                                                        std::filesystem::path source,
                                                                        recording::types::RecordingSettings settings) {
  auto request = encode_inspection_request(session_id, source, settings);
  if (!request) co_return std::unexpected(request.error());
  core::child_process::Command command{
      helper_.native(), {"inspect-edit-source", "--request-json", core::base64::encode(*request)}};
  // Computed outside the co_await: g++ 12 destroys temporaries of an awaited
  // full-expression twice.
  const types::VideoEditProject no_project;
  // The inspection limit does not depend on a project, so an empty one is passed.
  const auto timeout = helper_time_limit(EditorHelperCommand::inspect_edit_source, no_project);
  auto run = co_await platform::run_bounded(std::move(command), timeout);
  if (!run) co_return std::unexpected(run.error());
  // Output of a failed run is not decoded; the caller sees the same InvalidResponse as for a
  // malformed reply.
  if (!run->exit_success) co_return std::unexpected(Error::InvalidResponse);
  co_return decode_inspection_response(run->output, session_id, source, settings);
}

}  // namespace velmora::editor::helper
