/*
 * Turns a selection in display points into whole frame pixels, then cuts those pixels out of the
 * stored PNG. The cut runs in one direction: open_reader() prepares libpng, decode() leaves the
 * cropped 8-bit rows and the colour data in the Reader and a Decoded, and encode() writes them
 * through a Writer to a temporary file, which is synced and renamed. Reader and Writer own the
 * descriptors, libpng structures and buffers, and are allocated by the outermost functions so that
 * a libpng error jump never skips their destructors.
 */
#include "capture/frozen_capture/crop.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/unique_fd.h"

namespace velmora::capture::frozen_capture {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Converting a double outside the target range is undefined in C++, so both ends are caught first:
// -3 and NaN give 0, 5e9 gives 4294967295, and 2.9 truncates to 2.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::expected<PixelRect, FrozenCaptureError> crop_pixels(const platform::types::CaptureRequest& request,
                                                         const FrozenDisplayCapture& frame) {
  const auto unusable = std::unexpected(FrozenCaptureError::Unusable);
  if (request.display_id != frame.display.id) return unusable;
  const auto& r = request.rect_points;
  // The comparisons are written as negations so that NaN, which fails every ordered comparison, is
  // refused as well.
  if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !(r.width > 0) || !finite(r.height) || !(r.height > 0))
    return unusable;
  const auto& f = frame.display.frame_points;
  if (!(r.x >= f.x - kEdgeTolerance) || !(r.y >= f.y - kEdgeTolerance) ||
      !(r.x + r.width <= f.x + f.width + kEdgeTolerance) || !(r.y + r.height <= f.y + f.height + kEdgeTolerance))
    return unusable;
  double sx = frame.width_pixels / f.width;
  double sy = frame.height_pixels / f.height;
  // Left and top round down, right and bottom round up. With a frame origin of 0 and 2 pixels per
  // point, x 10.25 and width 5.5 span 20.5 to 31.5, giving left 20, right 32 and a width of 12.
  // The clamps to 0 and the frame size absorb what the edge tolerance let through: an x just below
  // the origin would otherwise floor to -1.
  std::uint32_t left = saturate_u32(std::fmax(std::floor((r.x - f.x) * sx), 0));
  std::uint32_t top = saturate_u32(std::fmax(std::floor((r.y - f.y) * sy), 0));
  std::uint32_t right = saturate_u32(std::fmin(std::ceil((r.x + r.width - f.x) * sx), frame.width_pixels));
  std::uint32_t bottom = saturate_u32(std::fmin(std::ceil((r.y + r.height - f.y) * sy), frame.height_pixels));
  if (!(left < right) || !(top < bottom)) return unusable;
  return PixelRect{left, top, right - left, bottom - top};
}

// Because crop_pixels() rounds outwards, the result can be larger than the request: pixels 20 to
// 32 at 2 per point come back as x 10 and width 6, not 10.25 and 5.5.
platform::types::Rect pixel_rect_points(const PixelRect& rect, const FrozenDisplayCapture& frame) {
  const auto& f = frame.display.frame_points;
  double px = f.width / frame.width_pixels;
  double py = f.height / frame.height_pixels;
  return {f.x + rect.x * px, f.y + rect.y * py, rect.width * px, rect.height * py};
}

namespace blocking {

namespace {

// libpng reports failures by longjmp to the setjmp of the running call. Only C
// frames and the trivial callbacks below lie between the two, and every C++
// object with a destructor lives outside the setjmp frame (in the caller or on
// the heap), so nothing is skipped.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

bool is_chunk(const png_unknown_chunkp chunk, const char* name) {
  return std::memcmp(chunk->name, name, 4) == 0;
}

// Everything one decode needs. The vectors live here rather than in decode() because a longjmp out
// of libpng would skip the destructors of locals there.
struct Reader {
  core::UniqueFd fd;
  png_structp png = nullptr;
  png_infop info = nullptr;
  unsigned char buffer[kIoBufferBytes];
  // Unread input is buffer[begin, end); equal values mean the buffer is empty and must be
  // refilled.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool animated = false;
  std::vector<png_byte> row;     // one decoded row (non-interlaced frames)
  std::vector<png_byte> frame;   // the whole decoded frame (interlaced frames)
  std::vector<png_bytep> rows;
  std::vector<png_byte> output;  // the cropped 8-bit rows

