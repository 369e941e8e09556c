/*
 * Holds the two stages of a recovery request: the DTO as it came from JSON, and the paths that
 * validated derives from it. Work on the file system should start from the second, because the
 * first may hold any text.
 */
#pragma once
// The request of `recover-recording` and its check into the session's paths.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "protocol/recording_recovery_error.h"

namespace velmora::native::recording {

// Produced by validated; every path in it lies under session_folder. An empty optional means that
// this output was not asked for, not that its file is missing.
struct ValidatedRecordingRecoveryRequest {
  std::string session_id;
  std::string session_folder;  // without a trailing "/"
  // In the order of the request; never empty and without duplicates.
  std::vector<std::string> segments;
  std::string output;         // recording.mp4
  std::string screen_output;  // screen.mp4
  std::optional<std::string> camera_output;
  std::optional<std::string> system_audio_output;
  std::optional<std::string> microphone_output;
  std::optional<std::string> interaction_events;
  bool operator==(const ValidatedRecordingRecoveryRequest&) const = default;
};

struct RecordingRecoveryRequestDTO {
  std::string session_id;
  std::string output_directory;
  std::vector<std::string> segment_paths;
  std::optional<bool> recover_camera;
  std::optional<bool> recover_system_audio;
  std::optional<bool> recover_microphone;
  std::optional<bool> recover_interactions;
  bool operator==(const RecordingRecoveryRequestDTO&) const = default;

  static core::json::Result<RecordingRecoveryRequestDTO> from_json(const core::json::Json& value,
                                                                   std::string_view path);
  core::json::Json to_json() const;
  // Checks strings only: no file is opened.
  std::expected<ValidatedRecordingRecoveryRequest, protocol::RecordingRecoveryError> validated() const;
};

}  // namespace velmora::native::recording
