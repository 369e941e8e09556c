#pragma once
// The one captured image that recognize-text and recognize-qr read: the checks
// on the request and the file, and the bounded read of its bytes.
//
// The path is walked one component at a time without following links, and the
// file is opened relative to the folder that was checked, so a link put in place
// after the checks cannot redirect the read.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "image/pixel_budget.h"
#include "screenshot/image_recognition_request.h"

namespace velmora::native::screenshot {

// Every failed check is invalidSource; the commands answer both errors with
// their own fixed sentence.
enum class ImageRecognitionError { invalidSource, recognitionFailed };

inline constexpr std::size_t kMaxRecognitionPathBytes = 4'096;
inline constexpr std::int64_t kMaxRecognitionFileBytes = 209'715'200;
inline constexpr std::int64_t kMaxRecognitionSidePixels = image::kMaxImageSidePixels;
inline constexpr std::int64_t kMaxRecognitionPixels = image::kMaxImagePixels;

template <class T>
using RecognitionResult = std::expected<T, ImageRecognitionError>;

// The text checks, in order: schema 1, a canonical UUID session, a clean
// absolute path of at most 4,096 bytes ending in "<sessionId>/source.png".
// Touches no file.
RecognitionResult<void> check_recognition_request(const ImageRecognitionRequest& request);

// Pixel sizes read from an image header, checked before anything is decoded.
RecognitionResult<void> check_recognition_image_size(std::int64_t width, std::int64_t height);

namespace blocking {

// The request checks, then no symbolic link anywhere on the path, a regular
// file of 1 to 209,715,200 bytes, and all of its bytes.
RecognitionResult<std::vector<std::uint8_t>> read_recognition_source(const ImageRecognitionRequest& request);

}  // namespace blocking
}  // namespace velmora::native::screenshot