  // Also runs after a partly failed open_reader(), when png or info may still be null.
  ~Reader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// libpng expects exactly `length` bytes, so this loops over refills: a request for 10000 bytes on
// an empty buffer may take 8192 and then 1808. End of file inside a request counts as an error
// like a failed read, and png_error() does not return.
void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  while (length > 0) {
    if (reader->begin == reader->end) {
      ssize_t n;
      do {
        n = ::read(reader->fd.get(), reader->buffer, sizeof reader->buffer);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) png_error(png, "read");
      reader->begin = 0;
      reader->end = static_cast<std::size_t>(n);
    }
    std::size_t take = std::min(length, reader->end - reader->begin);
    std::memcpy(out, reader->buffer + reader->begin, take);
    reader->begin += take;
    out += take;
    length -= take;
  }
}

// Marks a file with an animation control chunk so that decode() can refuse it. Returning 0 leaves
// other unknown chunks to libpng's default handling; 1 reports this one as dealt with.
int on_unknown_chunk(png_structp png, png_unknown_chunkp chunk) {
  if (!is_chunk(chunk, "acTL")) return 0;
  static_cast<Reader*>(png_get_user_chunk_ptr(png))->animated = true;
  return 1;
}

// Filled by decode() and replayed by encode(). Each flag says whether its values are meaningful,
// and gamma and chromaticities stay in libpng's fixed-point form, so copying them adds no
// rounding.
struct ColourChunks {
  bool has_iccp = false;
  png_charp iccp_name = nullptr;
  int iccp_compression = 0;
  png_bytep iccp_profile = nullptr;
  png_uint_32 iccp_length = 0;
  bool has_srgb = false;
  int srgb_intent = 0;
  bool has_gamma = false;
  png_fixed_point gamma = 0;
  bool has_chrm = false;
  png_fixed_point chrm[8]{};
};

// The colour type and channel count are those after libpng's conversions, not those stored in the
// source; a palette image with transparency, for example, arrives as four-channel RGBA.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = 0;
  std::size_t channels = 0;
  ColourChunks colour;
};

// Reads, checks and copies the rectangle into reader.output. False on any
// failure, including libpng's own.
bool decode(Reader& reader, std::uint32_t expected_width, std::uint32_t expected_height, PixelRect rect,
            Decoded& out) {
  // Any libpng error below lands here a second time with a non-zero value. That path only returns,
  // because locals changed since setjmp would have indeterminate values.
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_structp png = reader.png;
  png_infop info = reader.info;
  png_set_read_fn(png, &reader, &read_bytes);
  // Must be installed before png_read_info(), which is what meets the chunks ahead of the image
  // data.
  png_set_read_user_chunk_fn(png, &reader, &on_unknown_chunk);
  png_read_info(png, info);
  if (reader.animated) return false;
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  if (out.width != expected_width || out.height != expected_height) return false;
  if (rect.width == 0 || rect.height == 0) return false;
  // Added in 64 bits: in 32 bits an x of 4294967295 plus a width of 2 would wrap to 1 and pass.
  if (std::uint64_t{rect.x} + rect.width > out.width || std::uint64_t{rect.y} + rect.height > out.height)
    return false;

  ColourChunks& c = out.colour;
  c.has_iccp = png_get_iCCP(png, info, &c.iccp_name, &c.iccp_compression, &c.iccp_profile, &c.iccp_length) != 0;
  c.has_srgb = png_get_sRGB(png, info, &c.srgb_intent) != 0;
  c.has_gamma = png_get_gAMA_fixed(png, info, &c.gamma) != 0;
  c.has_chrm = png_get_cHRM_fixed(png, info, &c.chrm[0], &c.chrm[1], &c.chrm[2], &c.chrm[3], &c.chrm[4], &c.chrm[5],
                                  &c.chrm[6], &c.chrm[7]) != 0;

  int colour_type = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // These conversions are only requests until png_read_update_info() applies them. Together they
  // leave samples of 8 or 16 bits, so pixels start on byte boundaries and copy_row() can address
  // them directly.
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // Asked again because depth, colour type, channels and row size now describe the converted rows.
  depth = png_get_bit_depth(png, info);
  if (depth != 8 && depth != 16) return false;
  out.colour_type = png_get_color_type(png, info);
  out.channels = png_get_channels(png, info);
  const std::size_t sample_bytes = depth == 16 ? 2 : 1;
  const std::size_t pixel_bytes = out.channels * sample_bytes;
  const std::size_t line = png_get_rowbytes(png, info);
  // The first test bounds the memory before anything is allocated: 3840 by 2160 in 8-bit RGBA
  // needs 33,177,600 bytes. The second ensures that a row holds every pixel copy_row() may read.
  if (std::uint64_t{line} * out.height > kDecodedFrameLimit || line < std::size_t{out.width} * pixel_bytes)
    return false;

  const std::size_t out_line = std::size_t{rect.width} * out.channels;
  reader.output.resize(out_line * rect.height);
  // Takes a row of the full frame and its frame row number r, and stores the selected part at row
  // r - rect.y of the output, so r must lie within the rectangle.
  auto copy_row = [&](const png_byte* source_row, std::uint32_t r) {
    const png_byte* from = source_row + std::size_t{rect.x} * pixel_bytes;
    png_byte* to = reader.output.data() + std::size_t{r - rect.y} * out_line;
    if (sample_bytes == 1) {
      std::memcpy(to, from, out_line);
    } else {
      for (std::size_t i = 0; i < out_line; ++i) {
        // PNG stores 16-bit samples high byte first. Dividing by 257 maps 65535 to exactly 255,
        // and adding 128 rounds to nearest: 128 becomes 0 and 129 becomes 1.
        unsigned v = (unsigned{from[2 * i]} << 8) | from[2 * i + 1];
        to[i] = static_cast<png_byte>((v + 128) / 257);
      }
    }
  };

  if (passes == 1) {
    // Rows arrive top to bottom: decode up to the last selected row and stop.
    reader.row.resize(line);
    // The end cannot wrap, since the bounds check above keeps it within the frame height.
    for (std::uint32_t r = 0; r < rect.y + rect.height; ++r) {
      png_read_row(png, reader.row.data(), nullptr);
      if (r >= rect.y) copy_row(reader.row.data(), r);
    }
  } else {
    // An interlaced image fills in its rows over several passes, so no row is final until the
    // whole frame has been decoded.
    reader.frame.resize(line * out.height);
    reader.rows.resize(out.height);
    for (std::uint32_t r = 0; r < out.height; ++r) reader.rows[r] = reader.frame.data() + std::size_t{r} * line;
    png_read_image(png, reader.rows.data());
    for (std::uint32_t r = rect.y; r < rect.y + rect.height; ++r) copy_row(reader.rows[r], r);
  }
  return true;
}

// The output counterpart of Reader. `rows` must already have one entry per output row when
// encode() runs, as encode() only assigns to it.
struct Writer {
  core::UniqueFd fd;
  png_structp png = nullptr;
  png_infop info = nullptr;
  unsigned char buffer[kIoBufferBytes];
  std::size_t used = 0;
  bool failed = false;
  std::vector<png_bytep> rows;

