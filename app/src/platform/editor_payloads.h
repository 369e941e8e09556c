#pragma once
// Reply payloads of the helper commands that the video editor runs:
// `audio-waveform`, `inspect-edit-source`, `export-edit`, `export-gif`,
// `prepare-narration` and `transcribe-captions`. Each brings its reader and the
// check that runs after the envelope checks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/types.h"

namespace velmora::platform::editor_payloads {

using core::json::Json;
using core::json::Result;
using types::Validation;

struct VideoAudioWaveform {
  std::string source_path{};
  std::uint32_t sample_count = 0;
  std::vector<double> amplitudes{};  // each in 0...1

  static Result<VideoAudioWaveform> from_json(const Json& value, std::string_view path);
  bool operator==(const VideoAudioWaveform&) const = default;
  Validation validate() const;
};

// The reply of export-edit, export-gif and prepare-narration.
struct NativeExportPayload {
  std::string output_path{};
  std::uint64_t duration_ms = 0;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::uint64_t size_bytes = 0;

  static Result<NativeExportPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const NativeExportPayload&) const = default;
  Validation validate() const;
};

struct InspectedAudioTrack {
  std::uint32_t source_track_index = 0;
  std::string role{};  // "microphone", "system" or "mixed"

  static Result<InspectedAudioTrack> from_json(const Json& value, std::string_view path);
  bool operator==(const InspectedAudioTrack&) const = default;
};

struct NativeInspectionPayload {
  std::string source_path{};
  std::uint64_t duration_ms = 0;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::vector<InspectedAudioTrack> audio_tracks{};

  static Result<NativeInspectionPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const NativeInspectionPayload&) const = default;
  Validation validate() const;
};

enum class CaptionStatus { ready, model_unavailable, permission_denied, too_long, no_speech, failed };

// The reply of transcribe-captions; the cues themselves stay in the result file.
// Members it does not define are refused.
struct CaptionSummary {
  CaptionStatus status = CaptionStatus::failed;
  std::uint64_t cue_count = 0;

  static Result<CaptionSummary> from_json(const Json& value, std::string_view path);
  bool operator==(const CaptionSummary&) const = default;
  Validation validate() const;
};

inline constexpr std::uint64_t max_caption_cues = 2'048;

// Absolute, and no component is "..". A text test only; the disk is not consulted.
bool is_absolute_without_parent_step(std::string_view path);

}  // namespace velmora::platform::editor_payloads

namespace velmora::platform::types {
template <>
struct EnumWords<editor_payloads::CaptionStatus> {
  static constexpr std::array<std::string_view, 6> words{"ready",   "modelUnavailable", "permissionDenied",
                                                         "tooLong", "noSpeech",         "failed"};
};
}  // namespace velmora::platform::types
