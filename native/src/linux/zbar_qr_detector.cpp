/*
 * Finds the QR codes in an RGB picture and returns each one's payload with its place as fractions
 * of the picture's size. Every call builds its own scanner and image, converts the pixels to grey,
 * scans once, and reduces each symbol's outline points to a left edge and a vertical centre. A
 * picture without codes gives an empty list, while an error is kept for empty pictures and
 * failures of the library.
 */
#include "linux/zbar_qr_detector.h"

#include <algorithm>
#include <memory>

#include <zbar.h>

namespace velmora::native::linux_platform {
// zbar.h puts its C interface in this namespace when read as C++.
using namespace zbar;

namespace {

struct ScannerDeleter {
  void operator()(zbar_image_scanner_t* s) const { zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
  void operator()(zbar_image_t* i) const { zbar_image_destroy(i); }
};

// ITU-R BT.601 luma, as ZBar's own RGB conversion uses.
std::vector<std::uint8_t> grey_copy(const screenshot::RgbImage& image) {
  // Widened before multiplying, so the product is computed in size_t.
  std::vector<std::uint8_t> grey(std::size_t{image.width} * image.height);
  const std::uint8_t* p = image.rgb.data();
  for (std::uint8_t& out : grey) {
    // The weights add up to 256, so the shift by 8 brings the sum back to a byte: white gives (255
    // * 256 + 128) >> 8 = 255.
    out = static_cast<std::uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
    p += 3;
  }
  return grey;
}

}  // namespace

std::expected<std::vector<screenshot::QrSymbol>, screenshot::QrDetectorError> ZbarQrDetector::detect(
    const screenshot::RgbImage& image) const {
  const auto failed = std::unexpected(screenshot::QrDetectorError::failed);
  // Both sides are divisors further down, so zero is turned away first.
  if (image.width == 0 || image.height == 0) return failed;
  std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
  std::unique_ptr<zbar_image_t, ImageDeleter> frame(zbar_image_create());
  if (!scanner || !frame) return failed;
  // ZBAR_NONE addresses all symbologies, so this must come before QR is enabled; the other way
  // round would switch QR off again.
  zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);

  std::vector<std::uint8_t> grey = grey_copy(image);
  zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(frame.get(), image.width, image.height);
  // No clean-up handler: `grey` outlives the image and owns the bytes.
  zbar_image_set_data(frame.get(), grey.data(), grey.size(), nullptr);
  if (zbar_scan_image(scanner.get(), frame.get()) < 0) return failed;

  std::vector<screenshot::QrSymbol> symbols;
  for (const zbar_symbol_t* symbol = zbar_image_first_symbol(frame.get()); symbol;
       symbol = zbar_symbol_next(symbol)) {
    if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE) continue;
    const unsigned points = zbar_symbol_get_loc_size(symbol);
    // Without a point there is no position to report, and point 0 is read next.
    if (points == 0) continue;
    int min_x = zbar_symbol_get_loc_x(symbol, 0), min_y = zbar_symbol_get_loc_y(symbol, 0);
    int max_y = min_y;
    for (unsigned i = 1; i < points; ++i) {
      min_x = std::min(min_x, zbar_symbol_get_loc_x(symbol, i));
      min_y = std::min(min_y, zbar_symbol_get_loc_y(symbol, i));
      max_y = std::max(max_y, zbar_symbol_get_loc_y(symbol, i));
    }
    const double centre_y = (double(min_y) + double(max_y)) / 2;
    // The data is copied by its stated length, so a payload may contain zero bytes. In a 200 by
    // 100 picture, a code starting at x 50 and spanning y 10 to 30 gets min_x 0.25 and mid_y 1 -
    // 20 / 100 = 0.8.
    symbols.push_back(screenshot::QrSymbol{
        .payload = std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol)),
        .min_x = double(min_x) / image.width,
        // ZBar measures from the top; the reading order measures upwards.
        .mid_y = 1.0 - centre_y / image.height,
    });
  }
  return symbols;
}

}  // namespace velmora::native::linux_platform
