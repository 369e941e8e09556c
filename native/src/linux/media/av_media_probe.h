#pragma once
// The media probe over libavformat: container headers and stream parameters
// only, no sample decoded.

#include "media/media_probe.h"

namespace velmora::native::linux_platform::media {

class AvMediaProbe final : public native::media::MediaProbe {
 public:
  std::expected<native::media::ProbedMedia, native::media::MediaProbeError> probe(
      const std::string& path) const override;
};

}  // namespace velmora::native::linux_platform::media