  ~Writer() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }

  // Continues after short writes until the buffer is out. `used` is reset only on success; an
  // interrupted write is retried, and one that makes no progress is a failure.
  bool flush_buffer() {
    std::size_t done = 0;
    while (done < used) {
      ssize_t n = ::write(fd.get(), buffer + done, used - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    used = 0;
    return true;
  }
};

// Flushes only when the buffer is full and more data is waiting, so the last bytes stay buffered
// until a later flush.
void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
  while (length > 0) {
    if (writer->used == sizeof writer->buffer && !writer->flush_buffer()) png_error(png, "write");
    std::size_t take = std::min(length, sizeof writer->buffer - writer->used);
    std::memcpy(writer->buffer + writer->used, data, take);
    writer->used += take;
    data += take;
    length -= take;
  }
}

void flush_bytes(png_structp png) {
  if (!static_cast<Writer*>(png_get_io_ptr(png))->flush_buffer()) png_error(png, "flush");
}

// Expects `pixels` packed as decode() leaves them: rect.width times channels bytes per row, with
// no padding. It has its own setjmp because the jump buffer belongs to the write structure.
bool encode(Writer& writer, const Decoded& image, PixelRect rect, std::vector<png_byte>& pixels) {
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_structp png = writer.png;
  png_infop info = writer.info;
  png_set_write_fn(png, &writer, &write_bytes, &flush_bytes);
  png_set_compression_level(png, 1);
  // The Up filter alone: on screen content the file is within a few percent of
  // libpng's per-row choice among all five, at less than half the time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  // The header fields and colour chunks must be set before png_write_info(), which writes them out
  // ahead of the pixels.
  png_set_IHDR(png, info, rect.width, rect.height, 8, image.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const ColourChunks& c = image.colour;
  if (c.has_iccp) png_set_iCCP(png, info, c.iccp_name, c.iccp_compression, c.iccp_profile, c.iccp_length);
  if (c.has_srgb) png_set_sRGB(png, info, c.srgb_intent);
  if (c.has_gamma) png_set_gAMA_fixed(png, info, c.gamma);
  if (c.has_chrm)
    png_set_cHRM_fixed(png, info, c.chrm[0], c.chrm[1], c.chrm[2], c.chrm[3], c.chrm[4], c.chrm[5], c.chrm[6],
                       c.chrm[7]);
  png_write_info(png, info);
  const std::size_t line = std::size_t{rect.width} * image.channels;
  for (std::uint32_t r = 0; r < rect.height; ++r) writer.rows[r] = pixels.data() + std::size_t{r} * line;
  png_write_rows(png, writer.rows.data(), rect.height);
  png_write_end(png, info);
  // Without this the tail of the file, still held in the buffer, would be lost.
  return writer.flush_buffer();
}

bool sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool read_header(Reader& reader, PngSize& out) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_set_read_fn(reader.png, &reader, &read_bytes);
  png_read_info(reader.png, reader.info);
  out.width = png_get_image_width(reader.png, reader.info);
  out.height = png_get_image_height(reader.png, reader.info);
  return true;
}

// Stops at the first step that fails and leaves the clean-up to the Reader's destructor.
// O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
bool open_reader(Reader& reader, const std::filesystem::path& path) {
  reader.fd = core::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!reader.fd) return false;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &on_png_error, &on_png_warning);
  if (reader.png == nullptr) return false;
  reader.info = png_create_info_struct(reader.png);
  return reader.info != nullptr;
}

}  // namespace

