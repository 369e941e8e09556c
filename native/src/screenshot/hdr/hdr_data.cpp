/*
 * Checks that the images of one HDR folder agree in size and kind before handing them on. Files
 * are read first, then headers are compared, and pixels are decoded last, so a mismatch ends the
 * call before the costly work. A failed step yields an error, not a partly filled result.
 */
#include "screenshot/hdr/hdr_data.h"

#include "core/try.h"
#include "platform/heif_image.h"
#include "platform/image_codec.h"
#include "platform/tiff_image.h"
#include "screenshot/hdr/hdr_color.h"
#include "screenshot/hdr/hdr_png.h"

namespace velmora::native::screenshot::hdr {
namespace {

std::unexpected<HdrImageError> invalid() { return std::unexpected(HdrImageError::invalidInput); }

}  // namespace

HdrResult<HdrData> hdr_data(std::string_view directory) {
  const std::string folder = VELMORA_TRY(validated_directory(directory));
  HdrData data;
  data.heic = VELMORA_TRY(read_image(folder + "/image.heic"));
  data.png = VELMORA_TRY(read_image(folder + "/preview.png"));
  const std::string fallback = VELMORA_TRY(read_image(folder + "/fallback.png"));
  // Reads only the chunk layout, which also bounds the size to 8192 per side before decode_png
  // allocates its pixels.
  const PixelSize preview_size = VELMORA_TRY(dimensions(data.png));
  const PixelSize fallback_size = VELMORA_TRY(dimensions(fallback));
  if (!(preview_size == fallback_size)) return invalid();

  auto heic = platform::heif_info(data.heic);
  if (!platform::has_heic_brand(data.heic) || !heic || heic->image_count != 1 || heic->width != preview_size.width ||
      heic->height != preview_size.height)
    return invalid();

  // The decoded pixels are dropped: decoding proves the preview readable and exposes its bit depth
  // and cICP tag.
  auto preview = decode_png(data.png);
  if (!preview || preview->bit_depth != 16 || !preview->tags.cicp) return invalid();
  // Byte 1 of cICP is the transfer function, so {12, 16, 0, 1} gives 16, PQ, and passes.
  const std::uint8_t transfer = (*preview->tags.cicp)[1];
  if (transfer != kCicpTransferPq && transfer != kCicpTransferHlg) return invalid();

  auto standard = platform::decode_first_image(fallback);
  if (!standard || standard->width != preview_size.width || standard->height != preview_size.height) return invalid();
  auto tiff = platform::encode_tiff(*standard, kMaxHdrFileBytes);
  if (!tiff) return invalid();
  data.tiff = std::move(*tiff);
  return data;
}

}  // namespace velmora::native::screenshot::hdr
