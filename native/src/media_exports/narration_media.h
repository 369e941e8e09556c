#pragma once
// What narration preparation needs of the media layer: a recording's audio
// track decoded to 48,000 Hz float, the PCM work files, AAC encoding and the
// narration video assembled by stream copy. Blocking, one call at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_exports/narration_samples.h"
#include "media_exports/narration_track_decode.h"
#include "protocol/native_failure.h"

namespace velmora::native::media_exports {

class NarrationMedia {
 public:
  virtual ~NarrationMedia() = default;

  // The index-th audio track (in the file's order) resampled to 48,000 Hz and
  // mixed to `channels`. invalidMedia when there is no such decodable track.
  virtual protocol::NativeResult<std::unique_ptr<DecodedAudioSource>> open_audio_track(const std::string& recording,
                                                                                  std::int64_t index,
                                                                                  int channels) const = 0;
  virtual protocol::NativeResult<std::unique_ptr<NarrationSampleReader>> open_samples(const std::string& path) const = 0;
  // A new file only: an existing entry is refused.
  virtual protocol::NativeResult<std::unique_ptr<NarrationSampleWriter>> create_samples(const std::string& path,
                                                                                   int channels) const = 0;
  // A work file encoded to AAC in a new MPEG-4 audio file.
  virtual protocol::NativeResult<void> encode_aac(const std::string& samples, const std::string& output) const = 0;
  // A new MPEG-4 file holding the recording's first video stream copied with
  // its display matrix, then the first audio stream of each file, copied, in
  // list order. invalidMedia without a video stream, NarrationAudioError
  // videoInsertion or audioInsertion when a stream cannot be carried over,
  // exportFailed when the output cannot be written.
  virtual protocol::NativeResult<void> assemble(const std::string& recording, const std::vector<std::string>& audio,
                                           const std::string& output) const = 0;
};

}  // namespace velmora::native::media_exports
