#pragma once
// JPEG with an HDR gain map, with libjpeg-turbo: the primary image is the
// standard-range picture (8-bit Display P3 with its ICC profile), and a second
// JPEG after it holds the RGB gain map that raises it to the HDR image. The
// Multi-Picture Format index (APP2 "MPF") lists both images; the ISO 21496-1
// metadata (APP2 "urn:iso:std:iso:ts:21496:-1") is a version box in the
// primary and the full record in the gain map.

#include <array>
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

// The file for an SDR picture and its HDR rendition (both over white).
std::optional<std::string> encode_gain_map_jpeg(const LinearImage& sdr, const LinearImage& hdr);

struct DecodedGainMapJpeg {
  LinearImage sdr;                          // the primary image, linear
  std::optional<GainMapMetadata> metadata;  // with the gain map below
  LinearImage gain_map;                     // 0..1 per channel, at the gain map's own size
};

// None when the primary image does not decode; a missing or unreadable gain
// map leaves `metadata` empty.
std::optional<DecodedGainMapJpeg> decode_gain_map_jpeg(std::string_view bytes);
// The same into `out`, reusing its storage; false when the primary image does
// not decode.
bool decode_gain_map_jpeg_into(std::string_view bytes, DecodedGainMapJpeg& out);
// The HDR image: the gain map applied to the primary at full weight.
LinearImage expanded(const DecodedGainMapJpeg& decoded);
// The same in the primary image's own storage.
LinearImage expanded(DecodedGainMapJpeg&& decoded);

}  // namespace velmora::native::screenshot::hdr
