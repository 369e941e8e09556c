#pragma once
// Paints filled rectangles straight onto the root window of a test display,
// so a capture test knows which pixel should be where, and reads back what
// the server shows, our own windows included (a capture leaves those out).

#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace velmora::native::testing {

class RootPainter {
 public:
  explicit RootPainter(const std::string& display);
  ~RootPainter();
  RootPainter(const RootPainter&) = delete;
  RootPainter& operator=(const RootPainter&) = delete;

  bool connected() const;
  // `rgb` is 0xRRGGBB on a 24-bit TrueColor screen. Returns once the server
  // has drawn it.
  void fill(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint32_t rgb);
  // The 0xRRGGBB the screen shows at (x, y); none when the server refuses.
  std::optional<std::uint32_t> shown(std::int16_t x, std::int16_t y);

 private:
  xcb_connection_t* c_ = nullptr;
};

}  // namespace velmora::native::testing
