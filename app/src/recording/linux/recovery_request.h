#pragma once
// What `velmora-native recover-recording` is told and what it answers, and the
// segment lists a recovery tries.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "recording/provider_error.h"
#include "recording/types/capture.h"
#include "recording/types/tracks.h"

namespace velmora::recording::linux {

struct NativeRecoveryRequest {
  std::string session_id;
  std::string output_directory;
  std::vector<std::string> segment_paths;
  bool recover_camera = false;
  bool recover_system_audio = false;
  bool recover_microphone = false;
  bool recover_interactions = false;
  bool operator==(const NativeRecoveryRequest&) const = default;
};

// The compact JSON text, members in declaration order; none when a path is
// not valid UTF-8.
std::optional<std::string> write_recovery_request(const NativeRecoveryRequest& request);

struct NativeRecoveryPayload {
  types::CaptureSessionClock clock;
  std::vector<types::CaptureTrackPayload> tracks;
  std::vector<types::CaptureDeliverablePayload> deliverables;
  bool operator==(const NativeRecoveryPayload&) const = default;
};

core::json::Result<NativeRecoveryPayload> read_recovery_payload(const core::json::Json& value, std::string_view path);

// The recovery reply: none when its `data` is absent or null. Checking the
// payload against the session folder is the caller's.
std::expected<std::optional<NativeRecoveryPayload>, RecordingProviderError> read_recovery_envelope(
    std::string_view bytes);

// The store's recovery list first; the manifest's list second when it is not
// empty and differs (in length, or in a path compared component by component).
std::vector<std::vector<std::string>> recovery_attempts(const std::vector<std::string>& manifest_segments,
                                                        const std::vector<std::string>& store_segments);

// True when the segment file at `path` certainly holds no picture: it is
// empty, or its top-level boxes are only those a recorder writes before its
// first whole fragment (`ftyp`, `moov`, `free`), the last perhaps cut short,
// with no `moof` followed by a whole `mdat`. False for a file that cannot be
// read or whose boxes are of any other kind: the helper judges those.
bool holds_no_picture(const std::string& path);

}  // namespace velmora::recording::linux
