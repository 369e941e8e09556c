/*
 * Reads and writes TIFF images held wholly in memory by giving libtiff callbacks that stand in for
 * file access. Reading goes through MemoryFile, a view with a position; writing goes through
 * GrowingFile, a string with a position and a size limit. The three public functions first test
 * that libtiff() is not null, and the helpers rely on that test. The file object must outlive the
 * TIFF handle, because libtiff calls back into it until the handle is closed.
 */
#include "platform/tiff_image.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/library_calls.h"
#include "image/pixel_budget.h"

// A libtiff function called below has to be listed here, since calls go through the members this
// list generates. If one entry cannot be resolved, libtiff() is null and TIFF support as a whole
// is off.
#define VELMORA_TIFF_CALLS(X) \
  X(TIFFClientOpen) \
  X(TIFFClose) \
  X(TIFFDefaultStripSize) \
  X(TIFFGetField) \
  X(TIFFGetFieldDefaulted) \
  X(TIFFNumberOfDirectories) \
  X(TIFFReadRGBAImageOriented) \
  X(TIFFSetErrorHandler) \
  X(TIFFSetField) \
  X(TIFFSetWarningHandler) \
  X(TIFFWriteDirectory) \
  X(TIFFWriteScanline)

namespace velmora::native::platform {
namespace {

VELMORA_LIBRARY_CALLS(TiffCalls, libtiff, VELMORA_TIFF_CALLS, VELMORA_SONAME_TIFF)

using image::RasterImage;

struct MemoryFile {
  // A view, not a copy: the caller's bytes must stay alive while the handle is open.
  std::string_view bytes;
  toff_t at = 0;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // At or past the end this reads nothing. Near it the count is short: with 10 bytes and at = 8, a
  // request for 4 copies 2.
  if (size < 0 || file->at >= file->bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->at);
  std::memcpy(out, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // SEEK_SET counts from 0. toff_t is unsigned, so a backward step arrives wrapped and the
  // addition wraps it back: from 10, a step of -4 lands on 6. The position is not clamped; a later
  // read past the end returns 0.
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 declines memory mapping, so the data comes through read_proc.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// A file that grows as libtiff writes it, up to a limit.
struct GrowingFile {
  std::string bytes;
  toff_t at = 0;
  std::size_t limit = 0;
};

tmsize_t grow_read(thandle_t handle, void* out, tmsize_t size) {
  auto* file = static_cast<GrowingFile*>(handle);
  if (size < 0 || file->at >= file->bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->at);
  std::memcpy(out, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t grow_write(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<GrowingFile*>(handle);
  // The limit applies to where the write ends, not to its length: with limit 100 and at = 96, 4
  // bytes fit and 5 are refused. The -1 makes libtiff see a failed write.
  if (size < 0 || file->at + static_cast<std::size_t>(size) > file->limit) return -1;
  // The string grows only when a write passes its end. libtiff also seeks back to fill in offsets
  // it wrote earlier, and those writes must overwrite in place and keep what follows. A gap left
  // by seeking beyond the end is filled with zeros.
  if (file->at + static_cast<std::size_t>(size) > file->bytes.size())
    file->bytes.resize(file->at + static_cast<std::size_t>(size));
  std::memcpy(file->bytes.data() + file->at, data, static_cast<std::size_t>(size));
  file->at += static_cast<toff_t>(size);
  return size;
}
toff_t grow_seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<GrowingFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}
toff_t grow_size(thandle_t handle) { return static_cast<GrowingFile*>(handle)->bytes.size(); }

struct CloseTiff {
  void operator()(TIFF* tiff) const { libtiff()->TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, CloseTiff>;

// The handle keeps the address of file, so callers declare file before the handle and it is
// destroyed after it. In the mode, r opens for reading and m turns memory mapping off.
TiffPtr open_tiff(MemoryFile& file) {
  // libtiff reports through process-wide handlers; a file we refuse needs no
  // message on standard error.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    libtiff()->TIFFSetErrorHandler(nullptr);
    libtiff()->TIFFSetWarningHandler(nullptr);
  });
  return TiffPtr(libtiff()->TIFFClientOpen("image", "rm", &file, read_proc, write_proc, seek_proc, close_proc,
                                           size_proc, map_proc, unmap_proc));
}

// A missing tag or a value outside 1 to 8 reads as 1, top-left. tiff_info and decode_tiff both use
// this, so the reported orientation and the one used for decoding agree.
int orientation_of(TIFF* tiff) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  libtiff()->TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace

std::expected<ImageInfo, ImageCodecError> tiff_info(std::string_view bytes) {
  if (!libtiff()) return std::unexpected(ImageCodecError::decodeFailed);
  MemoryFile file{bytes};
  TiffPtr tiff = open_tiff(file);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!tiff || !libtiff()->TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !libtiff()->TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  const int orientation = orientation_of(tiff.get());
  return ImageInfo{.format = ImageFormat::tiff,
                   .width = width,
                   .height = height,
                   .image_count = libtiff()->TIFFNumberOfDirectories(tiff.get()),
                   .orientation = orientation};
}

std::expected<RasterImage, ImageCodecError> decode_tiff(std::string_view bytes) {
  if (!libtiff()) return std::unexpected(ImageCodecError::decodeFailed);
  MemoryFile file{bytes};
  TiffPtr tiff = open_tiff(file);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The budget is tested before the raster is allocated, because width and height come from the
  // file and set the size of that allocation.
  if (!tiff || !libtiff()->TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !libtiff()->TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      !image::within_pixel_budget(width, height)) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  // One 32-bit word per pixel. Widening width first keeps the product from wrapping: 70000 by
  // 70000 is 4.9 billion, more than 32 bits hold.
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  // Asking for the file's own orientation makes libtiff flip nothing: the rows
  // come out as stored, and the orientation is the caller's to apply.
  if (!libtiff()->TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), orientation_of(tiff.get()), 0)) {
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
      // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Alpha 0
      // is left alone to avoid dividing by zero, 255 needs no change, and the cap handles a sample
      // larger than its alpha, which would otherwise pass 255.
      return static_cast<std::uint8_t>(a == 0 || a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a));
    };
    o[0] = straight(TIFFGetR(p));
    o[1] = straight(TIFFGetG(p));
    o[2] = straight(TIFFGetB(p));
    o[3] = static_cast<std::uint8_t>(a);
  }
  std::uint32_t profile_length = 0;
  void* profile = nullptr;
  if (libtiff()->TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profile_length, &profile) && profile &&
      profile_length > 0) {
    // The profile memory belongs to libtiff and goes away with the handle, so it is copied.
    out.icc_profile.assign(static_cast<const char*>(profile), profile_length);
  }
  return out;
}

