#pragma once
// Prepares (or takes from its cache) the noise-reduced, ducked narration audio
// of an edit.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/media_probe.h"
#include "media_exports/narration_media.h"
#include "protocol/native_failure.h"
#include "video_edit_models/export_payload.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::media_exports {

class NarrationAudioService {
 public:
  virtual ~NarrationAudioService() = default;
  virtual protocol::NativeResult<video_edit_models::VideoEditExportPayload> prepare(
      const video_edit_models::ValidatedVideoEditExportRequest& request) const = 0;
};

// Bytes an unprivileged process may still write on the volume of a folder; none
// when the volume does not say.
using FreeSpaceLookup = std::function<protocol::NativeResult<std::optional<std::uint64_t>>(const std::string& folder)>;

namespace blocking {

protocol::NativeResult<std::optional<std::uint64_t>> statvfs_free_space(const std::string& folder);

// The narration video of a recording, cached in its exports folder as
// "narration-v1-<key>.mp4" (mode 0600) and reused while it checks out: the
// video stream copied, each audio track replaced in order by the cleaned voice
// (the microphone) or by system audio ducked under that voice. The work runs in
// "<output stem>.audio-work" (mode 0700) beside the output, which is removed
// when the preparation ends; the published file arrives by a rename that never
// replaces, so two preparations of one key share the first one's file.
//
// Called by prepare-narration and by export-edit before it renders. Without a
// cache hit each audio track is decoded to a 48 kHz float CAF
// (narration_track_decode), the microphone is cleaned (narration_enhancement's
// enhance over the spectral processor of narration_dsp, FFTW) and every system
// track is ducked under the voice (duck); the tracks are encoded to AAC and
// assembled with the video stream, and the result is inspected and the
// recording hashed again before the rename.
class LocalNarrationAudioService final : public NarrationAudioService {
 public:
  LocalNarrationAudioService(std::shared_ptr<const NarrationMedia> media,
                             std::shared_ptr<const native::media::MediaProbe> probe,
                             FreeSpaceLookup free_space = statvfs_free_space);

  protocol::NativeResult<video_edit_models::VideoEditExportPayload> prepare(
      const video_edit_models::ValidatedVideoEditExportRequest& request) const override;

 private:
  std::shared_ptr<const NarrationMedia> media_;
  std::shared_ptr<const native::media::MediaProbe> probe_;
  FreeSpaceLookup free_space_;
};

}  // namespace blocking

}  // namespace velmora::native::media_exports
