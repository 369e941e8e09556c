#include "screenshot/hdr/hdr_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cerrno>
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

struct Inputs {
  LinearImage sdr;
  LinearImage hdr;
  bool standard_range = false;
};

HdrResult<Inputs> read_inputs(const std::string& folder) {
  std::string picture = VELMORA_TRY(read_image(folder + "/sdr.png"));
  std::string mask = VELMORA_TRY(read_image(folder + "/mask.png"));
  PixelSize picture_size = VELMORA_TRY(dimensions(picture));
  PixelSize mask_size = VELMORA_TRY(dimensions(mask));
  if (!(picture_size == mask_size)) return fail(HdrImageError::invalidInput);
  auto decoded_picture = decode_png(picture);
  auto decoded_mask = decode_png(mask);
  if (!decoded_picture || !decoded_mask) return fail(HdrImageError::invalidInput);
  auto base = to_linear_display_p3(*decoded_picture);
  if (!base) return fail(HdrImageError::invalidInput);
  Inputs in;
  in.hdr = composite(*base, mask_values(*decoded_mask));
  over_white(in.hdr);
  in.sdr = std::move(*base);
  over_white(in.sdr);
  in.standard_range = peak(in.hdr) <= kStandardRangePeak;
  return in;
}

// A 16-bit PNG tagged with an ITU-R BT.2100 transfer, of the expected size.
std::optional<LinearImage> read_back_hdr_png(std::string_view bytes, PixelSize size) {
  auto png = decode_png(bytes);
  if (!png || !(png->size == size) || png->bit_depth != 16 || !png->tags.cicp) return std::nullopt;
  if ((*png->tags.cicp)[1] != kCicpTransferPq) return std::nullopt;  // only PQ is written here
  return from_pq_components(png->size, png->rgba);
}

HdrResult<void> write_outputs(const std::string& folder, HdrImageFormat format, const Inputs& in) {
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
  auto write_fallback = [&](const LinearImage& image) {
    auto png = encode_png8(image.size, display_p3_components(image), "Display P3", profile);
    return png && outputs.write(fallback_path, *png);
  };
  auto write_preview = [&](const LinearImage& image) {
    auto png = encode_png16(image.size, pq_components(image), kCicpDisplayP3Pq);
    return png && outputs.write(preview_path, *png);
  };

  if (format == HdrImageFormat::png) {
    auto image = encode_png16(in.hdr.size, pq_components(in.hdr), kCicpDisplayP3Pq);
    if (!image || !outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    // Verified from the file as written; the preview and fallback come from that read-back.
    auto written = read_image(image_path);
    if (!written) return fail(HdrImageError::renderFailed);
    auto read_back = read_back_hdr_png(*written, in.sdr.size);
    if (!read_back) return fail(HdrImageError::renderFailed);
    // The read-back image is a 16-bit Display P3 PQ picture already: the file
    // it came from, once verified, is its preview, without a second encoding.
    if (!outputs.write(preview_path, *written) || !write_fallback(tone_mapped_to_standard_range(std::move(*read_back))))
      return fail(HdrImageError::renderFailed);
  } else {
    auto image = encode_gain_map_jpeg(in.sdr, in.hdr);
    if (!image || !outputs.write(image_path, *image)) return fail(HdrImageError::renderFailed);
    auto written = read_image(image_path);
    if (!written) return fail(HdrImageError::renderFailed);
    auto read_back = decode_gain_map_jpeg(*written);
    if (!read_back || !(read_back->sdr.size == in.sdr.size)) return fail(HdrImageError::renderFailed);
    // A standard-range image needs no gain map to look right.
    if (!in.standard_range && (!read_back->metadata || std::exp2(read_back->metadata->alternate_headroom) <= 1.0))
      return fail(HdrImageError::renderFailed);
    if (!write_preview(expanded(*read_back)) || !write_fallback(in.sdr)) return fail(HdrImageError::renderFailed);
  }

  for (const auto& path : paths) {
    if (::chmod(path.c_str(), 0600) != 0 || !read_image(path)) return fail(HdrImageError::renderFailed);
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
    Inputs inputs = VELMORA_TRY(read_inputs(folder));
    return write_outputs(folder, format, inputs);
  }();
  // Every failure reads alike to the caller: the command reports it as unavailable rendering.
  if (!rendered) return cli::unavailable<models::OperationPayload>();
  return models::OperationPayload{true};
}

}  // namespace velmora::native::screenshot::hdr
