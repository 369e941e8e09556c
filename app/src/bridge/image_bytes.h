#pragma once
// Image bytes from a page: a padded standard Base64 string (what pages send) or
// a JSON array of byte values, at most 200 MiB. The bytes are decoded once,
// straight into the buffer that the body then owns; no image format is checked
// here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/parameters.h"

namespace velmora::bridge {

inline constexpr std::size_t kMaxImageBytes = 209'715'200;
// The longest padded Base64 text of kMaxImageBytes bytes.
inline constexpr std::size_t kMaxImageBase64Chars = (kMaxImageBytes + 2) / 3 * 4;

struct ImageBytes {
  std::string bytes;  // raw bytes, not text
};

// The stitched image of a scrolling capture: only the array form.
struct PngByteArray {
  std::vector<std::uint8_t> bytes;
};

// Both fail with the detail the page's rejection ends with: "image payload is
// too large", "invalid image encoding", an element's JSON reader description,
// or, for a value of neither form, "invalid type: <found>, expected bounded
// base64 image bytes or a legacy byte array".
Obtained<ImageBytes> read_image_bytes(const core::json::Json& value);
Obtained<PngByteArray> read_png_byte_array(const core::json::Json& value);

template <>
struct ArgReader<ImageBytes> {
  static Obtained<ImageBytes> read(const core::json::Json& value) { return read_image_bytes(value); }
};

template <>
struct ArgReader<PngByteArray> {
  static Obtained<PngByteArray> read(const core::json::Json& value) { return read_png_byte_array(value); }
};

// An edit project saved with a screenshot: its text and, optionally, its source
// image. Members it does not define are refused.
struct ScreenshotProjectInput {
  std::string project_json;
  std::optional<ImageBytes> source_bytes;
};

Obtained<ScreenshotProjectInput> read_screenshot_project_input(const core::json::Json& value);

template <>
struct ArgReader<ScreenshotProjectInput> {
  static Obtained<ScreenshotProjectInput> read(const core::json::Json& value) {
    return read_screenshot_project_input(value);
  }
};

}  // namespace velmora::bridge
