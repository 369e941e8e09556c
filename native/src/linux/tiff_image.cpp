/*
 * Reads a TIFF held in memory through libtiff, either for its size, image count and orientation or
 * for its pixels as straight RGBA. libtiff reaches the bytes through callbacks that share one
 * MemoryFile and its read position. That object must therefore outlive the TIFF handle, which is
 * why both entry points declare it first. The decoder leaves the rows as stored, so a caller needs
 * the orientation from tiff_info to show them upright.
 */
#include "linux/tiff_image.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace velmora::native::linux_platform {
namespace {

using screenshot::RasterImage;

// Only a view: the caller's bytes must stay in place while the file is open.
struct MemoryFile {
  std::string_view bytes;
  toff_t at = 0;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // Tested before the subtraction below, which is unsigned and would wrap for a position past the
  // end. Reads near the end come up short: 4 bytes asked at position 8 of 10 give 2.
  if (size < 0 || file->at >= file->bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->at);
  std::memcpy(out, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back:
  // position 10 with offset -4 gives 6. A position past the end is accepted here, and read_proc
  // then returns 0.
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 tells libtiff there is no mapping, so it reads through read_proc; the "m" in the
// open mode asks for the same.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

struct CloseTiff {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, CloseTiff>;

TiffPtr open_tiff(MemoryFile& file) {
  // libtiff reports through process-wide handlers; a file we refuse needs no
  // message on standard error.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  return TiffPtr(TIFFClientOpen("image", "rm", &file, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                map_proc, unmap_proc));
}

int orientation_of(TIFF* tiff) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  // A value outside the eight defined orientations is treated as top-left.
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace

std::expected<ImageInfo, ImageCodecError> tiff_info(std::string_view bytes) {
  MemoryFile file{bytes};
  TiffPtr tiff = open_tiff(file);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  const int orientation = orientation_of(tiff.get());
  return ImageInfo{.format = ImageFormat::tiff,
                   .width = width,
                   .height = height,
                   .image_count = TIFFNumberOfDirectories(tiff.get()),
                   .orientation = orientation};
}

std::expected<RasterImage, ImageCodecError> decode_tiff(std::string_view bytes) {
  MemoryFile file{bytes};
  TiffPtr tiff = open_tiff(file);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  // Widened before multiplying: 70000 x 70000 pixels would overflow 32 bits.
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  // Asking for the file's own orientation makes libtiff flip nothing: the rows
  // come out as stored, and the orientation is the caller's to apply.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), orientation_of(tiff.get()), 0)) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  RasterImage out;
  out.width = width;
  out.height = height;
  out.channels = 4;
  out.pixels.resize(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    const unsigned a = TIFFGetA(p);
    std::uint8_t* o = out.pixels.data() + i * 4;
    // libtiff hands back premultiplied samples; PNG stores them straight.
    auto straight = [a](unsigned c) {
      // Divides the alpha back out, rounding to nearest: c = 64 at a = 128 gives (16320 + 64) /
      // 128 = 128. Alpha 0 would divide by zero and 255 changes nothing, so both keep c; the cap
      // catches samples larger than their alpha.
      return static_cast<std::uint8_t>(a == 0 || a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a));
    };
    o[0] = straight(TIFFGetR(p));
    o[1] = straight(TIFFGetG(p));
    o[2] = straight(TIFFGetB(p));
    o[3] = static_cast<std::uint8_t>(a);
  }
  std::uint32_t profile_length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profile_length, &profile) && profile && profile_length > 0) {
    // The profile memory belongs to libtiff and goes with the handle, so it is copied out here.
    out.icc_profile.assign(static_cast<const char*>(profile), profile_length);
  }
  return out;
}

}  // namespace velmora::native::linux_platform
