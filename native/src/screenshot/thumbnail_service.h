#pragma once
// History thumbnails of images and videos.

#include "cli/native_failure.h"
#include "cli/request_decoding.h"

namespace velmora::native::screenshot {

// Its members and checks arrive with the thumbnail service.
using ThumbnailRequest = cli::JsonObjectRequest;

class ThumbnailService {
 public:
  virtual ~ThumbnailService() = default;
  // Checks the request, then writes the JPEG: the NativeThumbnailPayload.
  virtual cli::NativeResult<core::json::Json> generate(const ThumbnailRequest& request) const = 0;
};

class UnavailableThumbnailService final : public ThumbnailService {
 public:
  cli::NativeResult<core::json::Json> generate(const ThumbnailRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::screenshot
