// The part of the Wayland recording stream that needs no desktop: how a
// PipeWire frame becomes the writer's frame. The stream itself is proven on
// the Wayland test bed by the end-to-end recording test.
#include "linux/portal_screen_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace velmora::native::linux_platform {
namespace {

using screenshot::PixelRect;

// A stream picture whose pixel (x, y) holds x in its first byte, y in its
// second and 0x40 in its third, with `pad` bytes after each row.
struct Picture {
  std::int32_t width, height, pad;
  std::vector<std::uint8_t> bytes;

  Picture(std::int32_t w, std::int32_t h, std::int32_t p) : width(w), height(h), pad(p) {
    bytes.assign(static_cast<std::size_t>((w * 4 + p) * h), 0xee);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        std::uint8_t* at = bytes.data() + y * (w * 4 + p) + x * 4;
        at[0] = static_cast<std::uint8_t>(x);
        at[1] = static_cast<std::uint8_t>(y);
        at[2] = 0x40;
        at[3] = 0x99;  // what a BGRx stream leaves undefined
      }
  }
  PipeWirePixels pixels(bool rgb) const { return {bytes.data(), width, height, width * 4 + pad, rgb}; }
};

TEST(PortalScreenStream, AStreamFrameIsCutToTheAreaInTheWritersOrder) {
  struct Case {
    const char* name;
    bool rgb;
    PixelRect area;
    // The frame's pixel (x, y) as B, G, R, or none for black.
    std::vector<std::pair<std::pair<int, int>, std::optional<std::array<int, 3>>>> expected;
  };
  const Case cases[] = {
      {"the whole picture, BGRx", false, {0, 0, 8, 6}, {{{0, 0}, {{0, 0, 0x40}}}, {{7, 5}, {{7, 5, 0x40}}}}},
      {"a region, BGRx", false, {2, 1, 4, 3}, {{{0, 0}, {{2, 1, 0x40}}}, {{3, 2}, {{5, 3, 0x40}}}}},
      {"a region, RGBx swapped", true, {2, 1, 4, 3}, {{{0, 0}, {{0x40, 1, 2}}}, {{3, 2}, {{0x40, 3, 5}}}}},
      // The monitor shrank beneath a running recording: what it no longer
      // covers is black, the frame keeps its size.
      {"an area past the picture", false, {6, 4, 4, 4}, {{{0, 0}, {{6, 4, 0x40}}}, {{1, 1}, {{7, 5, 0x40}}}, {{2, 0}, std::nullopt}, {{0, 2}, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture(8, 6, 12);
    recording::ScreenFrame frame;
    frame.bgrx.assign(3, 0x55);  // a reused frame's old contents
    cut_stream_pixels(picture.pixels(c.rgb), c.area, frame);
    ASSERT_EQ(frame.width, c.area.width);
    ASSERT_EQ(frame.height, c.area.height);
    ASSERT_EQ(frame.stride, c.area.width * 4);
    ASSERT_EQ(frame.bgrx.size(), static_cast<std::size_t>(frame.stride * frame.height));
    for (const auto& [at, colour] : c.expected) {
      const std::uint8_t* p = frame.bgrx.data() + at.second * frame.stride + at.first * 4;
      const std::array<int, 3> got{p[0], p[1], p[2]};
      EXPECT_EQ(got, colour.value_or(std::array<int, 3>{0, 0, 0})) << "at " << at.first << "," << at.second;
    }
  }
}

TEST(PortalScreenStream, TheAreaIsTheSourceRectInDevicePixels) {
  recording::StreamConfiguration configuration;
  configuration.source_rect = {100.5, 50, 640, 360};
  configuration.scale_factor = 2;
  EXPECT_EQ(stream_area(configuration), (PixelRect{201, 100, 1280, 720}));
  configuration.scale_factor = 0;  // never told: one pixel a point
  EXPECT_EQ(stream_area(configuration), (PixelRect{101, 50, 640, 360}));
}

// The person shared another screen than the one the area is on: the failure
// has its own code, which the overlay words in the page's language, and its
// message names the screens as the share dialog does (an Xwayland name such
// as XWAYLAND0 is not the desktop's, so only size and place are given).
TEST(PortalScreenStream, AnotherScreenSharedIsRefusedNamingTheOneToChoose) {
  const screenshot::ScreenMonitor left{"HEADLESS-1", {0, 0, 1920, 1080}, true};
  const screenshot::ScreenMonitor right{"HEADLESS-2", {1920, 0, 1280, 720}, false};
  const screenshot::ScreenMonitor unnamed{"XWAYLAND1", {1920, 0, 1280, 720}, false};
  struct Case {
    const char* name;
    std::optional<screenshot::ScreenMonitor> shown;
    screenshot::ScreenMonitor wanted;
    const char* message;
  };
  const Case cases[] = {
      {"both named", left, right,
       "The desktop shared the 1920x1080 screen at 0,0 (HEADLESS-1), but the recorded area is on the 1280x720 screen "
       "at 1920,0 (HEADLESS-2). Start the recording again and choose that screen when the desktop asks which screen to "
       "share."},
      {"an Xwayland name", left, unnamed,
       "The desktop shared the 1920x1080 screen at 0,0 (HEADLESS-1), but the recorded area is on the 1280x720 screen "
       "at 1920,0. Start the recording again and choose that screen when the desktop asks which screen to share."},
      {"the shared screen unknown", std::nullopt, right,
       "The desktop shared another screen, but the recorded area is on the 1280x720 screen at 1920,0 (HEADLESS-2). "
       "Start the recording again and choose that screen when the desktop asks which screen to share."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const protocol::NativeFailure failure = wrong_screen_shared(c.shown, c.wanted);
    const auto* error = std::get_if<protocol::NativeServiceError>(&failure);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(protocol::word(error->code), "wrongScreenShared");
    EXPECT_EQ(error->message, c.message);
    EXPECT_TRUE(error->recoverable);
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform
