/*
 * Reads WebP files through the libwebpdemux functions held in the webp() table. webp_info opens
 * the container and reads its canvas size and frame count without decoding pixels. decode_webp
 * calls it first to check the size, then takes the first frame from the animation decoder and
 * copies it with the ICC profile into a RasterImage. Failures come back as decodeFailed.
 */
#include "platform/webp_image.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "core/library_calls.h"
#include "image/pixel_budget.h"

// The functions called through webp(). The Internal names stand here because libwebp's public
// wrappers are inline functions that add the ABI version to them.
#define VELMORA_WEBP_CALLS(X) \
  X(WebPDemuxInternal) \
  X(WebPDemuxGetI) \
  X(WebPDemuxDelete) \
  X(WebPDemuxGetChunk) \
  X(WebPDemuxReleaseChunkIterator) \
  X(WebPAnimDecoderOptionsInitInternal) \
  X(WebPAnimDecoderNewInternal) \
  X(WebPAnimDecoderGetInfo) \
  X(WebPAnimDecoderGetNext) \
  X(WebPAnimDecoderGetDemuxer) \
  X(WebPAnimDecoderDelete)

namespace velmora::native::platform {
namespace {

VELMORA_LIBRARY_CALLS(WebpCalls, webp, VELMORA_WEBP_CALLS, VELMORA_SONAME_WEBPDEMUX)

using image::RasterImage;

// unique_ptr skips its deleter for a null pointer, so webp() is used here only after it has made
// an object.
struct DeleteDemuxer {
  void operator()(WebPDemuxer* demuxer) const { webp()->WebPDemuxDelete(demuxer); }
};
struct DeleteAnimDecoder {
  void operator()(WebPAnimDecoder* decoder) const { webp()->WebPAnimDecoderDelete(decoder); }
};

// The result borrows the bytes, which must outlive a demuxer or decoder made from it.
WebPData data_of(std::string_view bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

std::unique_ptr<WebPDemuxer, DeleteDemuxer> demux(std::string_view bytes) {
  const WebPData data = data_of(bytes);
  // The 0 refuses a partial file, and the null pointer says that no parse state is wanted.
  return std::unique_ptr<WebPDemuxer, DeleteDemuxer>(
      webp()->WebPDemuxInternal(&data, 0, nullptr, WEBP_DEMUX_ABI_VERSION));
}

}  // namespace

std::expected<ImageInfo, ImageCodecError> webp_info(std::string_view bytes) {
  if (!webp()) return std::unexpected(ImageCodecError::decodeFailed);
  auto demuxer = demux(bytes);
  if (!demuxer) return std::unexpected(ImageCodecError::decodeFailed);
  const std::uint32_t width = webp()->WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = webp()->WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  const std::uint32_t frames = webp()->WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  if (width == 0 || height == 0 || frames == 0) return std::unexpected(ImageCodecError::decodeFailed);
  return ImageInfo{.format = ImageFormat::webp, .width = width, .height = height, .image_count = frames};
}

std::expected<RasterImage, ImageCodecError> decode_webp(std::string_view bytes) {
  if (!webp()) return std::unexpected(ImageCodecError::decodeFailed);
  // The decoder makes its canvas as soon as it is created, so the canvas size
  // is checked from the container first.
  const auto canvas = webp_info(bytes);
  if (!canvas || !image::within_pixel_budget(canvas->width, canvas->height))
    return std::unexpected(ImageCodecError::decodeFailed);
  // The animation decoder also serves a still image: its one frame on the canvas.
  WebPAnimDecoderOptions options;
  // This fills in the defaults, so the two settings below must come after it.
  if (!webp()->WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION))
    return std::unexpected(ImageCodecError::decodeFailed);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data = data_of(bytes);
  std::unique_ptr<WebPAnimDecoder, DeleteAnimDecoder> decoder(
      webp()->WebPAnimDecoderNewInternal(&data, &options, WEBP_DEMUX_ABI_VERSION));
  WebPAnimInfo info;
  // The canvas is checked again with the decoder's own figures, since these size the copy below.
  if (!decoder || !webp()->WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      !image::within_pixel_budget(info.canvas_width, info.canvas_height)) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!webp()->WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp))
    return std::unexpected(ImageCodecError::decodeFailed);
  RasterImage out;
  out.width = info.canvas_width;
  out.height = info.canvas_height;
  out.channels = 4;
  // The frame memory belongs to the decoder and must be copied before it is deleted. At 4 bytes a
  // pixel, a 100 x 50 canvas is 20,000 bytes.
  out.pixels.assign(frame, frame + out.row_bytes() * out.height);

  const WebPDemuxer* demuxer = webp()->WebPAnimDecoderGetDemuxer(decoder.get());
  WebPChunkIterator chunk;
  // Chunk numbers start at 1. Without an ICCP chunk the profile is left as it was.
  if (webp()->WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
    out.icc_profile.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
    // The iterator is released only after its bytes have been copied.
    webp()->WebPDemuxReleaseChunkIterator(&chunk);
  }
  return out;
}

}  // namespace velmora::native::platform
