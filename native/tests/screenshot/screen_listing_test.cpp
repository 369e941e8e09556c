/*
 * Lists a made-up screen through the real listing source and content service, checking the payload
 * a caller would get. The fake screen supplies monitors and windows in pixels; what comes out is
 * in points from the primary monitor, with windows that cannot be offered left out. Changing the
 * fake between loads shows how the same service reports a screen that has become unreachable.
 */
#include "screenshot/screen_listing_source.h"

#include <gtest/gtest.h>

#include "screenshot/content_service.h"
#include "support/fake_screen.h"

namespace velmora::native::screenshot {
namespace {

using testing::FakeScreen;

// The right monitor is the primary, so the left one and its windows get negative x values.
std::shared_ptr<FakeScreen> two_monitors() {
  auto screen = std::make_shared<FakeScreen>();
  screen->fixed_layout.monitors = {{"left", {0, 0, 1920, 1080}, false}, {"right", {1920, 0, 1920, 1080}, true}};
  return screen;
}

// The windows share one process id and application name, which lets a test leave them all out by
// that id or spot the name used in place of a title.
ScreenWindow window(std::uint32_t id, PixelRect frame, std::string title = "Terminal") {
  return ScreenWindow{id, frame, std::move(title), 4242, "XTerm", WindowRole::normal, false, true};
}

TEST(ScreenListing, ListsMonitorsAsDisplaysAndWindowsFrontToBack) {
  auto screen = two_monitors();
  ScreenWindow hidden = window(3, {100, 100, 200, 200});
  hidden.is_viewable = false;
  ScreenWindow dock = window(6, {0, 0, 3840, 30});
  dock.role = WindowRole::dock;
  // The order here is front to back, and the number before the final `true` in the expected rows
  // is the place in this full list. Skipped windows still use up a place, so windows 1, 4 and 5
  // get 0, 3 and 5. Window 1 spans x 1800 to 2200, with 120 pixels on the left display and 280 on
  // the right, so it belongs to "right" and starts at 1800 - 1920 = -120. The blank title of
  // window 4 gives way to the application name.
  screen->fixed_windows = {
      window(1, {1800, 100, 400, 300}, "  editor — notes\n"),  // mostly on the right display
      hidden,
      window(2, {4000, 0, 100, 100}),  // on no display
      window(4, {100, 100, 300, 200}, " \t"),
      dock,
      window(5, {2000, 500, 100, 100}),
  };
  ContentService content(std::make_shared<ScreenListingSource>(screen), {}, {777});
  auto snapshot = content.load();
  ASSERT_TRUE(snapshot);
  const auto& payload = snapshot->payload;
  EXPECT_EQ(payload.permission, models::PermissionStatus::granted);
  ASSERT_EQ(payload.displays.size(), 2u);
  EXPECT_EQ(payload.displays[0], (models::DisplayInfo{"left", {-1920, 0, 1920, 1080}, 1, {1920, 1080}, false}));
  EXPECT_EQ(payload.displays[1], (models::DisplayInfo{"right", {0, 0, 1920, 1080}, 1, {1920, 1080}, true}));

  const std::vector<models::WindowInfo> expected{
      {"1", "right", 4242, "XTerm", "editor — notes", {-120, 100, 400, 300}, 0, 0, true},
      {"4", "left", 4242, "XTerm", "XTerm", {-1820, 100, 300, 200}, 0, 3, true},
      {"5", "right", 4242, "XTerm", "Terminal", {80, 500, 100, 100}, 0, 5, true},
  };
  EXPECT_EQ(payload.windows, expected);
  EXPECT_TRUE(payload.ui_elements.empty());
}

TEST(ScreenListing, ExcludedProcessesAndUnreachableDisplays) {
  auto screen = two_monitors();
  screen->fixed_windows = {window(1, {0, 0, 100, 100})};
  // Leaving out process 4242 removes the one window, yet the load still succeeds with an empty
  // list.
  ContentService parent_left_out(std::make_shared<ScreenListingSource>(screen), {}, {4242});
  auto snapshot = parent_left_out.load();
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->payload.windows.empty());

  // The same service is asked again, so it must look at the screen on every load and not reuse the
  // earlier result.
  screen->reachable = false;
  auto failed = parent_left_out.load();
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::get<protocol::NativeServiceError>(failed.error()).code, protocol::NativeErrorCode::permissionDenied);

  // A reachable screen without monitors is an error of its own, not an empty success.
  auto empty = std::make_shared<FakeScreen>();
  auto none = ContentService(std::make_shared<ScreenListingSource>(empty)).load();
  ASSERT_FALSE(none);
  EXPECT_EQ(std::get<protocol::NativeServiceError>(none.error()),
            (protocol::NativeServiceError{protocol::NativeErrorCode::contentUnavailable,
                                     "Shareable screen content is temporarily unavailable.", true}));
}

TEST(ScreenListing, ScaleComesFromTheDpiResource) {
  auto screen = two_monitors();
  screen->fixed_layout.dpi = 192;
  // The window starts 200 pixels into the primary. At 192 / 96 = 2 that is 100 points, and its 400
  // × 300 pixels become 200 × 150.
  screen->fixed_windows = {window(1, {1920 + 200, 100, 400, 300})};
  auto snapshot = ContentService(std::make_shared<ScreenListingSource>(screen)).load();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->payload.displays[0], (models::DisplayInfo{"left", {-960, 0, 960, 540}, 2, {1920, 1080}, false}));
  ASSERT_EQ(snapshot->payload.windows.size(), 1u);
  EXPECT_EQ(snapshot->payload.windows[0].frame_points, (models::Rect{100, 50, 200, 150}));
}

}  // namespace
}  // namespace velmora::native::screenshot
