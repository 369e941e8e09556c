/*
 * Reads the primary image of a HEIF container through libheif, either for its declared size or as
 * packed 8-bit pixels with a raw color profile. Data passes from the caller's bytes to a context,
 * from there to an image handle and then to a decoded plane, which is copied into a RasterImage.
 * Each libheif object sits in a unique_ptr whose deleter calls back through heif(), so the entry
 * points check heif() before creating any. The caller's bytes must stay in place until the
 * function returns, because the context does not copy them.
 */
#include "platform/heif_image.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include "core/library_calls.h"
#include "image/pixel_budget.h"

// The libheif functions reached through heif()-> below; a new call needs its name added here.
#define VELMORA_HEIF_CALLS(X) \
  X(heif_context_alloc) \
  X(heif_context_free) \
  X(heif_context_get_number_of_top_level_images) \
  X(heif_context_get_primary_image_handle) \
  X(heif_context_read_from_memory_without_copy) \
  X(heif_decode_image) \
  X(heif_decoding_options_alloc) \
  X(heif_decoding_options_free) \
  X(heif_image_get_height) \
  X(heif_image_get_plane_readonly) \
  X(heif_image_get_width) \
  X(heif_image_handle_get_color_profile_type) \
  X(heif_image_handle_get_ispe_height) \
  X(heif_image_handle_get_ispe_width) \
  X(heif_image_handle_get_raw_color_profile) \
  X(heif_image_handle_get_raw_color_profile_size) \
  X(heif_image_handle_has_alpha_channel) \
  X(heif_image_handle_release) \
  X(heif_image_release) \
  X(heif_main_brand)

namespace velmora::native::platform {
namespace {

using image::RasterImage;

VELMORA_LIBRARY_CALLS(HeifCalls, heif, VELMORA_HEIF_CALLS, VELMORA_SONAME_HEIF)

struct FreeContext {
  void operator()(heif_context* context) const { heif()->heif_context_free(context); }
};
struct ReleaseHandle {
  void operator()(heif_image_handle* handle) const { heif()->heif_image_handle_release(handle); }
};
struct ReleaseImage {
  void operator()(heif_image* image) const { heif()->heif_image_release(image); }
};
struct FreeOptions {
  void operator()(heif_decoding_options* options) const { heif()->heif_decoding_options_free(options); }
};
using ContextPtr = std::unique_ptr<heif_context, FreeContext>;
using HandlePtr = std::unique_ptr<heif_image_handle, ReleaseHandle>;

bool ok(const heif_error& error) { return error.code == heif_error_Ok; }

// The context reads `bytes` in place: they must outlive it.
ContextPtr open_context(std::string_view bytes) {
  ContextPtr context(heif()->heif_context_alloc());
  if (!context ||
      !ok(heif()->heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr))) {
    return nullptr;
  }
  return context;
}

// Returns null when libheif reports an error. Callers declare the handle after the context, so it
// is released first.
HandlePtr primary_image(heif_context* context) {
  heif_image_handle* handle = nullptr;
  if (!ok(heif()->heif_context_get_primary_image_handle(context, &handle))) return nullptr;
  return HandlePtr(handle);
}

}  // namespace

std::expected<ImageInfo, ImageCodecError> heif_info(std::string_view bytes) {
  if (!heif()) return std::unexpected(ImageCodecError::decodeFailed);
  ContextPtr context = open_context(bytes);
  HandlePtr handle = context ? primary_image(context.get()) : nullptr;
  if (!handle) return std::unexpected(ImageCodecError::decodeFailed);
  // These are the dimensions before rotation or mirroring, so an image stored as 4000x3000 with a
  // quarter turn is reported as 4000x3000.
  const int width = heif()->heif_image_handle_get_ispe_width(handle.get());
  const int height = heif()->heif_image_handle_get_ispe_height(handle.get());
  const int images = heif()->heif_context_get_number_of_top_level_images(context.get());
  if (width <= 0 || height <= 0 || images <= 0) return std::unexpected(ImageCodecError::decodeFailed);
  return ImageInfo{.format = ImageFormat::heic,
                   .width = static_cast<std::uint32_t>(width),
                   .height = static_cast<std::uint32_t>(height),
                   .image_count = static_cast<std::size_t>(images)};
}

