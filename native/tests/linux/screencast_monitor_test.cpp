// Which monitor a ScreenCast stream shows among the session's, from what the
// portals say of it (GNOME and KDE: the logical position and size;
// xdg-desktop-portal-wlr: the origin and the buffer's device pixels), and
// where the recorded area lies in that stream's pixels.
#include "linux/screencast_monitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmora::native::linux_platform {
namespace {

using screenshot::PixelRect;
using screenshot::ScreenMonitor;
using Point = ScreenCastStreamGeometry::Point;
using Size = ScreenCastStreamGeometry::Size;
using enum SharedMonitorVerdict;

const ScreenMonitor kLeft{"HEADLESS-1", {0, 0, 1920, 1080}, true};
const ScreenMonitor kRight{"HEADLESS-2", {1920, 0, 1280, 720}, false};
const ScreenMonitor kRightTwin{"HEADLESS-2", {1920, 0, 1920, 1080}, false};
const ScreenMonitor kBelowLeft{"DP-2", {-1280, 200, 1280, 720}, false};
const ScreenMonitor kLowered{"DP-3", {1920, 360, 1280, 720}, false};
const ScreenMonitor kSquare{"HEADLESS-2", {1920, 0, 1280, 1024}, false};

TEST(ScreenCastMonitor, TheStreamIsNamedAmongTheMonitorsByItsGeometry) {
  struct Case {
    const char* name;
    std::vector<ScreenMonitor> monitors;
    ScreenCastStreamGeometry stream;
    const char* wanted;
    SharedMonitorVerdict verdict;
    std::optional<ScreenMonitor> shown;
  };
  const Case cases[] = {
      {"one output, wlr", {kLeft}, {Point{0, 0}, Size{1920, 1080}}, "HEADLESS-1", requested, kLeft},
      {"one output, no geometry", {kLeft}, {}, "HEADLESS-1", requested, kLeft},
      {"side by side, wlr shares the second", {kLeft, kRight}, {Point{0, 0}, Size{1280, 720}}, "HEADLESS-2", requested,
       kRight},
      {"side by side, wlr shares the first for a region on the second", {kLeft, kRight},
       {Point{0, 0}, Size{1920, 1080}}, "HEADLESS-2", other, kLeft},
      {"side by side, GNOME shares the second", {kLeft, kRight}, {Point{1920, 0}, Size{1280, 720}}, "HEADLESS-2",
       requested, kRight},
      {"twins, GNOME shares the second for a region on the first", {kLeft, kRightTwin},
       {Point{1920, 0}, Size{1920, 1080}}, "HEADLESS-1", other, kRightTwin},
      {"twins, GNOME shares the second", {kLeft, kRightTwin}, {Point{1920, 0}, Size{1920, 1080}}, "HEADLESS-2",
       requested, kRightTwin},
      // wlr's origin is every output's: twins cannot be told apart, and the
      // monitor asked for is assumed rather than refused.
      {"twins, wlr", {kLeft, kRightTwin}, {Point{0, 0}, Size{1920, 1080}}, "HEADLESS-2", unknown, std::nullopt},
      {"left of the origin", {kLeft, kBelowLeft}, {Point{-1280, 200}, Size{1280, 720}}, "DP-2", requested, kBelowLeft},
      {"offset, shared for a region on the first", {kLeft, kLowered}, {Point{1920, 360}, Size{1280, 720}},
       "HEADLESS-1", other, kLowered},
      {"offset twins of one size, told by position", {kLeft, kRight, kLowered}, {Point{1920, 360}, Size{1280, 720}},
       "DP-3", requested, kLowered},
      // xdg-desktop-portal-wlr gives a scale 2 output's buffer size.
      {"scale 2, wlr shares it", {kLeft, kSquare}, {Point{0, 0}, Size{3840, 2160}}, "HEADLESS-1", requested, kLeft},
      {"scale 2, wlr shares it for a region on the second", {kLeft, kSquare}, {Point{0, 0}, Size{3840, 2160}},
       "HEADLESS-2", other, kLeft},
      // 3840x2160 is the first at scale 2 and the second at scale 3.
      {"scale 2 or 3, wlr", {kLeft, kRight}, {Point{0, 0}, Size{3840, 2160}}, "HEADLESS-2", unknown, std::nullopt},
      {"scale 1.5 of the second", {kLeft, kRight}, {Point{0, 0}, Size{1920, 1080}}, "HEADLESS-2", other, kLeft},
      {"a size no monitor has", {kLeft, kRight}, {Point{0, 0}, Size{1000, 1000}}, "HEADLESS-2", unknown, std::nullopt},
      {"a display the layout lost", {kLeft, kRight}, {Point{0, 0}, Size{1920, 1080}}, "DP-9", unknown, std::nullopt},
      {"two monitors, no geometry", {kLeft, kRight}, {}, "HEADLESS-2", unknown, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedMonitor shared = shared_monitor(c.stream, c.monitors, c.wanted);
    EXPECT_EQ(shared.verdict, c.verdict);
    EXPECT_EQ(shared.shown, c.shown);
  }
}

TEST(ScreenCastMonitor, TheAreaIsCutInTheStreamsOwnPixels) {
  // A scale-2 output as Xwayland's RandR lists it: its logical geometry, and
  // twice as many pixels of its own.
  ScreenMonitor scaled = kRight;
  scaled.pixel_scale = 2;
  struct Case {
    const char* name;
    PixelRect area;  // in the monitor's own pixels
    std::optional<ScreenMonitor> monitor;
    std::int32_t picture_width, picture_height;
    PixelRect expected;
  };
  const Case cases[] = {
      {"scale 1", {100, 50, 400, 300}, kLeft, 1920, 1080, {100, 50, 400, 300}},
      {"the second output's own origin", {0, 0, 1280, 720}, kRight, 1280, 720, {0, 0, 1280, 720}},
      // The area already counts the output's own pixels: the picture of
      // those pixels takes it as it is (it was once scaled a second time).
      {"a scale-2 output, pictured in its own pixels", {360, 220, 800, 600}, scaled, 2560, 1440, {360, 220, 800, 600}},
      {"a scale-2 output, pictured at its logical size", {360, 220, 800, 600}, scaled, 1280, 720, {180, 110, 400, 300}},
      {"a scale-1 output pictured at twice its pixels", {100, 50, 400, 300}, kLeft, 3840, 2160, {200, 100, 800, 600}},
      // Half pixels grow outwards, so the picture holds the whole area.
      {"a picture 1.5 times the monitor", {101, 51, 400, 300}, kRight, 1920, 1080, {151, 76, 601, 451}},
      {"a monitor the layout does not know", {100, 50, 400, 300}, std::nullopt, 3840, 2160, {100, 50, 400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(area_in_stream(c.area, c.monitor, c.picture_width, c.picture_height), c.expected);
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform
