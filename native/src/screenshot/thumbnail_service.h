#pragma once
// History thumbnails of images and videos.

#include "protocol/native_failure.h"
#include "protocol/request_decoding.h"

namespace velmora::native::screenshot {

// Its members and checks arrive with the thumbnail service.
using ThumbnailRequest = protocol::JsonObjectRequest;

class ThumbnailService {
 public:
  virtual ~ThumbnailService() = default;
  // Checks the request, then writes the JPEG: the NativeThumbnailPayload.
  virtual protocol::NativeResult<core::json::Json> generate(const ThumbnailRequest& request) const = 0;
};

}  // namespace velmora::native::screenshot
