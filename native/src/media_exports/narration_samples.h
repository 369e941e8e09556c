#pragma once
// The work files of narration as the audio steps see them: interleaved 32-bit
// float frames at 48,000 Hz, read and appended in blocks. The steps run on
// these interfaces, so they work the same over a file and over memory.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/native_failure.h"

namespace velmora::native::media_exports {

inline constexpr std::int64_t kNarrationSampleRate = 48000;
inline constexpr std::int64_t kNarrationFramesPerMs = 48;

class NarrationSampleReader {
 public:
  virtual ~NarrationSampleReader() = default;
  virtual int channels() const = 0;
  virtual std::int64_t length() const = 0;    // frames
  virtual std::int64_t position() const = 0;  // next frame to read
  virtual protocol::NativeResult<void> seek(std::int64_t frame) = 0;
  // count × channels samples, interleaved, zeros past the frames actually read;
  // the position advances by the frames read.
  virtual protocol::NativeResult<std::vector<float>> read(std::int64_t count) = 0;
};

class NarrationSampleWriter {
 public:
  virtual ~NarrationSampleWriter() = default;
  virtual int channels() const = 0;
  // Appends samples.size() ÷ channels() whole frames; a partial frame at the end
  // is ignored.
  virtual protocol::NativeResult<void> write(std::span<const float> samples) = 0;
  // Flushes what was written; a failure here means the file is not whole.
  virtual protocol::NativeResult<void> finish() = 0;
};

}  // namespace velmora::native::media_exports
