#include "screenshot/hdr/hdr_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "core/try.h"
#include "core/unique_fd.h"
#include "screenshot/hdr/composite.h"
#include "screenshot/hdr/gain_map_jpeg.h"
#include "screenshot/hdr/hdr_folder.h"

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

// Each render is a short-lived helper process of its own: every core takes a
// band, up to eight, past which 1080p bands grow too thin to pay for handing over.
unsigned render_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The storage a render carries from step to step. A 1080p picture is tens of
// megabytes in every form, and fresh memory costs a page fault per page on
// first touch, so each full-size step writes into storage an earlier step
// has already used.
struct Work {
  image::BandPool& pool;  // the per-pixel steps and file compression run in row bands on it
  std::string bytes;  // the picture's file
  DecodedPng png;     // the picture; for png, then the PQ codes of the image
  DecodedPng mask;
  LinearImage image;  // the HDR image over white in linear Display P3
  LinearImage sdr;    // jpeg only: the picture over white
  bool standard_range = false;
};

HdrResult<void> read_inputs(const std::string& folder, HdrImageFormat format, Work& work) {
  VELMORA_TRY_VOID(read_image_into(folder + "/sdr.png", work.bytes));
  std::string mask = VELMORA_TRY(read_image(folder + "/mask.png"));
  PixelSize picture_size = VELMORA_TRY(dimensions(work.bytes));
  PixelSize mask_size = VELMORA_TRY(dimensions(mask));
  if (!(picture_size == mask_size)) return fail(HdrImageError::invalidInput);
  // Decompression is sequential within a file, so the two files are decoded side by side.
  bool mask_decoded = false;
  std::jthread mask_decoder([&] { mask_decoded = decode_png_into(mask, work.mask); });
  const bool picture_decoded = decode_png_into(work.bytes, work.png);
  mask_decoder.join();
  if (!picture_decoded || !mask_decoded || !to_linear_display_p3_into(work.png, work.image, &work.pool))
    return fail(HdrImageError::invalidInput);
  // Only the gain map needs the standard-range picture beside the HDR image.
  if (format == HdrImageFormat::jpeg) {
    work.sdr = work.image;
    over_white(work.sdr, &work.pool);
  }
  composite(work.image, work.mask, &work.pool);
  over_white(work.image, &work.pool);
  work.standard_range = peak(work.image, &work.pool) <= kStandardRangePeak;
  return {};
}

// A PNG header saying 16 bits, the expected size, and an ITU-R BT.2100 transfer.
bool is_hdr_png(std::string_view bytes, PixelSize size) {
  DecodedPng header;
  if (!decode_png_header(bytes, header)) return false;
  if (!(header.size == size) || header.bit_depth != 16 || !header.tags.cicp) return false;
  return (*header.tags.cicp)[1] == kCicpTransferPq;  // only PQ is written here
}

// The 16-bit PQ file of an image, made one row at a time; each row's codes
// are kept in `codes` too (width × height × 4), so that the fallback needs no
// decoding of the file.
std::optional<std::string> pq_png(const LinearImage& image, PixelBuffer<std::uint16_t>& codes, image::BandPool& pool) {
  const std::size_t width = image.size.width;
  codes.resize(width * image.size.height * 4);
  return encode_png16_rows(
      image.size,
      [&](std::uint32_t y, std::uint16_t* row) {
        std::uint16_t* kept = &codes[y * width * 4];
        pq_components(&image.rgba[y * width * 4], width, kept);
        std::memcpy(row, kept, width * 4 * sizeof(std::uint16_t));
      },
      kCicpDisplayP3Pq, &pool);
}

// The fallback of a PQ image: every code goes through the one table that
// tone-maps it to its 8-bit level.
std::optional<std::string> standard_range_png(PixelSize size, const PixelBuffer<std::uint16_t>& pq,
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

std::optional<std::string> display_p3_png(const LinearImage& image, const std::string& profile, image::BandPool& pool) {
  const std::size_t width = image.size.width;
  return encode_png8_rows(
      image.size,
      [&](std::uint32_t y, std::uint8_t* row) { display_p3_components(&image.rgba[y * width * 4], width, row); },
      "Display P3", profile, &pool);
}

HdrResult<void> write_outputs(const std::string& folder, HdrImageFormat format, Work& work) {
  const std::string image_path = folder + "/" + output_name(format);
  const std::string preview_path = folder + "/preview.png";
  const std::string fallback_path = folder + "/fallback.png";
  const std::array paths{image_path, preview_path, fallback_path};
  for (const auto& path : paths)
    if (exists(path)) return fail(HdrImageError::invalidInput);
  if (format == HdrImageFormat::heic) return fail(HdrImageError::unsupported);

  CreatedOutputs outputs;
  const std::string& profile = display_p3_icc_profile();
  if (profile.empty()) return fail(HdrImageError::renderFailed);
  const PixelSize size = work.image.size;
  // The bytes of each output as written, in the order of `paths`; the preview
  // of a png render is the image itself.
  std::optional<std::string> image, preview, fallback;

  if (format == HdrImageFormat::png) {
    image = pq_png(work.image, work.png.rgba, work.pool);
    if (!image || !outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    // Verified from the file as written: it must hold exactly the bytes
    // encoded, whose header says 16-bit PQ of the picture's size. The pixels
    // it decodes to are then the codes kept while encoding.
    if (!read_image_matching(image_path, *image) || !is_hdr_png(*image, size)) return fail(HdrImageError::renderFailed);
    // The image read back is a 16-bit Display P3 PQ picture already: the
    // file, once verified, is its preview, without a second encoding.
    if (!outputs.write(preview_path, *image)) return fail(HdrImageError::renderFailed);
    fallback = standard_range_png(size, work.png.rgba, profile, work.pool);
    if (!fallback || !outputs.write(fallback_path, *fallback)) return fail(HdrImageError::renderFailed);
  } else {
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
    fallback = display_p3_png(work.sdr, profile, work.pool);
    if (!fallback || !outputs.write(fallback_path, *fallback)) return fail(HdrImageError::renderFailed);
  }

  if (!outputs.sync()) return fail(HdrImageError::renderFailed);
  const std::array<const std::string*, 3> written{&*image, preview ? &*preview : &*image, &*fallback};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (::chmod(paths[i].c_str(), 0600) != 0 || !read_image_matching(paths[i], *written[i]))
      return fail(HdrImageError::renderFailed);
  }
  outputs.keep();
  return {};
}

}  // namespace

cli::NativeResult<models::OperationPayload> ColorManagedHdrImageRenderer::render(const std::string& directory,
                                                                                 HdrImageFormat format) const {
  auto rendered = [&]() -> HdrResult<void> {
    // The platform's image library cannot write an ISO gain map into HEIF.
    if (format == HdrImageFormat::heic) return fail(HdrImageError::unsupported);
    std::string folder = VELMORA_TRY(validated_directory(directory));
    image::BandPool pool(render_threads());
    Work work{pool};
    VELMORA_TRY_VOID(read_inputs(folder, format, work));
    return write_outputs(folder, format, work);
  }();
  // Every failure reads alike to the caller: the command reports it as unavailable rendering.
  if (!rendered) return cli::unavailable<models::OperationPayload>();
  return models::OperationPayload{true};
}

}  // namespace velmora::native::screenshot::hdr
