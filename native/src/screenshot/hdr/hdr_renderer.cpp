#include "screenshot/hdr/hdr_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/try.h"
#include "core/unique_fd.h"
#include "platform/usable_cores.h"
#include "screenshot/hdr/composite.h"
#include "screenshot/hdr/decode_progress.h"
#include "screenshot/hdr/gain_map_jpeg.h"
#include "screenshot/hdr/hdr_folder.h"
#include "screenshot/hdr/pool_workers.h"

namespace velmora::native::screenshot::hdr {
namespace {

std::unexpected<HdrImageError> fail(HdrImageError e) { return std::unexpected(e); }

// The outputs this render created, removed again unless the render completes.
// Only files this process created exclusively are ever removed. Each file's
// data goes to the disk in the background from the moment it is written, and
// `sync()` waits for all of it at the end, so that the later steps' work
// overlaps the writing.
class CreatedOutputs {
 public:
  ~CreatedOutputs() {
    if (kept_) return;
    for (const auto& path : created_) ::unlink(path.c_str());
  }
  bool write(const std::string& path, std::string_view bytes) {
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return false;
    created_.push_back(path);
    while (!bytes.empty()) {
      ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Only a hint to start writing back; sync() is what makes the file durable.
    ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    written_.push_back(std::move(fd));
    return true;
  }
  // Every file written is on the disk.
  bool sync() {
    return std::all_of(written_.begin(), written_.end(), [](const core::UniqueFd& fd) { return ::fsync(fd.get()) == 0; });
  }
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> created_;
  std::vector<core::UniqueFd> written_;
  bool kept_ = false;
};

std::string output_name(HdrImageFormat format) {
  switch (format) {
    case HdrImageFormat::png: return "image.png";
    case HdrImageFormat::jpeg: return "image.jpg";
    case HdrImageFormat::heic: return "image.heic";
  }
  return "image.png";
}

// Each render is a short-lived helper process of its own: every core it may
// run on takes a share, up to eight, past which 1080p work grows too thin to
// pay for handing over. More threads than cores would only take turns with
// the decoding threads, which set the pace.
unsigned render_threads() {
  return std::clamp(platform::usable_cores(), 1u, 8u);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The storage a render carries from step to step. A 1080p picture is tens of
// megabytes in every form, and fresh memory costs a page fault per page on
// first touch, so a render keeps no more full-size forms than it needs.
struct Work {
  explicit Work(image::BandPool& threads) : pool(threads) {}
  image::BandPool& pool;  // the per-pixel steps and file compression run on its threads
  FileBytes bytes;       // the picture's file
  FileBytes mask_bytes;  // the mask's
  PixelSize size;
  // Both inputs are decoded on threads of their own, and the per-pixel steps
  // take their rows as they become final.
  DecodedPng png;
  DecodedPng mask;
  DecodeProgress png_progress;
  DecodeProgress mask_progress;
  std::optional<LinearConversion> conversion;  // of the picture, once its header is read
  PixelBuffer<std::uint16_t> codes;            // png only: the image's PQ codes
  LinearImage image;                           // jpeg only: the HDR image over white in linear Display P3
  LinearImage sdr;                             // jpeg only: the picture over white
  bool standard_range = false;
};

HdrResult<void> read_inputs(const std::string& folder, Work& work) {
  VELMORA_TRY_VOID(read_image_into(folder + "/sdr.png", work.bytes));
  VELMORA_TRY_VOID(read_image_into(folder + "/mask.png", work.mask_bytes));
  work.size = VELMORA_TRY(dimensions(work.bytes));
  PixelSize mask_size = VELMORA_TRY(dimensions(work.mask_bytes));
  if (!(work.size == mask_size)) return fail(HdrImageError::invalidInput);
  return {};
}

// Once the picture's header is read: how its values become linear Display P3.
HdrResult<void> start_conversion(Work& work) {
  if (!work.png_progress.wait_header()) return fail(HdrImageError::invalidInput);
  work.conversion = LinearConversion::make(work.png.tags, work.png.bit_depth, &work.pool);
  if (!work.conversion) return fail(HdrImageError::invalidInput);
  return {};
}

// Waits until the first `end` rows of the picture and the mask are final;
// false when either input failed to decode first.
bool rows_decoded(Work& work, std::uint32_t end) {
  return work.png_progress.wait_rows(end) && work.mask_progress.wait_rows(end);
}

// Both inputs decoded in full.
HdrResult<void> inputs_decoded(Work& work) {
  const bool picture = work.png_progress.wait_end(), mask = work.mask_progress.wait_end();
  if (!picture || !mask) return fail(HdrImageError::invalidInput);
  return {};
}

// `pixels` pixels from pixel `first` of the picture as the HDR image over
// white: converted, raised by the mask, composited.
void raised_pixels(const Work& work, std::size_t first, std::size_t pixels, float* rgba) {
  work.conversion->convert(&work.png.rgba[first * 4], pixels, rgba);
  composite_pixels(rgba, work.mask, first, pixels);
  over_white_pixels(rgba, pixels);
}

// For jpeg: both images in full, the HDR image and the picture over white,
// made in 16-row chunks in the order they are decoded; then the peak test.
constexpr std::uint32_t kChunkRows = 16;
HdrResult<void> linear_images(Work& work) {
  const std::size_t width = work.size.width, pixels = width * work.size.height;
  work.image.size = work.sdr.size = work.size;
  work.image.rgba.resize(pixels * 4);
  work.sdr.rgba.resize(pixels * 4);
  const std::uint32_t chunks = (work.size.height + kChunkRows - 1) / kChunkRows;
  std::atomic<std::uint32_t> next{0};
  std::mutex mutex;
  float top = 0.0f;  // guarded by mutex
  on_pool_threads(&work.pool, work.size.height, [&] {
    float band_top = 0.0f;
    for (std::uint32_t c = next++; c < chunks; c = next++) {
      const std::uint32_t end_row = std::min(work.size.height, (c + 1) * kChunkRows);
      if (!rows_decoded(work, end_row)) continue;
      const std::size_t first = std::size_t{c} * kChunkRows * width, count = end_row * width - first;
      float* hdr = &work.image.rgba[first * 4];
      float* sdr = &work.sdr.rgba[first * 4];
      work.conversion->convert(&work.png.rgba[first * 4], count, hdr);
      std::memcpy(sdr, hdr, count * 4 * sizeof(float));
      over_white_pixels(sdr, count);
      composite_pixels(hdr, work.mask, first, count);
      over_white_pixels(hdr, count);
      band_top = std::max(band_top, peak_pixels(hdr, count));
    }
    std::lock_guard lock(mutex);
    top = std::max(top, band_top);
  });
  VELMORA_TRY_VOID(inputs_decoded(work));
  work.standard_range = top <= kStandardRangePeak;
  return {};
}

// A PNG header saying 16 bits, the expected size, and an ITU-R BT.2100 transfer.
bool is_hdr_png(std::string_view bytes, PixelSize size) {
  DecodedPng header;
  if (!decode_png_header(bytes, header)) return false;
  if (!(header.size == size) || header.bit_depth != 16 || !header.tags.cicp) return false;
  return (*header.tags.cicp)[1] == kCicpTransferPq;  // only PQ is written here
}

// The 16-bit PQ file of the HDR image, made one row at a time as the inputs
// decode; each row's codes are kept in `work.codes` too, so that the fallback
// needs no decoding of the file. Fails when an input fails to decode.
HdrResult<FileBytes> pq_png(Work& work) {
  const std::size_t width = work.size.width;
  work.codes.resize(width * work.size.height * 4);
  auto file = encode_png16_rows(
      work.size,
      [&](std::uint32_t y, std::uint16_t* row) {
        if (!rows_decoded(work, y + 1)) {  // the whole render fails below
          std::fill_n(row, width * 4, std::uint16_t{0});
          return;
        }
        thread_local PixelBuffer<float> line;
        line.resize(width * 4);
        raised_pixels(work, y * width, width, line.data());
        std::uint16_t* kept = &work.codes[y * width * 4];
        pq_components(line.data(), width, kept);
        std::memcpy(row, kept, width * 4 * sizeof(std::uint16_t));
      },
      kCicpDisplayP3Pq, &work.pool);
  VELMORA_TRY_VOID(inputs_decoded(work));
  if (!file) return fail(HdrImageError::renderFailed);
  return std::move(*file);
}

// The fallback of a PQ image: every code goes through the one table that
// tone-maps it to its 8-bit level.
std::optional<FileBytes> standard_range_png(PixelSize size, const PixelBuffer<std::uint16_t>& pq,
                                            const std::string& profile, image::BandPool& pool) {
  std::uint16_t top = 0;
  for (std::size_t i = 0; i < pq.size(); i += 4) top = std::max({top, pq[i], pq[i + 1], pq[i + 2]});
  const std::vector<std::uint8_t> levels = standard_range_levels(top);
  const std::size_t width = size.width;
  return encode_png8_rows(
      size,
      [&](std::uint32_t y, std::uint8_t* row) {
        const std::uint16_t* from = &pq[y * width * 4];
        for (std::size_t i = 0; i < width * 4; i += 4) {
          for (std::size_t c = 0; c < 3; ++c) row[i + c] = levels[from[i + c]];
          row[i + 3] = alpha_level(static_cast<float>(from[i + 3] / 65535.0));
        }
      },
      "Display P3", profile, &pool);
}

std::optional<FileBytes> display_p3_png(const LinearImage& image, const std::string& profile, image::BandPool& pool) {
  const std::size_t width = image.size.width;
  return encode_png8_rows(
      image.size,
      [&](std::uint32_t y, std::uint8_t* row) { display_p3_components(&image.rgba[y * width * 4], width, row); },
      "Display P3", profile, &pool);
}

HdrResult<void> render_into(const std::string& folder, HdrImageFormat format, Work& work) {
  const std::string image_path = folder + "/" + output_name(format);
  const std::string preview_path = folder + "/preview.png";
  const std::string fallback_path = folder + "/fallback.png";
  const std::array paths{image_path, preview_path, fallback_path};
  for (const auto& path : paths)
    if (exists(path)) return fail(HdrImageError::invalidInput);
  if (format == HdrImageFormat::heic) return fail(HdrImageError::unsupported);

  // Decompression is sequential within a file, so the two files are decoded
  // side by side, and the steps below take their rows as they come.
  std::jthread mask_decoder([&] { decode_png_into(work.mask_bytes, work.mask, &work.mask_progress); });
  std::jthread picture_decoder([&] { decode_png_into(work.bytes, work.png, &work.png_progress); });
  VELMORA_TRY_VOID(start_conversion(work));

  CreatedOutputs outputs;
  const std::string& profile = display_p3_icc_profile();
  if (profile.empty()) return fail(HdrImageError::renderFailed);
  const PixelSize size = work.size;
  // The bytes of each output as written, in the order of `paths`; the preview
  // of a png render is the image itself.
  std::optional<FileBytes> image, preview, fallback;

  if (format == HdrImageFormat::png) {
    image = VELMORA_TRY(pq_png(work));
    // The fallback needs the codes alone: it is encoded while the image is
    // written and verified.
    std::jthread fallback_encoder([&] { fallback = standard_range_png(size, work.codes, profile, work.pool); });
    if (!outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    // Verified from the file as written: it must hold exactly the bytes
    // encoded, whose header says 16-bit PQ of the picture's size. The pixels
    // it decodes to are then the codes kept while encoding.
    if (!read_image_matching(image_path, *image) || !is_hdr_png(*image, size)) return fail(HdrImageError::renderFailed);
    // The image read back is a 16-bit Display P3 PQ picture already: the
    // file, once verified, is its preview, without a second encoding.
    if (!outputs.write(preview_path, *image)) return fail(HdrImageError::renderFailed);
    fallback_encoder.join();
    if (!fallback || !outputs.write(fallback_path, *fallback)) return fail(HdrImageError::renderFailed);
  } else {
    VELMORA_TRY_VOID(linear_images(work));
    // The fallback needs the picture alone: it is encoded beside the steps
    // below, whose two JPEG streams leave cores free.
    std::jthread fallback_encoder([&] { fallback = display_p3_png(work.sdr, profile, work.pool); });
    image = encode_gain_map_jpeg(work.sdr, work.image, &work.pool);
    if (!image || !outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    // The file as written holds exactly the bytes encoded, so those are what
    // is decoded.
    if (!read_image_matching(image_path, *image)) return fail(HdrImageError::renderFailed);
    DecodedGainMapJpeg read_back;
    if (!decode_gain_map_jpeg_into(*image, read_back) || !(read_back.size == size))
      return fail(HdrImageError::renderFailed);
    // A standard-range image needs no gain map to look right.
    if (!work.standard_range && (!read_back.metadata || std::exp2(read_back.metadata->alternate_headroom) <= 1.0))
      return fail(HdrImageError::renderFailed);
    const GainMapExpansion expansion(read_back);
    preview = encode_png16_rows(
        size, [&](std::uint32_t y, std::uint16_t* row) { expansion.pq_row(y, row); }, kCicpDisplayP3Pq, &work.pool);
    if (!preview || !outputs.write(preview_path, *preview)) return fail(HdrImageError::renderFailed);
    fallback_encoder.join();
    if (!fallback || !outputs.write(fallback_path, *fallback)) return fail(HdrImageError::renderFailed);
  }

  if (!outputs.sync()) return fail(HdrImageError::renderFailed);
  const std::array<const FileBytes*, 3> written{&*image, preview ? &*preview : &*image, &*fallback};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (::chmod(paths[i].c_str(), 0600) != 0 || !read_image_matching(paths[i], *written[i]))
      return fail(HdrImageError::renderFailed);
  }
  outputs.keep();
  return {};
}

}  // namespace

protocol::NativeResult<models::OperationPayload> ColorManagedHdrImageRenderer::render(const std::string& directory,
                                                                                 HdrImageFormat format) const {
  auto rendered = [&]() -> HdrResult<void> {
    // The platform's image library cannot write an ISO gain map into HEIF.
    if (format == HdrImageFormat::heic) return fail(HdrImageError::unsupported);
    std::string folder = VELMORA_TRY(validated_directory(directory));
    image::BandPool pool(render_threads());
    Work work(pool);
    VELMORA_TRY_VOID(read_inputs(folder, work));
    return render_into(folder, format, work);
  }();
  // Every failure reads alike to the caller: the command reports it as unavailable rendering.
  if (!rendered) return protocol::unavailable<models::OperationPayload>();
  return models::OperationPayload{true};
}

}  // namespace velmora::native::screenshot::hdr
