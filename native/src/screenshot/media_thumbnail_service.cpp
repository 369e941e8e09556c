/*
 * Makes a JPEG thumbnail from an image or a video frame. A request is decoded from JSON,
 * validated, and then checked against the file system before any media is read. The source's
 * extension picks the path: images are read whole, decoded, scaled and turned here, while video
 * frames come from the platform reader. Both paths end in one picture, which is encoded, checked
 * for size and written, and the reply describes the file found on disk afterwards.
 */
#include "screenshot/media_thumbnail_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "image/image_orientation.h"
#include "image/pixel_budget.h"
#include "platform/image_codec.h"
#include "platform/video_frame_reader.h"
#include "screenshot/media_file_checks.h"
#include "screenshot/output_file.h"

namespace velmora::native::screenshot {
namespace {

using enum protocol::ThumbnailServiceError;

constexpr std::array<std::string_view, 8> kImageExtensions{"png", "jpg", "jpeg", "gif", "heic", "tif", "tiff", "webp"};
constexpr std::array<std::string_view, 3> kVideoExtensions{"mp4", "mov", "m4v"};

// Uses lstat, so a symbolic link to a folder does not count as a folder.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  // For "/a.jpg" the slash is at 0 and substr would give an empty string, so the root is named
  // explicitly. The path is expected to contain a slash.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::expected<void, protocol::ThumbnailServiceError> validate_filesystem(const ValidatedThumbnailRequest& r) {
  const auto size = blocking::regular_file_size(r.source_path);
  if (!size || *size == 0 || !is_folder(folder_of(r.output_path))) return std::unexpected(invalidSource);
  return {};
}

std::expected<image::RasterImage, protocol::ThumbnailServiceError> image_thumbnail(const std::string& path, std::uint32_t max_side) {
  // Type and size are checked again on the opened file, because it may have changed since
  // validate_filesystem; the minimum of 1 refuses an empty file.
  const auto bytes = blocking::read_regular_file(path, 1, image::kMaxImageFileBytes);
  if (!bytes) return std::unexpected(renderFailed);
  const auto info = platform::read_image_info(*bytes);
  if (!info) return std::unexpected(renderFailed);
  // HEIF's rotation and mirroring are applied by its decoder; an orientation
  // tag is applied after scaling, which is cheaper and gives the same size.
  const bool decoder_turns = info->format == platform::ImageFormat::heic;
  auto image = platform::decode_first_image(
      *bytes, decoder_turns ? platform::Orientation::applied : platform::Orientation::as_stored);
  if (!image) return std::unexpected(renderFailed);
  image::RasterImage rgb = image::to_rgb8(*image);
  // Drops the decoded picture before scaling, so that it is not held beside the RGB copy and the
  // scaled one.
  image = image::RasterImage{};
  // The limit is the same for both sides, so a later quarter turn still fits: 4000 by 3000 at 400
  // becomes 400 by 300, then 300 by 400.
  image::RasterImage small = image::scale_down(rgb, image::fit_within({rgb.width, rgb.height}, max_side));
  return image::apply_orientation(small, info->orientation);
}

}  // namespace

core::json::Json NativeThumbnailPayload::to_json() const {
  return core::json::Json{{"outputPath", output_path},
                          {"widthPixels", width_pixels},
                          {"heightPixels", height_pixels},
                          {"sizeBytes", size_bytes}};
}

namespace blocking {

std::expected<NativeThumbnailPayload, protocol::ThumbnailServiceError> generate_thumbnail(const ValidatedThumbnailRequest& r) {
  if (auto ok = validate_filesystem(r); !ok) return std::unexpected(ok.error());
  const std::string extension = lowercase_extension(r.source_path);
  // Starts as the error that stands when the extension is in neither list.
  std::expected<image::RasterImage, protocol::ThumbnailServiceError> picture = std::unexpected(unsupportedMedia);
  if (std::ranges::find(kImageExtensions, extension) != kImageExtensions.end()) {
    // A time selects a video frame; with an image the request is refused rather than the time
    // ignored.
    if (r.time_ms) return std::unexpected(unsupportedMedia);
    try {
      picture = image_thumbnail(r.source_path, r.max_pixel_size);
    } catch (const std::exception&) {
      // Turns an exception, such as a failed allocation for a large picture, into an ordinary
      // error result.
      picture = std::unexpected(renderFailed);
    }
  } else if (std::ranges::find(kVideoExtensions, extension) != kVideoExtensions.end()) {
    auto frame = platform::blocking::read_video_frame(r.source_path, r.time_ms, r.max_pixel_size);
    if (!frame) return std::unexpected(renderFailed);
    picture = std::move(*frame);
  }
  if (!picture) return std::unexpected(picture.error());

  const auto jpeg = platform::encode_jpeg(*picture, kThumbnailJpegQuality);
  // The size is checked before writing, so a JPEG over the limit of 20 MiB (20 * 1024 * 1024
  // bytes) leaves the output path untouched.
  if (!jpeg || jpeg->size() > kMaxThumbnailJpegBytes) return std::unexpected(outputFailed);
  if (!write_output_file(r.output_path, *jpeg)) return std::unexpected(outputFailed);
  // Takes the size from the file itself, which also confirms that a regular, non-empty file is now
  // at the output path.
  const auto written = regular_file_size(r.output_path);
  if (!written || *written == 0) return std::unexpected(outputFailed);
  return NativeThumbnailPayload{r.output_path, picture->width, picture->height, *written};
}

}  // namespace blocking

protocol::NativeResult<core::json::Json> MediaThumbnailService::generate(const ThumbnailRequest& request) const {
  auto dto = core::json::read<ThumbnailRequestDTO>(request.body, "");
  if (!dto) return std::unexpected(protocol::NativeFailure{protocol::ThumbnailRequestError::invalidEncoding});
  auto checked = validated(*dto);
  if (!checked) return std::unexpected(protocol::NativeFailure{checked.error()});
  auto payload = blocking::generate_thumbnail(*checked);
  if (!payload) return std::unexpected(protocol::NativeFailure{payload.error()});
  return payload->to_json();
}

}  // namespace velmora::native::screenshot
