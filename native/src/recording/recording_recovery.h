#pragma once
// Rebuilds the track files and the share video of a recording whose recorder
// ended before its stop, one file after another, reusing every output already
// in the session folder once it passes its check.

#include <cstdint>
#include <memory>
#include <string>

#include "recording/merge_media.h"
#include "recording/recording_merger.h"
#include "recording/recording_recovery_payload.h"
#include "recording/recording_recovery_service.h"
#include "recording/recording_request.h"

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

  protocol::NativeResult<core::json::Json> recover(const NativeRecoveryRequest& request) const override;
  protocol::NativeResult<RecordingRecoveryPayload> rebuild(const NativeRecoveryRequest& request) const;

  protocol::NativeResult<InspectedVideo> inspect_video(const std::string& path) const;

 private:
  protocol::NativeResult<std::int64_t> recover_audio(const std::vector<std::string>& segments, const std::string& output,
                                                std::int64_t audio_track_index, double expected_seconds) const;

  std::shared_ptr<const MergeMedia> media_;
  RecordingMerger merger_;
};

}  // namespace velmora::native::recording
