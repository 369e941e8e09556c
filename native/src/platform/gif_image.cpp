/*
 * Reads GIF data held in memory through giflib, either for its dimensions and image count or to
 * paint its first image onto an RGBA canvas. Both entry points first check that giflib() is
 * available, then open the bytes through a MemoryInput cursor that giflib advances with a read
 * callback. Decoding goes on to walk the records up to the first image descriptor, then pulls the
 * rows in file order and places each one on the canvas. The records must be read in sequence,
 * because the cursor only moves forward.
 */
#include "platform/gif_image.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/library_calls.h"

// The giflib functions reached through giflib()-> below; a new call needs its name added here.
#define VELMORA_GIF_CALLS(X) \
  X(DGifOpen) \
  X(DGifCloseFile) \
  X(DGifGetRecordType) \
  X(DGifGetImageDesc) \
  X(DGifGetLine) \
  X(DGifGetExtension) \
  X(DGifGetExtensionNext) \
  X(DGifExtensionToGCB)

#include "image/image_frame_count.h"
#include "image/pixel_budget.h"

namespace velmora::native::platform {
namespace {

VELMORA_LIBRARY_CALLS(GifCalls, giflib, VELMORA_GIF_CALLS, VELMORA_SONAME_GIF)

using image::RasterImage;

struct MemoryInput {
  std::string_view bytes;
  std::size_t at = 0;
};

// Copies what is left when giflib asks for more: with 10 bytes, `at` 8 and a request for 5, it
// copies 2 and returns 2, and giflib sees the short count as a failed read. `at` never passes the
// size, so the subtraction cannot wrap.
int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), input->bytes.size() - input->at);
  std::memcpy(out, input->bytes.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int ignored;
    giflib()->DGifCloseFile(gif, &ignored);
  }
};
using GifPtr = std::unique_ptr<GifFileType, CloseGif>;

// giflib keeps the address of `input`, so the MemoryInput must outlive the returned pointer;
// callers declare it first so that it is destroyed last.
GifPtr open_gif(MemoryInput& input) {
  int error = 0;
  return GifPtr(giflib()->DGifOpen(&input, read_from_memory, &error));
}

std::span<const std::uint8_t> as_span(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Reads the records up to image 0's descriptor, keeping the transparent index
// of the graphic control block that precedes it.
bool seek_first_image(GifFileType* gif, int& transparent) {
  transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (giflib()->DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;
    // Reading the descriptor fills gif->Image and leaves giflib at the first row, ready for
    // DGifGetLine.
    if (type == IMAGE_DESC_RECORD_TYPE) return giflib()->DGifGetImageDesc(gif) != GIF_ERROR;
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code;
    GifByteType* block = nullptr;
    if (giflib()->DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control;
      // block[0] is the length of the sub-block and its data starts at block + 1. A control block
      // that cannot be parsed leaves `transparent` as it was.
      if (giflib()->DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
    }
    // The remaining sub-blocks must be drained up to the null that ends them, or the next record
    // type would be read from the middle of the extension.
    while (block != nullptr) {
      if (giflib()->DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

// The order in which an interlaced image's rows arrive.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // Four passes, each with its own first row and step. For height 10 they give 0, 8, then 4, then
  // 2, 6, then 1, 3, 5, 7, 9, so each row appears once.
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

}  // namespace

std::expected<ImageInfo, ImageCodecError> gif_info(std::string_view bytes) {
  if (!giflib()) return std::unexpected(ImageCodecError::decodeFailed);
  MemoryInput input{bytes};
  GifPtr gif = open_gif(input);
  if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0) return std::unexpected(ImageCodecError::decodeFailed);
  // The count comes from a scan of the raw bytes, as giflib has read no image records at this
  // point.
  const auto images = image::gif_image_count(as_span(bytes));
  if (!images || *images == 0) return std::unexpected(ImageCodecError::decodeFailed);
  return ImageInfo{.format = ImageFormat::gif,
                   .width = static_cast<std::uint32_t>(gif->SWidth),
                   .height = static_cast<std::uint32_t>(gif->SHeight),
                   .image_count = *images};
}

std::expected<RasterImage, ImageCodecError> decode_gif(std::string_view bytes) {
  if (!giflib()) return std::unexpected(ImageCodecError::decodeFailed);
  MemoryInput input{bytes};
  GifPtr gif = open_gif(input);
  int transparent;
  // The logical screen is the canvas made below, whatever the frame's size.
  if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0 ||
      !image::within_pixel_budget(static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight)) ||
      !seek_first_image(gif.get(), transparent)) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  const GifImageDesc& frame = gif->Image;
  // A frame's own color table takes precedence over the screen's shared one; with neither, the
  // indices have no colors and decoding fails.
  const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colors == nullptr || frame.Width <= 0 || frame.Height <= 0) return std::unexpected(ImageCodecError::decodeFailed);

  RasterImage out;
  out.width = static_cast<std::uint32_t>(gif->SWidth);
  out.height = static_cast<std::uint32_t>(gif->SHeight);
  out.channels = 4;
  const auto size = image::checked_image_bytes(out.width, out.height, out.pixel_bytes());
  if (!size) return std::unexpected(ImageCodecError::decodeFailed);
  out.pixels.assign(*size, 0);  // the screen starts transparent
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (int y : row_order(frame.Height, frame.Interlace)) {
    // Each row is read even if it falls off the screen, because the compressed rows follow one
    // another and skipping one would shift the rest.
    if (giflib()->DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
      return std::unexpected(ImageCodecError::decodeFailed);
    const long screen_y = long{frame.Top} + y;
    if (screen_y < 0 || screen_y >= gif->SHeight) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const long screen_x = long{frame.Left} + x;
      const int index = line[static_cast<std::size_t>(x)];
      // Skipped pixels keep the canvas's zeros. On a screen 100 wide, a frame 20 wide at Left 90
      // draws x 0 to 9 and drops x 10 to 19. Without a transparent color `transparent` is -1,
      // which no index equals, and an index past the color table is dropped before the lookup.
      if (screen_x < 0 || screen_x >= gif->SWidth || index == transparent || index >= colors->ColorCount) continue;
      std::uint8_t* p = out.pixels.data() + static_cast<std::size_t>(screen_y) * out.row_bytes() +
                        static_cast<std::size_t>(screen_x) * 4;
      const GifColorType& c = colors->Colors[index];
      p[0] = c.Red;
      p[1] = c.Green;
      p[2] = c.Blue;
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace velmora::native::platform
