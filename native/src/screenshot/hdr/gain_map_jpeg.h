#pragma once
// JPEG with an HDR gain map, with libjpeg-turbo: the primary image is the
// standard-range picture (8-bit Display P3 with its ICC profile), and a second
// JPEG after it holds the RGB gain map that raises it to the HDR image. The
// Multi-Picture Format index (APP2 "MPF") lists both images; the ISO 21496-1
// metadata (APP2 "urn:iso:std:iso:ts:21496:-1") is a version box in the
// primary and the full record in the gain map.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screenshot/hdr/hdr_color.h"

namespace velmora::native::screenshot::hdr {

// The gain map's parameters in log2 units, per channel, as ISO 21496-1 stores them.
struct GainMapMetadata {
  std::array<double, 3> gain_min{};
  std::array<double, 3> gain_max{};
  std::array<double, 3> gamma{1.0, 1.0, 1.0};
  std::array<double, 3> base_offset{};
  std::array<double, 3> alternate_offset{};
  double base_headroom = 0.0;       // the standard-range picture's
  double alternate_headroom = 0.0;  // the HDR image's: log2 of its peak
};

// The file for an SDR picture and its HDR rendition (both over white). The
// per-pixel work runs in row bands on `pool` when there is one, and the two
// images are compressed side by side.
std::optional<FileBytes> encode_gain_map_jpeg(const LinearImage& sdr, const LinearImage& hdr,
                                              image::BandPool* pool = nullptr);

// Both images as their 8-bit RGB samples, as stored.
struct DecodedGainMapJpeg {
  PixelSize size;                           // the primary image's
  PixelBuffer<std::uint8_t> primary;        // Display P3 with the sRGB curve
  std::optional<GainMapMetadata> metadata;  // with the gain map below
  PixelSize map_size;                       // the gain map's own
  PixelBuffer<std::uint8_t> gain_map;       // 0..255 per channel
};

// None when the primary image does not decode; a missing or unreadable gain
// map leaves `metadata` empty.
std::optional<DecodedGainMapJpeg> decode_gain_map_jpeg(std::string_view bytes);
// The same into `out`, reusing its storage; false when the primary image does
// not decode.
bool decode_gain_map_jpeg_into(std::string_view bytes, DecodedGainMapJpeg& out);

// The HDR image of a decoded file, a row at a time: the gain map applied to
// the primary at full weight (the primary alone without a map). Every stored
// level stands for one linear value and every map level for one factor, so a
// pixel is two look-ups and a multiplication per channel. Rows may be made on
// several threads at once.
class GainMapExpansion {
 public:
  explicit GainMapExpansion(const DecodedGainMapJpeg& decoded);
  // Row y as linear RGBA (opaque).
  void linear_row(std::uint32_t y, float* rgba) const;
  // Row y as 16-bit PQ RGBA (opaque).
  void pq_row(std::uint32_t y, std::uint16_t* rgba) const;

 private:
  template <class Out, class Put>
  void each(std::uint32_t y, Out* rgba, Put&& put) const;

  const DecodedGainMapJpeg& decoded_;
  bool applies_ = false;
  std::array<float, 256> linear_{};
  std::array<std::array<float, 256>, 3> factor_{};
  std::array<float, 3> offset_in_{}, offset_out_{};
};

// The whole HDR image at once.
LinearImage expanded(const DecodedGainMapJpeg& decoded);

}  // namespace velmora::native::screenshot::hdr
