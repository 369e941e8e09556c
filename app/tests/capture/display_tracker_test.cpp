/*
 * Covers following the pointer during a capture: finding the display and window under it,
 * smoothing over missed element lookups, and deciding in each timed pass what to report.
 * TrackerPass receives the time, pointer, context and session as arguments, so the tests step
 * through milliseconds without sleeping. A dispatch is either a hit-test request for the window
 * under the pointer or an event without an element, and both take their number from one shared
 * counter. Rendezvous is run with real threads, because its handover depends on a receiver that is
 * already waiting.
 */
#include <gtest/gtest.h>

#include <thread>

#include "capture/display_tracker/stabilizer.h"
#include "capture/display_tracker/tracker_pass.h"
#include "capture/display_tracker/tracker.h"
#include "capture/display_tracker/window_lookup.h"
#include "capture_test_support.h"

namespace velmora::capture::display_tracker {
namespace {

using platform::types::CaptureContextPayload;
using platform::types::UiElementInfo;
using std::chrono::milliseconds;

// Places the window on display "L"; a test that needs another display changes display_id
// afterwards. A lower z is nearer the front, and pid 0 stands for a window with no owner process.
WindowInfo window(std::string id, Rect frame, std::uint64_t z, std::int32_t pid = 7, std::int32_t layer = 0) {
  return {id, "L", pid, "App", "t", frame, layer, z, true};
}

TEST(WindowLookup, DisplaysAreHalfOpen) {
  const std::vector<DisplayInfo> displays = {testing::display("L", {0, 0, 1920, 1080}, 1),
                                             testing::display("R", {1920, 0, 1280, 1024}, 1)};
  struct Case {
    Point p;
    const char* expected;
  };
  // The left and top edges belong to a display, the right and bottom ones do not. So x = 1920
  // falls to "R" alone, and x = 3200, which is 1920 + 1280, falls to none.
  const Case cases[] = {{{0, 0}, "L"},       {{1919.999, 500}, "L"}, {{1920, 500}, "R"}, {{3200, 10}, nullptr},
                        {{10, 1080}, nullptr}, {{-0.001, 0}, nullptr}, {{1920, 1023.5}, "R"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    const DisplayInfo* found = display_at(displays, c.p);
    EXPECT_EQ(found ? found->id : std::string(), c.expected ? c.expected : "");
  }
}

TEST(WindowLookup, FrontmostCandidateWinsAndTheEarlierOnATie) {
  const std::vector<WindowInfo> windows = {
      window("ours", {0, 0, 100, 100}, 0, 0),          // no owner process: never offered
      window("shield", {0, 0, 100, 100}, 1, 7, 25),    // not a capture candidate
      window("first", {0, 0, 100, 100}, 3),
      window("tie", {0, 0, 100, 100}, 3),
      window("behind", {0, 0, 100, 100}, 9),
      window("small", {50, 50, 5, 5}, 2, 7, 3),        // under 8 points above layer 0
      window("other display", {0, 0, 100, 100}, 1),
  };
  // The helper put the last window on "L". Moved to "R", its z of 1 would still beat "first" with
  // 3 if the lookup ignored the display.
  auto on_l = windows;
  on_l.back().display_id = "R";
  struct Case {
    Point p;
    const char* expected;
  };
  // At (52, 52) the small window has the lower z, 2 against 3, but is passed over for its size and
  // layer. At x = 100 the pointer is already off the windows, whose right edge is exclusive.
  const Case cases[] = {{{10, 10}, "first"}, {{100, 10}, nullptr}, {{52, 52}, "first"}};
  for (const auto& c : cases) {
    const WindowInfo* w = capture_window_at_pointer(on_l, "L", c.p);
    EXPECT_EQ(w ? w->id : std::string(), c.expected ? c.expected : "");
  }
  // This lookup takes no display, so the window on "R" wins with z = 1; "ours" and "shield" are
  // skipped although their z is as low or lower.
  EXPECT_EQ(frontmost_capture_window(on_l)->id, "other display");
  EXPECT_EQ(frontmost_capture_window(std::vector<WindowInfo>{}), nullptr);
  EXPECT_EQ(frontmost_capture_window(std::vector<WindowInfo>{window("ours", {0, 0, 10, 10}, 0, 0)}), nullptr);
}

UiElementInfo element(std::string id, double x = 0) {
  return {id, "L", "Button", platform::types::UiElementKind::web_element, {x, 0, 10, 10}, 1};
}

TEST(Stabilizer, ASingleMissNeverClearsAnElement) {
  using S = AccessibilityElementStabilizer;
  struct Step {
    std::optional<UiElementInfo> observed;
    S::Outcome expected;
  };
  const std::vector<Step> steps = {
      {std::nullopt, S::Unchanged{}},   // nothing shown, nothing to clear
      {element("a"), element("a")},
      {std::nullopt, S::Unchanged{}},   // first miss
      {element("a"), element("a")},     // found again: the miss count starts over
      {std::nullopt, S::Unchanged{}},
      {std::nullopt, S::Cleared{}},     // second miss in a row
      {std::nullopt, S::Unchanged{}},
      {element("b", 5), element("b", 5)},
  };
  // One stabilizer lives through the whole table, so the order of the steps is part of the test:
  // each expected outcome depends on the misses counted before it.
  S stabilizer;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stabilizer.observe("L", steps[i].observed), steps[i].expected);
  }
  // Each display keeps its own entry.
  EXPECT_EQ(stabilizer.observe("R", std::nullopt), S::Outcome(S::Unchanged{}));
}

struct TrackerRun {
  CaptureContextPayload context;
  std::atomic<std::uint64_t> latest{0};
  // Must stay declared before pass: members are initialised in declaration order, and pass is
  // built from this value.
  Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  TrackerPass pass{t0};
  std::optional<std::string> session = "5f0c7e52-8d3b-4c39-9a43-1a2b3c4d5e6f";

