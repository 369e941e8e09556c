#pragma once
// Rebuilds the track files and the share video of a recording whose recorder
// ended before its stop, one file after another, reusing every output already
// in the session folder once it passes its check.
//
// `recover-recording --request-json` decodes into RecordingRecoveryRequestDTO,
// checked on strings alone (a UUID session id, an absolute session folder named
// after it, segments directly in its `segments/`). The outputs follow in order:
// screen.mp4, camera.mp4, system-audio.m4a, microphone.m4a, recording.mp4. An
// output already present is reused after the same checks as a new one (a regular
// non-empty file, its container read, codec tag, rotated size, 0.25 s tolerance,
// media_validator::has_canonical_audio_format for audio). The recorder drops the
// AAC encoder's priming packet, so no track starts before zero and the first
// picture of a segment lasts one frame. The reply uses the recorder's own clock,
// track and deliverable records (recording_events).

#include <cstdint>
#include <memory>
#include <string>

#include "recording/merge_media.h"
#include "recording/recording_merger.h"
#include "recording/recording_recovery_payload.h"
#include "recording/recording_request.h"
#include "recording/recording_recovery_service.h"

namespace velmora::native::recording {

struct InspectedVideo {
  std::int64_t duration_ms = 0;
  double duration_seconds = 0;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  RecordingCodec codec = RecordingCodec::h264;
  bool operator==(const InspectedVideo&) const = default;
};

class MergingRecordingRecoveryService final : public RecordingRecoveryService {
 public:
  explicit MergingRecordingRecoveryService(std::shared_ptr<const MergeMedia> media)
      : media_(media), merger_(std::move(media)) {}

  cli::NativeResult<core::json::Json> recover(const NativeRecoveryRequest& request) const override;
  cli::NativeResult<RecordingRecoveryPayload> rebuild(const NativeRecoveryRequest& request) const;

  cli::NativeResult<InspectedVideo> inspect_video(const std::string& path) const;

 private:
  cli::NativeResult<std::int64_t> recover_audio(const std::vector<std::string>& segments, const std::string& output,
                                                std::int64_t audio_track_index, double expected_seconds) const;

  std::shared_ptr<const MergeMedia> media_;
  RecordingMerger merger_;
};

}  // namespace velmora::native::recording
