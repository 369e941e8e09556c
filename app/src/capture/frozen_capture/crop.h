#pragma once
// Cutting a selection out of a frozen display frame: the mapping from points to
// a pixel rectangle of the frame, and the decode-copy-encode of the PNG file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "capture/frozen_capture/store.h"
#include "platform/types.h"

namespace velmora::capture::frozen_capture {

inline constexpr double kEdgeTolerance = 0.000001;
inline constexpr std::size_t kIoBufferBytes = 8192;
inline constexpr std::uint64_t kDecodedFrameLimit = 536'870'912;

struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The frame's pixels the request covers, rounded outwards to whole pixels so a
// partly covered pixel is included. Unusable when the request is on another
// display, empty, not finite or outside the frame beyond the edge tolerance.
std::expected<PixelRect, FrozenCaptureError> crop_pixels(const platform::types::CaptureRequest& request,
                                                         const FrozenDisplayCapture& frame);

// The pixel rectangle back in points on the frame's display.
platform::types::Rect pixel_rect_points(const PixelRect& rect, const FrozenDisplayCapture& frame);

namespace blocking {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PngSize&) const = default;
};

// The size in the PNG header of `path`, read up to the image data without
// following a final symbolic link; none when the file is no readable PNG.
std::optional<PngSize> read_png_size(const std::filesystem::path& path);

// Decodes `source` (palette and low depths expanded, transparency as alpha),
// copies `rect` into an 8-bit image of the same colour type, keeps the colour
// chunks (ICC profile, sRGB intent, gamma, chromaticities) and nothing else,
// writes it to `temporary` at zlib level 1 and renames it to `destination`.
// Refuses a frame of another size than expected, an animated PNG (Debian's
// libpng reads only the first frame and would crop a still of it), and frames
// that decode into more than kDecodedFrameLimit bytes. A temporary file left by
// a failure stays for the caller's session clean-up.
std::expected<void, FrozenCaptureError> crop_snapshot(const std::filesystem::path& source,
                                                      const std::filesystem::path& temporary,
                                                      const std::filesystem::path& destination,
                                                      std::uint32_t expected_width, std::uint32_t expected_height,
                                                      PixelRect rect);

}  // namespace blocking

}  // namespace velmora::capture::frozen_capture
