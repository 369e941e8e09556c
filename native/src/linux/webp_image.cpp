/*
 * Reads WebP data through libwebp in two ways. webp_info only parses the container for canvas size
 * and frame count, while decode_webp renders the first frame to RGBA and attaches the embedded
 * colour profile. Failures in either are reported as decodeFailed.
 */
#include "linux/webp_image.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace velmora::native::linux_platform {
namespace {

using screenshot::RasterImage;

struct DeleteDemuxer {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct DeleteAnimDecoder {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

WebPData data_of(std::string_view bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

// The demuxer keeps pointing into bytes instead of copying them, so the caller's buffer must
// outlive it. The result is null when the data does not parse.
std::unique_ptr<WebPDemuxer, DeleteDemuxer> demux(std::string_view bytes) {
  const WebPData data = data_of(bytes);
  return std::unique_ptr<WebPDemuxer, DeleteDemuxer>(WebPDemux(&data));
}

}  // namespace

std::expected<ImageInfo, ImageCodecError> webp_info(std::string_view bytes) {
  auto demuxer = demux(bytes);
  if (!demuxer) return std::unexpected(ImageCodecError::decodeFailed);
  const std::uint32_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  const std::uint32_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  if (width == 0 || height == 0 || frames == 0) return std::unexpected(ImageCodecError::decodeFailed);
  return ImageInfo{.format = ImageFormat::webp, .width = width, .height = height, .image_count = frames};
}

std::expected<RasterImage, ImageCodecError> decode_webp(std::string_view bytes) {
  // The animation decoder also serves a still image: its one frame on the canvas.
  WebPAnimDecoderOptions options;
  // Fails when the libwebp loaded at run time does not match the headers in its ABI version.
  if (!WebPAnimDecoderOptionsInit(&options)) return std::unexpected(ImageCodecError::decodeFailed);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data = data_of(bytes);
  std::unique_ptr<WebPAnimDecoder, DeleteAnimDecoder> decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width == 0 ||
      info.canvas_height == 0) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // Called once, so an animation yields its first frame only. The frame buffer belongs to the
  // decoder, which is why the pixels are copied into out below.
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return std::unexpected(ImageCodecError::decodeFailed);
  RasterImage out;
  out.width = info.canvas_width;
  out.height = info.canvas_height;
  out.channels = 4;
  out.pixels.assign(frame, frame + out.row_bytes() * out.height);

  // Borrowed from the decoder, so it must not be deleted here and is valid only while decoder
  // lives.
  const WebPDemuxer* demuxer = WebPAnimDecoderGetDemuxer(decoder.get());
  WebPChunkIterator chunk;
  // Chunk numbers start at 1. An image without a profile is still a success, and icc_profile is
  // then left as it was constructed.
  if (WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
    // Copied by size, since a profile is binary and may contain zero bytes.
    out.icc_profile.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return out;
}

}  // namespace velmora::native::linux_platform
