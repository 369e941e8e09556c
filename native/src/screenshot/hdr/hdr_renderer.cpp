#include "screenshot/hdr/hdr_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cerrno>
#include <optional>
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
// Only files this process created exclusively are ever removed.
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
    return ::fsync(fd.get()) == 0;
  }
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> created_;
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

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The storage a render carries from step to step. A 1080p picture is tens of
// megabytes in every form, and fresh memory costs a page fault per page on
// first touch, so each full-size step writes into storage an earlier step
// has already used.
struct Work {
  std::string bytes;  // a file's bytes: the picture, then each output as read back
  DecodedPng png;     // the picture, then the mask, then the image read back
  LinearImage image;  // the HDR image over white in linear Display P3; its read-back; the fallback
  LinearImage sdr;    // jpeg only: the picture over white
  bool standard_range = false;
};

HdrResult<void> read_inputs(const std::string& folder, HdrImageFormat format, Work& work) {
  VELMORA_TRY_VOID(read_image_into(folder + "/sdr.png", work.bytes));
  std::string mask = VELMORA_TRY(read_image(folder + "/mask.png"));
  PixelSize picture_size = VELMORA_TRY(dimensions(work.bytes));
  PixelSize mask_size = VELMORA_TRY(dimensions(mask));
  if (!(picture_size == mask_size)) return fail(HdrImageError::invalidInput);
  if (!decode_png_into(work.bytes, work.png) || !to_linear_display_p3_into(work.png, work.image))
    return fail(HdrImageError::invalidInput);
  if (!decode_png_into(mask, work.png)) return fail(HdrImageError::invalidInput);
  // Only the gain map needs the standard-range picture beside the HDR image.
  if (format == HdrImageFormat::jpeg) {
    work.sdr = work.image;
    over_white(work.sdr);
  }
  composite(work.image, work.png);
  over_white(work.image);
  work.standard_range = peak(work.image) <= kStandardRangePeak;
  return {};
}

// A 16-bit PNG tagged with an ITU-R BT.2100 transfer, of the expected size,
// decoded into `work.png` and then into `work.image`.
bool read_back_hdr_png(std::string_view bytes, PixelSize size, Work& work) {
  if (!decode_png_into(bytes, work.png)) return false;
  const DecodedPng& png = work.png;
  if (!(png.size == size) || png.bit_depth != 16 || !png.tags.cicp) return false;
  if ((*png.tags.cicp)[1] != kCicpTransferPq) return false;  // only PQ is written here
  from_pq_components_into(png.size, png.rgba, work.image);
  return true;
}

// Files made from an image one row at a time, never as a full-size copy.
std::optional<std::string> pq_png(const LinearImage& image) {
  const std::size_t width = image.size.width;
  return encode_png16_rows(
      image.size, [&](std::uint32_t y, std::uint16_t* row) { pq_components(&image.rgba[y * width * 4], width, row); },
      kCicpDisplayP3Pq);
}

std::optional<std::string> display_p3_png(const LinearImage& image, const std::string& profile) {
  const std::size_t width = image.size.width;
  return encode_png8_rows(
      image.size,
      [&](std::uint32_t y, std::uint8_t* row) { display_p3_components(&image.rgba[y * width * 4], width, row); },
      "Display P3", profile);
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

  if (format == HdrImageFormat::png) {
    auto image = pq_png(work.image);
    if (!image || !outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    // Verified from the file as written, read back into the storage the
    // encoding used; the preview and fallback come from that read-back.
    std::string& written = *image;
    if (!read_image_into(image_path, written) || !read_back_hdr_png(written, size, work))
      return fail(HdrImageError::renderFailed);
    // The read-back image is a 16-bit Display P3 PQ picture already: the file
    // it came from, once verified, is its preview, without a second encoding.
    if (!outputs.write(preview_path, written)) return fail(HdrImageError::renderFailed);
    work.image = tone_mapped_to_standard_range(std::move(work.image));
    auto fallback = display_p3_png(work.image, profile);
    if (!fallback || !outputs.write(fallback_path, *fallback)) return fail(HdrImageError::renderFailed);
  } else {
    auto image = encode_gain_map_jpeg(work.sdr, work.image);
    if (!image || !outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    std::string& written = *image;
    if (!read_image_into(image_path, written)) return fail(HdrImageError::renderFailed);
    // The HDR image is in the file now; its storage takes the read-back.
    DecodedGainMapJpeg read_back;
    read_back.sdr = std::move(work.image);
    if (!decode_gain_map_jpeg_into(written, read_back) || !(read_back.sdr.size == size))
      return fail(HdrImageError::renderFailed);
    // A standard-range image needs no gain map to look right.
    if (!work.standard_range && (!read_back.metadata || std::exp2(read_back.metadata->alternate_headroom) <= 1.0))
      return fail(HdrImageError::renderFailed);
    auto preview = pq_png(expanded(std::move(read_back)));
    if (!preview || !outputs.write(preview_path, *preview)) return fail(HdrImageError::renderFailed);
    auto fallback = display_p3_png(work.sdr, profile);
    if (!fallback || !outputs.write(fallback_path, *fallback)) return fail(HdrImageError::renderFailed);
  }

  for (const auto& path : paths) {
    if (::chmod(path.c_str(), 0600) != 0 || !read_image_into(path, work.bytes)) return fail(HdrImageError::renderFailed);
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
    Work work;
    VELMORA_TRY_VOID(read_inputs(folder, format, work));
    return write_outputs(folder, format, work);
  }();
  // Every failure reads alike to the caller: the command reports it as unavailable rendering.
  if (!rendered) return cli::unavailable<models::OperationPayload>();
  return models::OperationPayload{true};
}

}  // namespace velmora::native::screenshot::hdr