  TrackerRun() {
    context.displays = {testing::display("L", {0, 0, 1920, 1080}, 1), testing::display("R", {1920, 0, 1920, 1080}, 1)};
    context.windows = {window("w", {100, 100, 400, 300}, 1)};
  }
  // Takes an offset from t0, not from the previous pass. Context and session are handed over anew,
  // so a test can change them between passes.
  PassOutput at(milliseconds t, std::optional<Point> p) { return pass.run(t0 + t, p, context, session, latest); }
};

TEST(TrackerPass, ReportsRestingPointersEvery100msAndDispatchesEvery40ms) {
  TrackerRun run;
  struct Step {
    int ms;
    std::optional<Point> pointer;
    bool changed;
    std::optional<bool> reported_moved;  // none: no pointer report
    bool dispatched;
  };
  // Reports and dispatches run on separate timers. The report at 32 puts the next resting one at
  // 132, so 131 stays silent. The dispatch at 48 makes 112 due, being 64 ms later, and 160 follows
  // 48 ms after that. The passes at 64 and 80 leave the last position alone, so returning to (60,
  // 50) at 112 does not count as movement.
  const Step steps[] = {
      {0, Point{50, 50}, true, false, true},      // first sample: reported (moved false) and dispatched
      {16, Point{50, 50}, false, std::nullopt, false},
      {32, Point{60, 50}, false, true, false},    // moving: reported on every pass
      {48, Point{60, 50}, false, std::nullopt, true},
      {64, std::nullopt, false, std::nullopt, false},  // unreadable pointer: nothing at all
      {80, Point{5000, 5000}, false, std::nullopt, false},  // outside every display
      {112, Point{60, 50}, false, std::nullopt, true},
      {131, Point{60, 50}, false, std::nullopt, false},
      {132, Point{60, 50}, false, false, false},  // 100 ms after the last report, at rest
      {160, Point{1920, 50}, true, true, true},   // the right display's left edge
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ms);
    // The counter is shared by all runs in the process, so its absolute value depends on earlier
    // tests and just the step of one can be checked.
    auto before = ACCESSIBILITY_EVENT_SEQUENCE.load();
    auto out = run.at(milliseconds(s.ms), s.pointer);
    EXPECT_EQ(out.active_display_changed.has_value(), s.changed);
    EXPECT_EQ(out.pointer_report ? std::optional<bool>(out.pointer_report->moved) : std::nullopt, s.reported_moved);
    // No pointer in this table lies over window "w", which starts at (100, 100), so the dispatches
    // here come as no_element; they use up a sequence number just as a hit test does.
    bool dispatched = out.hit_test || out.no_element;
    EXPECT_EQ(dispatched, s.dispatched);
    if (dispatched) {
      EXPECT_EQ(ACCESSIBILITY_EVENT_SEQUENCE.load(), before + 1);
      EXPECT_EQ(run.latest.load(), before + 1);
    }
  }
}