// The setjmp sits in read_header(), a separate function, so that the unique_ptr here is outside
// the frame a libpng error jumps back to.
std::optional<PngSize> read_png_size(const std::filesystem::path& path) {
  auto reader = std::make_unique<Reader>();
  if (!open_reader(*reader, path)) return std::nullopt;
  PngSize size;
  if (!read_header(*reader, size)) return std::nullopt;
  return size;
}

std::expected<void, FrozenCaptureError> crop_snapshot(const std::filesystem::path& source,
                                                      const std::filesystem::path& temporary,
                                                      const std::filesystem::path& destination,
                                                      std::uint32_t expected_width, std::uint32_t expected_height,
                                                      PixelRect rect) {
  const auto unusable = std::unexpected(FrozenCaptureError::Unusable);
  auto reader = std::make_unique<Reader>();
  if (!open_reader(*reader, source)) return unusable;
  Decoded image;
  // The source is fully checked and decoded before the temporary file is created, so a refused
  // frame leaves no file behind.
  if (!decode(*reader, expected_width, expected_height, rect, image)) return unusable;

  auto writer = std::make_unique<Writer>();
  // O_TRUNC lets a leftover from an earlier failed attempt be overwritten, and a newly created
  // file is accessible to its owner only.
  writer->fd = core::UniqueFd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!writer->fd) return unusable;
  writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &on_png_error, &on_png_warning);
  if (writer->png == nullptr) return unusable;
  writer->info = png_create_info_struct(writer->png);
  if (writer->info == nullptr) return unusable;
  writer->rows.resize(rect.height);
  // The colour chunks point into the reader's info, which lives until here.
  if (!encode(*writer, image, rect, reader->output)) return unusable;
  // Synced before the rename, so that the destination name does not come to stand for data that
  // has not reached the disk.
  if (!sync_file(writer->fd.get())) return unusable;
  writer->fd.reset();
  // The rename replaces an existing destination in one step, so a reader opening that path finds
  // either the old file or the complete new one. Both paths must be on the same file system,
  // otherwise it fails.
  if (::rename(temporary.c_str(), destination.c_str()) != 0) return unusable;
  return {};
}

}  // namespace blocking

}  // namespace velmora::capture::frozen_capture
