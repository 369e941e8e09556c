/*
 * Reads the QR codes of an image and returns their texts as a JSON list. The image is loaded and
 * checked first, then handed to the detector, whose symbols are sorted into reading order and
 * filtered. Sorting comes before the limit on the number of values, so the codes kept are the
 * first ones in reading order.
 */
#include "screenshot/offline_qr_recognition_service.h"

#include <algorithm>
#include <cmath>

#include "screenshot/recognition_image.h"

namespace velmora::native::screenshot {
namespace {

// Takes the sequence length from the lead byte, then adds six bits per following byte. For C3 A9
// the lead leaves 3, and (3 << 6) | 0x29 gives U+00E9. Empty text passes.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t point;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the sequence length: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach, and is refused.
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A larger mid_y is higher in the image: 0.97 gives band 19 and 0.93 band 18. Fixed bands keep the
// sort order transitive, which a "nearly the same height" test between two symbols would not.
int band(const QrSymbol& symbol) { return static_cast<int>(std::floor(symbol.mid_y * kQrRowBands)); }

}  // namespace

std::vector<std::string> qr_values_in_reading_order(std::vector<QrSymbol> symbols) {
  // Across different bands the higher centre is also the higher band, so the
  // order is (band, descending; left edge, ascending): a strict weak order.
  std::stable_sort(symbols.begin(), symbols.end(), [](const QrSymbol& a, const QrSymbol& b) {
    const int band_a = band(a), band_b = band(b);
    if (band_a != band_b) return band_a > band_b;
    return a.min_x < b.min_x;
  });
  std::vector<std::string> values;
  for (QrSymbol& symbol : symbols) {
    if (symbol.payload.empty() || symbol.payload.size() > kMaxQrValueBytes) continue;
    if (!valid_utf8(symbol.payload)) continue;
    // Runs after the other filters and before the move below, which empties the payload; the list
    // stays short enough for a linear search.
    if (std::find(values.begin(), values.end(), symbol.payload) != values.end()) continue;
    values.push_back(std::move(symbol.payload));
    if (values.size() == kMaxQrValues) break;
  }
  return values;
}

protocol::NativeResult<core::json::Json> OfflineQrRecognitionService::recognize(
    const ImageRecognitionRequest& request) const {
  auto image = blocking::load_recognition_image(request, *decoder_);
  // The cause of the refusal is dropped here; the caller gets the same message for each.
  if (!image) return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"QR recognition source refused"}});
  auto symbols = detector_->detect(*image);
  if (!symbols) return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"QR recognition failed"}});
  return core::json::Json{{"values", qr_values_in_reading_order(std::move(*symbols))}};
}

}  // namespace velmora::native::screenshot
