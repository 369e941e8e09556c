#pragma once
// Reads what a recording holds for a new edit project: duration, displayed size
// and the audio role of each track, from the container alone.

#include <expected>
#include <memory>
#include <vector>

#include "media/media_probe.h"
#include "protocol/video_asset_inspection_error.h"
#include "video_edit/video_asset_inspection.h"

namespace velmora::native::video_edit {

class VideoAssetInspector {
 public:
  explicit VideoAssetInspector(std::shared_ptr<const media::MediaProbe> probe) : probe_(std::move(probe)) {}

  // Blocking. Fails only with a VideoAssetInspectionError.
  std::expected<VideoAssetInspectionPayload, protocol::VideoAssetInspectionError> inspect(
      const ValidatedVideoAssetInspectionRequest& request) const;

  // The roles of a file's audio tracks, in track order, for what the recording
  // settings said; invalidAudioCapability for any other combination.
  static std::expected<std::vector<video_edit_models::VideoEditAudioRole>, protocol::VideoAssetInspectionError> audio_roles(
      bool expected_system_audio, bool expected_microphone, std::size_t track_count);

 private:
  std::shared_ptr<const media::MediaProbe> probe_;
};

}  // namespace velmora::native::video_edit
