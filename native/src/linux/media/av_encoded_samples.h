#pragma once
// Encoded samples over libavformat: av_read_frame, never a decoder.

#include "recording/encoded_samples.h"

namespace velmora::native::linux_platform::media {

class AvEncodedSampleReader final : public recording::EncodedSampleReader {
 public:
  std::expected<std::unique_ptr<recording::EncodedSampleFile>, recording::EncodedSampleError> open(
      const std::string& path) const override;
};

}  // namespace velmora::native::linux_platform::media
