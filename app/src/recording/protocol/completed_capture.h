#pragma once
// The check of a finished capture before it is stored, shown, archived or exported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/protocol/protocol_error.h"
#include "recording/types/capture.h"

namespace velmora::recording::protocol {

// A finished capture that passed the check, with what later steps take from it.
struct ValidatedCapture {
  types::RecordedVideoPayload payload;
  std::string final_output;                 // the share video
  std::optional<std::string> camera_output;  // the first camera track
  std::uint64_t video_duration_ms = 0;
  std::uint32_t video_width = 0;
  std::uint32_t video_height = 0;
  types::RecordingCodec video_codec = types::RecordingCodec::h264;
};

// True when `path` is absolute, has no ".." component, and its components begin
// with all of the root's. Repeated separators, a trailing separator and "."
// are not components; an empty root contains every such absolute path.
bool is_contained_absolute_path(std::string_view path, std::string_view root);

// Paths first (UnsafePath), then counts, the clock (both optional members
// required when `strict_clock`), every track and the one share video
// (InvalidPayload). Reads nothing from disk.
std::expected<ValidatedCapture, RecordingProtocolError> validate_completed_capture(
    std::string session_id, types::CaptureSessionClock clock, std::vector<types::CaptureTrackPayload> tracks,
    std::vector<types::CaptureDeliverablePayload> deliverables, std::string_view root, bool strict_clock);

// The per-record rules, sharing one set of identifiers across both lists.
bool any_invalid_track(const std::vector<types::CaptureTrackPayload>& tracks, std::uint64_t program_duration_ms,
                       std::vector<std::string>& seen_ids);
bool any_invalid_share_deliverable(const std::vector<types::CaptureDeliverablePayload>& deliverables,
                                   std::uint64_t program_duration_ms, const std::vector<std::string>& seen_ids);

}  // namespace velmora::recording::protocol
