#pragma once
// History thumbnails: a JPEG of an image, or of one frame of a video, fitted
// into a square of the requested size and written atomically. Images come out
// turned as their EXIF orientation says; a video frame is read by
// platform/video_frame_reader.

#include <expected>

#include "protocol/thumbnail_service_error.h"
#include "screenshot/thumbnail_request.h"
#include "screenshot/thumbnail_service.h"

namespace velmora::native::screenshot {

inline constexpr int kThumbnailJpegQuality = 82;
inline constexpr std::size_t kMaxThumbnailJpegBytes = 20'971'520;

struct NativeThumbnailPayload {
  std::string output_path;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::uint64_t size_bytes = 0;

  core::json::Json to_json() const;
  bool operator==(const NativeThumbnailPayload&) const = default;
};

namespace blocking {
std::expected<NativeThumbnailPayload, protocol::ThumbnailServiceError> generate_thumbnail(const ValidatedThumbnailRequest& request);
}  // namespace blocking

class MediaThumbnailService final : public ThumbnailService {
 public:
  protocol::NativeResult<core::json::Json> generate(const ThumbnailRequest& request) const override;
};

}  // namespace velmora::native::screenshot