TEST(TrackerPass, ADisplayChangeFocusesItsOverlayOnce) {
  TrackerRun run;
  auto first = run.at(milliseconds(0), Point{1919, 500});
  EXPECT_EQ(first.active_display_changed, "L");
  EXPECT_EQ(first.focus_label, "capture-" + *run.session + "-L");
  auto crossed = run.at(milliseconds(16), Point{1920, 500});
  EXPECT_EQ(crossed.active_display_changed, "R");
  EXPECT_EQ(crossed.focus_label, "capture-" + *run.session + "-R");
  // The position stays in desktop coordinates; it is not made relative to the new display's left
  // edge.
  EXPECT_EQ(crossed.pointer_report, (TrackedCapturePointer{"R", 1920, 500, true}));
  EXPECT_FALSE(run.at(milliseconds(32), Point{2000, 500}).active_display_changed);
  // Without a session there is no overlay label to build, so crossing back to "L" yields no focus
  // request.
  run.session.reset();
  EXPECT_FALSE(run.at(milliseconds(48), Point{10, 10}).focus_label);
}

TEST(TrackerPass, HitTestsGoToTheWindowUnderThePointerElseAnEmptyElement) {
  TrackerRun run;
  auto over = run.at(milliseconds(0), Point{150, 150});
  ASSERT_TRUE(over.hit_test);
  EXPECT_EQ(over.hit_test->window_id, "w");
  EXPECT_EQ(over.hit_test->window_frame, (Rect{100, 100, 400, 300}));
  EXPECT_EQ(over.hit_test->owner_pid, 7);
  EXPECT_EQ(over.hit_test->pointer, (Point{150, 150}));
  // Exactly 40 ms after the first dispatch, which is enough for the next. The event carries the
  // following number and an explicit null element.
  auto bare = run.at(milliseconds(40), Point{10, 10});
  ASSERT_TRUE(bare.no_element);
  EXPECT_EQ(bare.no_element->to_json(),
            (core::json::Json{{"displayId", "L"}, {"sequence", over.hit_test->sequence + 1}, {"element", nullptr}}));
}

TEST(Rendezvous, HandsOverOnlyToAWaitingReceiver) {
  Rendezvous channel;
  AccessibilityHitTestRequest request{"L", "w", {}, 7, 1, {}};
  EXPECT_FALSE(channel.try_send(request));  // nobody waits: dropped
  std::optional<AccessibilityHitTestRequest> received;
  std::thread receiver([&] { received = channel.receive(); });
  // A new number tells the request that is handed over from the dropped one, which had 1. The
  // thread may not be waiting yet, hence the retry loop below.
  request.sequence = 2;
  while (!channel.try_send(request)) std::this_thread::yield();
  receiver.join();
  EXPECT_EQ(received->sequence, 2u);
  std::thread closing([&] { received = channel.receive(); });
  // May run before or after the thread starts to wait; receive has to return empty in both cases,
  // or the join would hang.
  channel.close();
  closing.join();
  EXPECT_FALSE(received);
  EXPECT_FALSE(channel.try_send(request));
}

}  // namespace
}  // namespace velmora::capture::display_tracker
