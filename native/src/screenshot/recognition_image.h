#pragma once
// The decoded image of a recognition request: exactly one image, its size
// checked from the header before any pixel is decoded.

#include "screenshot/image_decoder.h"
#include "screenshot/recognition_source.h"

namespace velmora::native::screenshot::blocking {

RecognitionResult<RgbImage> load_recognition_image(const ImageRecognitionRequest& request,
                                                   const ImageDecoder& decoder);

}  // namespace velmora::native::screenshot::blocking