// The brand occupies bytes 8 to 11, after the box size and "ftyp", hence the minimum of 12. This
// is narrower than sniff_image_format, which also takes brands such as "mif1" for heic. The answer
// is false too when libheif is unavailable.
bool has_heic_brand(std::string_view bytes) {
  return bytes.size() >= 12 && heif() &&
         heif()->heif_main_brand(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size())) ==
             heif_heic;
}

std::expected<RasterImage, ImageCodecError> decode_heif(std::string_view bytes, Orientation orientation) {
  if (!heif()) return std::unexpected(ImageCodecError::decodeFailed);
  ContextPtr context = open_context(bytes);
  HandlePtr handle = context ? primary_image(context.get()) : nullptr;
  if (!handle) return std::unexpected(ImageCodecError::decodeFailed);
  // The size the container declares, before the codec makes its planes; the
  // decoded size is checked again below, as a stream may disagree with it.
  const int declared_width = heif()->heif_image_handle_get_ispe_width(handle.get());
  const int declared_height = heif()->heif_image_handle_get_ispe_height(handle.get());
  if (declared_width <= 0 || declared_height <= 0 ||
      !image::within_pixel_budget(static_cast<std::uint64_t>(declared_width),
                                       static_cast<std::uint64_t>(declared_height)))
    return std::unexpected(ImageCodecError::decodeFailed);
  std::unique_ptr<heif_decoding_options, FreeOptions> options(heif()->heif_decoding_options_alloc());
  if (!options) return std::unexpected(ImageCodecError::decodeFailed);
  // With 1 the pixels stay as stored; with 0 libheif rotates and mirrors them itself. A declared
  // 4000x3000 image with a quarter turn then decodes as 3000x4000, which is why the output size is
  // read from the decoded image and not from the handle.
  options->ignore_transformations = orientation == Orientation::as_stored ? 1 : 0;
  // Decides both the chroma requested from libheif and the channel count set below; the two must
  // agree or the row copy would misread the plane.
  const bool alpha = heif()->heif_image_handle_has_alpha_channel(handle.get()) != 0;
  heif_image* decoded = nullptr;
  if (!ok(heif()->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()))) {
    return std::unexpected(ImageCodecError::decodeFailed);
  }
  // Takes ownership only once decoding has succeeded, so the returns below release the image.
  std::unique_ptr<heif_image, ReleaseImage> image(decoded);
  const int width = heif()->heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif()->heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  // The plane belongs to `image` and is valid only while that lives, so its rows are copied out
  // before returning.
  const std::uint8_t* plane = heif()->heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || width <= 0 || height <= 0 ||
      !image::within_pixel_budget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return std::unexpected(ImageCodecError::decodeFailed);

  RasterImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.channels = alpha ? 4 : 3;
  // A stride shorter than a packed row would make the copy below take bytes from the next row and,
  // on the last one, read past the plane.
  if (static_cast<std::size_t>(stride) < out.row_bytes()) return std::unexpected(ImageCodecError::decodeFailed);
  out.pixels.resize(out.row_bytes() * out.height);
  // Rows are copied one by one because libheif may pad them. For an RGB image 101 wide, a packed
  // row is 303 bytes; with a stride of 320, row 1 is read at offset 320 and written at 303,
  // leaving the padding behind.
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + y * out.row_bytes(), plane + std::size_t{y} * static_cast<std::size_t>(stride),
                out.row_bytes());
  }
  const heif_color_profile_type profile_type = heif()->heif_image_handle_get_color_profile_type(handle.get());
  // Only these two types carry raw ICC bytes. For others icc_profile stays empty, and encode_png
  // then marks the image as sRGB.
  if (profile_type == heif_color_profile_type_prof || profile_type == heif_color_profile_type_rICC) {
    out.icc_profile.resize(heif()->heif_image_handle_get_raw_color_profile_size(handle.get()));
    if (out.icc_profile.empty() ||
        !ok(heif()->heif_image_handle_get_raw_color_profile(handle.get(), out.icc_profile.data()))) {
      // A failed read may leave the buffer partly filled, so it is emptied; the pixels are still
      // returned, as a missing profile does not fail the decode.
      out.icc_profile.clear();
    }
  }
  return out;
}

}  // namespace velmora::native::platform