std::expected<std::string, ImageCodecError> encode_tiff(const RasterImage& image, std::size_t limit) {
  if (!libtiff()) return std::unexpected(ImageCodecError::encodeFailed);
  // The pixel buffer must match the dimensions exactly, because the row loop below computes its
  // pointers without further checks.
  if (image.bytes_per_sample != 1 || (image.channels != 3 && image.channels != 4) || image.width == 0 ||
      image.height == 0 || image.pixels.size() != image.row_bytes() * image.height)
    return std::unexpected(ImageCodecError::encodeFailed);
  // Declared outside the block so that it outlives the handle. The end of the block runs
  // TIFFClose, which may still write, before the bytes are checked and moved out.
  GrowingFile file{{}, 0, limit};
  {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
      libtiff()->TIFFSetErrorHandler(nullptr);
      libtiff()->TIFFSetWarningHandler(nullptr);
    });
    TiffPtr tiff(libtiff()->TIFFClientOpen("image", "w", &file, grow_read, grow_write, grow_seek, close_proc, grow_size,
                                           map_proc, unmap_proc));
    if (!tiff) return std::unexpected(ImageCodecError::encodeFailed);
    TIFF* t = tiff.get();
    libtiff()->TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
    libtiff()->TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
    libtiff()->TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(image.channels));
    libtiff()->TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
    libtiff()->TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    libtiff()->TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    libtiff()->TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The default strip size is worked out from the length of a row, so width, samples per pixel
    // and bit depth have to be set before this.
    libtiff()->TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, libtiff()->TIFFDefaultStripSize(t, 0));
    if (image.channels == 4) {
      // Declares the fourth sample as straight alpha, so that readers do not take the colours as
      // premultiplied.
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      libtiff()->TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // TIFFSetField is variadic and reads this count as 32 bits, so the size_t must be converted
    // explicitly.
    if (!image.icc_profile.empty())
      libtiff()->TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(image.icc_profile.size()),
                              image.icc_profile.data());
    for (std::uint32_t y = 0; y < image.height; ++y) {
      // The cast is there because TIFFWriteScanline takes a non-const pointer. Rows go in order
      // from the top, as compressed strips require.
      auto* row = const_cast<std::uint8_t*>(image.pixels.data() + std::size_t{y} * image.row_bytes());
      if (libtiff()->TIFFWriteScanline(t, row, y, 0) < 0) return std::unexpected(ImageCodecError::encodeFailed);
    }
    // Writing the directory explicitly brings out a failure, such as reaching the limit, as a
    // result; TIFFClose returns nothing.
    if (!libtiff()->TIFFWriteDirectory(t)) return std::unexpected(ImageCodecError::encodeFailed);
  }
  if (file.bytes.empty() || file.bytes.size() > limit) return std::unexpected(ImageCodecError::encodeFailed);
  return std::move(file.bytes);
}

}  // namespace velmora::native::platform
