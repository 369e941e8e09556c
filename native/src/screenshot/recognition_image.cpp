/*
 * Turns a recognition request into RGB pixels by reading the bytes, parsing the header, checking
 * the size and only then decoding, and the first step that fails ends the load.
 */
#include "screenshot/recognition_image.h"

#include "core/try.h"

namespace velmora::native::screenshot::blocking {

RecognitionResult<RgbImage> load_recognition_image(const ImageRecognitionRequest& request,
                                                   const ImageDecoder& decoder) {
  const std::vector<std::uint8_t> bytes = VELMORA_TRY(read_recognition_source(request));
  const std::optional<ImageHeader> header = decoder.header(bytes);
  if (!header || header->images != 1) return std::unexpected(ImageRecognitionError::invalidSource);
  VELMORA_TRY_VOID(check_recognition_image_size(header->width, header->height));
  // The byte count must match exactly, so rows carry no padding: a 2 by 3 image needs 18 bytes.
  std::optional<RgbImage> image = decoder.decode(bytes);
  // A decoder that disagrees with its own header is not trusted with the limits.
  if (!image || image->width != header->width || image->height != header->height ||
      image->rgb.size() != std::size_t{image->width} * image->height * 3)
    return std::unexpected(ImageRecognitionError::invalidSource);
  return std::move(*image);
}

}  // namespace velmora::native::screenshot::blocking
