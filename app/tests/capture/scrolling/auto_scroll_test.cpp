/*
 * Checks, with made-up data and no real input device, the rules for scrolling another
 * application's window during a capture. A target window is first chosen from a window list; a
 * single wheel step is then tried against a session held in a ScrollCaptureStore, with FakeInput
 * standing for the pointer, the window stack and the wheel. The step tests build a session, begin
 * it in a store, post, and compare both the outcome and the recorded clicks. The remaining tables
 * cover where the controller is placed beside the region and how closely spaced events are
 * dropped. SCOPED_TRACE names the row that fails.
 */
#include "capture/scrolling/auto_scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/scrolling/activity.h"
#include "capture/scrolling/controller.h"

namespace velmora::capture::scrolling {
namespace {

using platform::types::CaptureRequest;
using platform::types::Rect;
using platform::types::WindowInfo;

// Passed as the caller's own process id, so windows with this pid are passed over instead of being
// chosen or blocking a click.
constexpr std::int32_t kOwnPid = 100;

// The defaults put the window on screen on display "D", the display the request below names, so a
// row spells these out only when it tests them. A smaller z is nearer the front.
WindowInfo window(std::string id, std::int32_t pid, Rect frame, std::int32_t layer, std::uint64_t z,
                  std::string display = "D", bool on_screen = true) {
  WindowInfo w;
  w.id = std::move(id);
  w.display_id = std::move(display);
  w.owner_pid = pid;
  w.frame_points = frame;
  w.layer = layer;
  w.z_index = z;
  w.is_on_screen = on_screen;
  return w;
}

// The choice hangs on one point, the region's centre: {100, 100, 200, 100} gives (100 + 200/2, 100
// + 100/2) = (200, 150).
TEST(AutoScrollTarget, ChoosesTheFrontmostOrdinaryWindowUnderTheRegionCentre) {
  const CaptureRequest request{platform::types::CaptureKind::region, "D", std::nullopt, {100, 100, 200, 100}};
  const Rect covers{0, 0, 400, 400};  // centre (200, 150) inside
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<WindowInfo> windows;
    std::optional<AutoScrollTarget> expected;
  };
  // Ids must be decimal and fit 32 bits: 4294967295 passes, 4294967296 does not. Frames are
  // half-open, so a frame ending at x = 200 misses the centre while one starting there holds it.
  // On layer 3 a full-size window in front ends the search with no target, but a 4 by 4 one is
  // ignored. Layer 20 is skipped, and so is -1, which turns into a huge number when read as
  // unsigned.
  const Case cases[] = {
      {"the one window", {window("42", 7, covers, 0, 3)}, AutoScrollTarget{42, 7}},
      {"a leading plus", {window("+42", 7, covers, 0, 3)}, AutoScrollTarget{42, 7}},
      {"the largest window number", {window("4294967295", 7, covers, 0, 3)}, AutoScrollTarget{4294967295u, 7}},
      {"a negative id", {window("-1", 7, covers, 0, 3)}, std::nullopt},
      {"an empty id", {window("", 7, covers, 0, 3)}, std::nullopt},
      {"an id over 32 bits", {window("4294967296", 7, covers, 0, 3)}, std::nullopt},
      {"a hexadecimal id", {window("0x2a", 7, covers, 0, 3)}, std::nullopt},
      {"the smaller z wins", {window("1", 7, covers, 0, 5), window("2", 8, covers, 0, 2)}, AutoScrollTarget{2, 8}},
      {"the first wins a tie", {window("1", 7, covers, 0, 2), window("2", 8, covers, 0, 2)}, AutoScrollTarget{1, 7}},
      {"our own windows are passed over", {window("1", kOwnPid, covers, 0, 0), window("2", 8, covers, 0, 2)}, AutoScrollTarget{2, 8}},
      {"no pid", {window("1", 0, covers, 0, 0)}, std::nullopt},
      {"another display", {window("1", 7, covers, 0, 0, "E")}, std::nullopt},
      {"off screen", {window("1", 7, covers, 0, 0, "D", false)}, std::nullopt},
      {"the centre on the right edge", {window("1", 7, {0, 0, 200, 400}, 0, 0)}, std::nullopt},
      {"the centre on the left edge", {window("1", 7, {200, 150, 10, 10}, 0, 0)}, AutoScrollTarget{1, 7}},
      {"a tiny raised window is ignored", {window("1", 7, {199, 149, 4, 4}, 3, 0), window("2", 8, covers, 0, 4)}, AutoScrollTarget{2, 8}},
      {"a raised window in front gives none", {window("1", 7, covers, 3, 0), window("2", 8, covers, 0, 4)}, std::nullopt},
      {"a dock layer is skipped", {window("1", 7, covers, 20, 0), window("2", 8, covers, 0, 4)}, AutoScrollTarget{2, 8}},
      {"a negative layer reads as a huge one", {window("1", 7, covers, -1, 0), window("2", 8, covers, 0, 4)}, AutoScrollTarget{2, 8}},
      {"a non-finite frame", {window("1", 7, {nan, 0, 400, 400}, 0, 0)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(auto_scroll_target(c.windows, request, kOwnPid), c.expected);
  }
}

// Left untouched, it describes a step that must succeed: the pointer (150, 120) is inside the
// region and over window 42 of pid 7. A row therefore breaks one condition at a time, and the
// result can be put down to that condition.
class FakeInput final : public ScrollInput {
 public:
  bool is_trusted = true;
  bool postable = true;
  std::optional<ScrollPoint> at = ScrollPoint{150, 120};
  // Front to back, so inserting at begin() covers the target. No list at all is an error, while an
  // empty list merely means that nothing is under the pointer.
  std::optional<std::vector<StackedWindow>> stack = std::vector<StackedWindow>{{42, 7, 0, {0, 0, 400, 400}}};
  // Clicks in the order they were posted; an empty vector proves that a refused step never reached
  // the wheel.
  std::vector<ScrollDirection> posted;

  bool trusted() override { return is_trusted; }
  bool can_post() override { return postable; }
  std::optional<ScrollPoint> pointer() override { return at; }
  std::optional<std::vector<StackedWindow>> windows_front_to_back() override { return stack; }
  bool post_wheel(ScrollDirection direction) override {
    posted.push_back(direction);
    return true;
  }
};

// A step has three results: a click was posted, the pointer was in the wrong place and nothing
// happened, or an error with a message for the user. Being in the wrong place is not an error.
TEST(AutoScrollStep, PostsOneClickOnlyOverTheTargetInsideTheRegion) {
  // Spans x 300 to 350 and y 100 to 150, so it starts where the usual region ends and does not
  // overlap it.
  const ControllerRect controller{300, 100, 50, 50};
  struct Case {
    const char* name;
    std::function<void(FakeInput&, ScrollCaptureSession&)> arrange;
    std::string expected;  // "posted", "not posted" or the message
  };
  // The inserted 20 by 20 entries span (140, 110) to (160, 130) and so cover the pointer. A window
  // of the target's own process still blocks the click, because the window id has to match as well
  // as the pid. An entry of zero width covers nothing and cannot block.
  const Case cases[] = {
      {"over the target", [](FakeInput&, ScrollCaptureSession&) {}, "posted"},
      {"outside the region", [](FakeInput& in, ScrollCaptureSession&) { in.at = ScrollPoint{10, 10}; }, "not posted"},
      {"on the region's far edge", [](FakeInput& in, ScrollCaptureSession&) { in.at = ScrollPoint{300, 150}; }, "not posted"},
      {"over the controller", [](FakeInput& in, ScrollCaptureSession& s) {
         // Widens the region to x 500, so that (310, 110) is inside it and only the controller's
         // frame can refuse the click. In the usual region that point would already be outside.
         s.request.rect_points = {100, 100, 400, 100};
         in.at = ScrollPoint{310, 110};
       }, "not posted"},
      {"another application in front",
       [](FakeInput& in, ScrollCaptureSession&) { in.stack->insert(in.stack->begin(), StackedWindow{9, 8, 0, {140, 110, 20, 20}}); },
       "not posted"},
      {"the target's own child in front",
       [](FakeInput& in, ScrollCaptureSession&) { in.stack->insert(in.stack->begin(), StackedWindow{43, 7, 0, {140, 110, 20, 20}}); },
       "not posted"},
      {"our own window in front is passed over",
       [](FakeInput& in, ScrollCaptureSession&) { in.stack->insert(in.stack->begin(), StackedWindow{9, kOwnPid, 0, {140, 110, 20, 20}}); },
       "posted"},
      {"an empty entry in front is passed over",
       [](FakeInput& in, ScrollCaptureSession&) { in.stack->insert(in.stack->begin(), StackedWindow{9, 8, 0, {140, 110, 0, 20}}); },
       "posted"},
      {"nothing under the pointer", [](FakeInput& in, ScrollCaptureSession&) { in.stack->clear(); }, "not posted"},
      {"no target", [](FakeInput&, ScrollCaptureSession& s) { s.auto_scroll_target.reset(); }, std::string(messages::kNoTarget)},
      {"not trusted", [](FakeInput& in, ScrollCaptureSession&) { in.is_trusted = false; }, std::string(messages::kNoTrust)},
      {"no wheel", [](FakeInput& in, ScrollCaptureSession&) { in.postable = false; }, std::string(messages::kInputUnavailable)},
      {"no stacking list", [](FakeInput& in, ScrollCaptureSession&) { in.stack.reset(); }, std::string(messages::kListUnavailable)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInput input;
    ScrollCaptureSession session = new_session("s", "capture-o", {platform::types::CaptureKind::region, "D", std::nullopt, {100, 100, 200, 100}},
                                               {}, std::nullopt, 1, {}, AutoScrollTarget{42, 7});
    // Runs before begin, so that changes to the region or the target are part of the session the
    // store receives.
    c.arrange(input, session);
    ScrollCaptureStore store;
    ASSERT_TRUE(store.begin(session));
    auto outcome = post_auto_scroll_substep(store, input, "s", controller, ScrollDirection::down, kOwnPid);
    // Folds the three results into one string: an error gives its message, otherwise the bool
    // tells whether a click went out.
    const std::string got = outcome ? (*outcome ? "posted" : "not posted") : outcome.error().message;
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(input.posted.size(), got == "posted" ? 1u : 0u);
    if (!input.posted.empty()) {
      EXPECT_EQ(input.posted[0], ScrollDirection::down);
    }
    // The frame read for this step is kept even when nothing was posted.
    EXPECT_EQ(store.session("s")->controller_rect, controller);
  }
}

// The store is empty, so no session "s" can be found; the step must stop with an error before it
// touches the wheel.
TEST(AutoScrollStep, AnotherSessionIsNoLongerActive) {
  FakeInput input;
  ScrollCaptureStore store;
  auto outcome = post_auto_scroll_substep(store, input, "s", {}, ScrollDirection::up, kOwnPid);
  EXPECT_EQ(outcome.error().message, messages::kNotActive);
  EXPECT_TRUE(input.posted.empty());
}

// Expected frames keep a 16 point gap. Right of the region: 100 + 800 + 16 = 916, and y = (1080 -
// 680) / 2 = 200. On the left: 1200 - 16 - 320 = 864. With no room on either side it sits inside
// the display at 1920 - 320 - 16 = 1584. A 400 high display leaves 400 - 32 = 368; at 300 the
// height stops at 320, so y becomes (300 - 320) / 2 = -10.
TEST(ControllerGeometry, BesideTheRegionAndCentredOnTheDisplay) {
  struct Case {
    const char* name;
    Rect display;
    Rect region;
    ControllerRect expected;
  };
  const Case cases[] = {
      {"right of the region", {0, 0, 1920, 1080}, {100, 100, 800, 600}, {916, 200, 320, 680}},
      {"left when the right has no room", {0, 0, 1920, 1080}, {1200, 100, 600, 600}, {864, 200, 320, 680}},
      {"inside on the right when neither side has room", {0, 0, 1920, 1080}, {100, 0, 1700, 900}, {1584, 200, 320, 680}},
      {"a short display", {0, 0, 1280, 400}, {0, 0, 100, 100}, {116, 16, 320, 368}},
      {"the smallest height", {0, 0, 1280, 300}, {0, 0, 100, 100}, {116, -10, 320, 320}},
      {"a display with an offset origin", {1920, -200, 1920, 1080}, {2000, 0, 100, 100}, {2116, -0, 320, 680}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controller_geometry(c.display, c.region), c.expected);
  }
}

// The 24 ms run from the last admitted event, not the last one seen. In the burst, 25 passes as 25
// ms after 0, 40 fails as 15 ms after 25, and 49 passes as exactly 24 ms after 25.
TEST(ActivityThrottle, LetsOneEventThroughPer24Milliseconds) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<int> at_ms;
    std::vector<bool> admitted;
  };
  const Case cases[] = {
      {"10 ms apart", {0, 10}, {true, false}},
      {"30 ms apart", {0, 30}, {true, true}},
      {"exactly 24 ms apart", {0, 24}, {true, true}},
      {"a burst counts from the last one let through", {0, 10, 20, 25, 40, 49}, {true, false, false, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh throttle for each row, since it remembers the last admitted time.
    ActivityThrottle throttle;
    // An hour past a default-constructed time_point, so a row's time 0 never coincides with one.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::vector<bool> admitted;
    for (int ms : c.at_ms) admitted.push_back(throttle.admit(start + milliseconds(ms)));
    EXPECT_EQ(admitted, c.admitted);
  }
}

// Pointer positions arrive in pixels while the region is in points. Halved, (300, 240) becomes
// (150, 120), inside the region; compared without scaling it would lie on the far edge x = 300 and
// below y = 200, and no click would be posted.
TEST(AutoScrollStep, ComparesInPointsOnAScaledDisplay) {
  FakeInput input;
  input.at = ScrollPoint{300, 240};  // pixels: (150, 120) in points at scale 2
  input.stack = std::vector<StackedWindow>{{42, 7, 0, {0, 0, 800, 800}}};
  ScrollCaptureSession session = new_session("s", "capture-o", {platform::types::CaptureKind::region, "D", std::nullopt, {100, 100, 200, 100}},
                                             {}, std::nullopt, 2, {}, AutoScrollTarget{42, 7});
  ScrollCaptureStore store;
  ASSERT_TRUE(store.begin(session));
  EXPECT_EQ(post_auto_scroll_substep(store, input, "s", {}, ScrollDirection::up, kOwnPid), true);
  EXPECT_EQ(input.posted, std::vector<ScrollDirection>{ScrollDirection::up});
}

}  // namespace
}  // namespace velmora::capture::scrolling
