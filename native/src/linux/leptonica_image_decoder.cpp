#include "linux/leptonica_image_decoder.h"

#include <cstdio>
#include <memory>

#include "image/image_frame_count.h"
#include "linux/leptonica_pix.h"

namespace velmora::native::linux_platform {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

std::optional<std::size_t> tiff_page_count(std::span<const std::uint8_t> bytes) {
  // fmemopen only reads from the buffer; the cast drops a const it never uses.
  std::unique_ptr<FILE, FileCloser> file(
      ::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
  if (!file) return std::nullopt;
  l_int32 pages = 0;
  if (tiffGetCount(file.get(), &pages) != 0 || pages < 0) return std::nullopt;
  return static_cast<std::size_t>(pages);
}

std::optional<std::size_t> image_count(l_int32 format, std::span<const std::uint8_t> bytes) {
  if (format == IFF_PNG) return image::png_image_count(bytes);
  if (format == IFF_GIF) return image::gif_image_count(bytes);
  if (L_FORMAT_IS_TIFF(format)) return tiff_page_count(bytes);
  // JPEG, BMP and PNM hold one image by design; an animated WebP fails to decode.
  return 1;
}

// An 8-bit grey picture without a colour map (most screenshots of text saved
// as PNG): each grey value three times, without the 32-bit copy
// pixConvertTo32 makes first, which is the largest allocation of a
// recognition's decode.
screenshot::RgbImage grey_to_rgb(PIX* grey) {
  screenshot::RgbImage image;
  image.width = static_cast<std::uint32_t>(pixGetWidth(grey));
  image.height = static_cast<std::uint32_t>(pixGetHeight(grey));
  image.rgb.resize(std::size_t{image.width} * image.height * 3);
  const l_uint32* data = pixGetData(grey);
  const l_int32 words_per_line = pixGetWpl(grey);
  std::uint8_t* out = image.rgb.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const l_uint32* line = data + std::size_t(y) * words_per_line;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const auto value = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
      *out++ = value;
      *out++ = value;
      *out++ = value;
    }
  }
  return image;
}

}  // namespace

LeptonicaImageDecoder::LeptonicaImageDecoder() { setMsgSeverity(L_SEVERITY_NONE); }

std::optional<screenshot::ImageHeader> LeptonicaImageDecoder::header(std::span<const std::uint8_t> bytes) const {
  l_int32 format = 0, width = 0, height = 0, bits = 0, samples = 0, colormap = 0;
  if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, &bits, &samples, &colormap) != 0)
    return std::nullopt;
  std::optional<std::size_t> images = image_count(format, bytes);
  if (!images) return std::nullopt;
  return screenshot::ImageHeader{.width = width, .height = height, .images = *images};
}

std::optional<screenshot::RgbImage> LeptonicaImageDecoder::decode(std::span<const std::uint8_t> bytes) const {
  PixPtr pix(pixReadMem(bytes.data(), bytes.size()));
  if (!pix) return std::nullopt;
  if (pixGetDepth(pix.get()) == 8 && pixGetSpp(pix.get()) == 1 && pixGetColormap(pix.get()) == nullptr)
    return grey_to_rgb(pix.get());
  // Any other depth and colour map to 32-bit RGB, keeping the alpha samples; then the
  // alpha over white, as a page behind a transparent capture is white.
  PixPtr colour(pixConvertTo32(pix.get()));
  if (!colour) return std::nullopt;
  if (pixGetSpp(pix.get()) == 4 || pixGetSpp(colour.get()) == 4) {
    pixSetSpp(colour.get(), 4);
    PixPtr flat(pixAlphaBlendUniform(colour.get(), 0xffffff00));
    if (!flat) return std::nullopt;
    colour = std::move(flat);
  }
  screenshot::RgbImage image;
  image.width = static_cast<std::uint32_t>(pixGetWidth(colour.get()));
  image.height = static_cast<std::uint32_t>(pixGetHeight(colour.get()));
  image.rgb.resize(std::size_t{image.width} * image.height * 3);
  const l_uint32* data = pixGetData(colour.get());
  const l_int32 words_per_line = pixGetWpl(colour.get());
  std::uint8_t* out = image.rgb.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const l_uint32* line = data + std::size_t(y) * words_per_line;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      l_int32 r, g, b;
      extractRGBValues(line[x], &r, &g, &b);
      *out++ = static_cast<std::uint8_t>(r);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(b);
    }
  }
  return image;
}

}  // namespace velmora::native::linux_platform
