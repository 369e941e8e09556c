#pragma once
// One audio track of a recording laid into a work file of exactly frameCount
// frames at 48,000 Hz: silence before late audio and in gaps, overlaps and
// audio before time 0 dropped, audio past the end cut, a short tail padded.

#include <cstdint>
#include <optional>
#include <vector>

#include "media_exports/narration_samples.h"
#include "protocol/native_failure.h"

namespace velmora::native::media_exports {

// Interleaved 32-bit float frames at 48,000 Hz and the time of the first.
struct DecodedAudioBuffer {
  std::vector<float> samples;
  double presentation_seconds = 0;
};

class DecodedAudioSource {
 public:
  virtual ~DecodedAudioSource() = default;
  virtual int channels() const = 0;
  // The next buffer in time order, none once the track has ended. A failure of
  // the decoder is invalidMedia; after none, the track was read to its end.
  virtual protocol::NativeResult<std::optional<DecodedAudioBuffer>> next() = 0;
};

// The longest tail of silence a track may need at its end (1.5 s).
inline constexpr std::int64_t kNarrationLongestPaddedTail = 72000;
// The largest buffer accepted from the decoder, in bytes of 32-bit samples.
inline constexpr std::int64_t kNarrationLargestBufferBytes = 4194304;

// invalidMedia for a track with nothing in range, a buffer that is empty, too
// large, not whole frames, not finite or timed outside −1 s..frameCount ÷
// 48,000 + 1 s, and for a track that ends more than the padded tail early.
protocol::NativeResult<void> decode_track(DecodedAudioSource& source, NarrationSampleWriter& output,
                                     std::int64_t frame_count);

}  // namespace velmora::native::media_exports
