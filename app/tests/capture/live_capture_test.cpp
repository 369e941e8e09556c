/*
 * Tests live screen capture and the overlay logic around it, with a fake capture helper, desktop
 * and accessibility tree in place of the system. Live prepares a capture session of two
 * side-by-side displays; the tests send requests as an overlay would and read the results back
 * from the shared AppState. They cover captures with their refusals and cancellation, context
 * refresh, display activation by pointer and token, dragged elements, and the display tracker. The
 * tracker runs on threads of its own, so its tests poll for its effects and end it by taking the
 * overlays away or closing its threads.
 */
#include "capture/live_capture/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "accessibility/fake_tree.h"
#include "bridge/accessibility_trust.h"
#include "capture/display_tracker/tracker.h"
#include "capture/live_capture/drag_elements.h"
#include "capture/session/session_commands.h"
#include "capture_fakes.h"
#include "capture_test_support.h"
#include "commands/app_state.h"
#include "core/uuid.h"
#include "session/session_test_support.h"
#include "shell/dock/dock_state.h"

namespace velmora::capture::live_capture {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using platform::types::CaptureKind;
using platform::types::CaptureRequest;

// Displays L and R are 1440 by 900 points each and meet at x 1440. Both windows lie on R: "w"
// belongs to process 4242 and "own" to the test process itself, which decides whether a capture
// activates the window first. Later members use earlier ones when they are initialised, cache for
// state and capture for label, so their order matters.
struct Live {
  capture::session::testing::ScratchFolder cache;
  bridge::AppStatePtr state = make_state(cache.path());
  std::shared_ptr<testing::FakeBackend> helper = std::make_shared<testing::FakeBackend>();
  std::string capture = core::Uuid::v4().to_string();
  std::string label = "capture-" + capture + "-R";
  asio::thread_pool blocking{1};
  std::shared_ptr<const bridge::AccessibilityTrust> trust;

  static bridge::AppStatePtr make_state(const fs::path& cache) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    return std::make_shared<commands::AppState>();
  }

  Live() {
    platform::types::CaptureContextPayload context;
    context.displays = {testing::display("L", {0, 0, 1440, 900}, 1), testing::display("R", {1440, 0, 1440, 900}, 1)};
    context.windows = {{"w", "R", 4242, "Other", "doc", {1500, 10, 200, 100}, 0, 1, true},
                       {"own", "R", ::getpid(), "Velmora", "pin", {1500, 200, 50, 50}, 0, 2, true}};
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed prepare is
    // reported and the test runs on.
    EXPECT_TRUE(state->capture_session.prepare(capture, context, "R"));
    state->live_capture = helper;
    // The file holds 3 by 2 pixels while the reply says 101 by 51. The mismatch lets a test tell
    // which of the two sizes ends up in the answer.
    helper->write = [](const platform::types::NativeCaptureRequest& request) {
      // The helper reports the pixel size of what it grabbed.
      testing::write_png(fs::path(request.output_path), {.width = 3, .height = 2, .pixels = std::vector<std::uint8_t>(18, 1)});
      return platform::types::CapturedImagePayload{std::string(request.output_path), 101, 51, 1};
    };
  }
  ~Live() { blocking.join(); }

  std::expected<Json, bridge::CommandError> capture_target(CaptureRequest request, std::string op,
                                                             std::string caller = "") {
    return testing::run_command(live_capture::capture_target({caller.empty() ? label : caller}, state,
                                                             blocking.get_executor(), trust, std::move(request),
                                                             std::move(op)));
  }
  // The root may not have been created when a capture is refused early, and is_empty throws on a
  // missing folder, so exists is asked first.
  bool sessions_left() { return fs::exists(state->sessions.root()) && !fs::is_empty(state->sessions.root()); }
};

TEST(CaptureTarget, ARegionOnALiveOverlayBecomesASession) {
  Live live;
  const std::string op = core::Uuid::v4().to_string();
  // Relative to R the region runs from 10.25 to 110.25 across and from 10.25 to 60.25 down.
  // Rounded outward at scale 1 that is 10 to 111 and 10 to 61, the 101 by 51 pixels the helper
  // replies with.
  auto request = testing::region("R", {1450.25, 10.25, 100, 50});
  auto answer = live.capture_target(request, op);
  ASSERT_TRUE(answer) << answer.error().to_json_text();
  auto paths = live.state->sessions.get_owned((*answer)["sessionId"].get<std::string>(), live.label).value();
  EXPECT_EQ(*answer, (Json{{"sessionId", paths.id},
                           {"sourcePath", paths.source.string()},
                           {"widthPixels", 101},
                           {"heightPixels", 51},
                           {"scaleFactor", 1.0},
                           {"colorSpace", "srgb"},
                           {"target", request.to_json()}}));
  EXPECT_EQ(live.helper->calls, std::vector<std::string>{"capture"});
  EXPECT_EQ(live.state->captured_targets.get(paths.id).value(), request);
  EXPECT_FALSE(live.state->capture_operations.is_active(op, paths.id).value());
  EXPECT_EQ(live.state->metrics.events().back().operation, bridge::MetricOperation::screenshot_capture);
}

TEST(CaptureTarget, RefusesBeforeAnyHelperCall) {
  const std::string changed = "The selected capture target changed. Select it again.";
  struct Case {
    const char* name;
    std::function<std::string(Live&)> caller;  // empty: the overlay's own label
    CaptureRequest request;
    std::string message;
  };
  // R spans x 1440 to 2880, so the region from 2800 to 2900 leaves it. The moved window differs
  // from the listed frame by 0.00001 points, which already counts as a changed target.
  const Case cases[] = {
      {"an overlay of another capture session",
       [](Live&) { return "capture-" + core::Uuid::v4().to_string() + "-R"; }, testing::region("R", {1450, 10, 10, 10}),
       changed},
      {"not an overlay", [](Live&) { return std::string("coordinator"); }, testing::region("R", {1450, 10, 10, 10}),
       changed},
      {"a region past its display", [](Live&) { return std::string(); }, testing::region("R", {2800, 10, 100, 10}),
       changed},
      {"a window that moved", [](Live&) { return std::string(); },
       {CaptureKind::window, "R", "w", {1500.00001, 10, 200, 100}}, changed},
      {"an invalid operation id", [](Live&) { return std::string(); }, testing::region("R", {1450, 10, 10, 10}),
       "The capture operation identifier is invalid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    // The bad id is chosen by the start of the case's name, so renaming that case would give it a
    // valid id and make it fail.
    std::string op = std::string(c.name).starts_with("an invalid") ? "op-1" : core::Uuid::v4().to_string();
    auto answer = live.capture_target(c.request, op, c.caller(live));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.message);
    EXPECT_TRUE(live.helper->calls.empty());
    EXPECT_FALSE(live.sessions_left());
  }
}

TEST(CaptureTarget, ActivatesOnlyAnotherProcessesWindow) {
  struct Case {
    const char* window;
    CaptureRequest request;
    std::vector<std::string> calls;
  };
  // Window "own" carries getpid() as its process id, so it is captured without activation. For the
  // other window the order counts: it has to be in front before the picture is taken.
  const Case cases[] = {
      {"other", {CaptureKind::window, "R", "w", {1500, 10, 200, 100}}, {"activate", "capture"}},
      {"own", {CaptureKind::window, "R", "own", {1500, 200, 50, 50}}, {"capture"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    Live live;
    ASSERT_TRUE(live.capture_target(c.request, core::Uuid::v4().to_string()));
    EXPECT_EQ(live.helper->calls, c.calls);
  }
}

TEST(CaptureTarget, CancellationLeavesNoSession) {
  struct Case {
    const char* name;
    bool before_begin;
  };
  // The first case cancels an id that has not begun, which must be remembered until the capture
  // with that id arrives. The second needs a window of another process, because the on_activate
  // hook is the point where its cancel comes in.
  for (const Case c : {Case{"cancelled before it began", true}, Case{"cancelled while waiting to capture", false}}) {
    SCOPED_TRACE(c.name);
    Live live;
    const std::string op = core::Uuid::v4().to_string();
    if (c.before_begin) {
      ASSERT_TRUE(capture::session::cancel_capture(live.state, op));
    }
    // The cancel arrives while the window of another application is brought forward.
    live.helper->on_activate = [&](std::int32_t) { (void)capture::session::cancel_capture(live.state, op); };
    auto answer = live.capture_target({CaptureKind::window, "R", "w", {1500, 10, 200, 100}}, op);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_json_text(),
              R"({"code":"captureUnavailable","message":"Screen capture was cancelled.","recoverable":true})");
    EXPECT_FALSE(live.sessions_left());
    // A slot left busy would make later captures fail as already in progress.
    EXPECT_FALSE(live.state->capture_provider.slot()->with_state([](auto& s) { return s.busy; }));
  }
}

TEST(CaptureTarget, ABusySlotIsReported) {
  Live live;
  auto other = live.state->capture_provider.slot()->begin("someone else");
  ASSERT_TRUE(other);
  auto answer = live.capture_target(testing::region("R", {1450, 10, 10, 10}), core::Uuid::v4().to_string());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Another screen capture is already in progress.");
  EXPECT_FALSE(live.sessions_left());
}

TEST(CaptureContext, RefreshKeepsTheLiveContextWhenDisplaysChanged) {
  Live live;
  auto old = live.state->active_context().value();
  auto added = old;
  // An added display makes the fresh listing differ from the layout the overlays were opened for.
  // capture_context still returns the listing as it is, while refresh_capture_context refuses it
  // and leaves the stored context alone.
  added.displays.push_back(testing::display("X", {2880, 0, 100, 100}, 1));
  live.helper->next_context = added;
  EXPECT_EQ(testing::run_command(capture_context(live.state)).value(), added);
  auto refreshed = testing::run_command(refresh_capture_context(live.state));
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().message, "The capture display layout is no longer active.");
  EXPECT_EQ(live.state->active_context().value(), old);

  auto moved = old;
  // Windows may move during a capture: with the same displays the refresh accepts the listing, and
  // it replaces the active context.
  moved.windows[0].frame_points.x = 1600;
  live.helper->next_context = moved;
  EXPECT_EQ(testing::run_command(refresh_capture_context(live.state)).value().to_json(), moved.to_json());
  EXPECT_EQ(live.state->active_context().value(), moved);

  live.helper->next_context.reset();
  EXPECT_EQ(testing::run_command(refresh_capture_context(live.state)).error().message,
            "Screen capture timed out. Try selecting the target again.");
}

TEST(ActivateCaptureDisplay, RaisesTheTokenOnlyUpwards) {
  Live live;
  auto desktop = std::make_shared<testing::FakeDesktop>();
  live.state->capture_desktop = desktop;
  desktop->set_pointer(display_tracker::Point{1500, 100});
  auto activate = [&](std::string display, std::uint64_t token) {
    return display_tracker::activate_capture_display(live.state, display, token);
  };
  // The cases share one fixture and run in order, so events_after is a running total. Tokens 1 and
  // 9 are announced; 20 is not, since the pointer at x 1500 is on R and not on L, yet that call
  // still succeeds.
  struct Case {
    const char* name;
    std::string display;
    std::uint64_t token;
    std::optional<std::string> error;
    std::size_t events_after;
  };
  const Case cases[] = {
      {"first request of the capture", "R", 1, std::nullopt, 1},
      {"equal token", "R", 1, std::nullopt, 1},
      {"older token", "R", 0, std::nullopt, 1},
      {"newer token", "R", 9, std::nullopt, 2},
      {"pointer on another display", "L", 20, std::nullopt, 2},
      {"display outside the capture", "Z", 30, "The pointer moved outside the active capture displays.", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = activate(c.display, c.token);
    if (c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message, *c.error);
    } else {
      EXPECT_TRUE(answer);
    }
    EXPECT_EQ(desktop->emitted().size(), c.events_after);
  }
  // Still 9: the requests with tokens 20 and 30 announced nothing and must not raise the stored
  // token, or later requests numbered below them would be ignored.
  EXPECT_EQ(live.state->capture_activation_token.load(), 9u);
  EXPECT_EQ(desktop->emitted().back().payload, Json("R"));

  desktop->set_pointer(std::nullopt);  // unknown pointer: the token decides
  // Token 10 is above the stored 9, so the call gets as far as the announcement, which now fails
  // and is reported.
  desktop->emits_work = false;
  EXPECT_EQ(activate("L", 10).error().message, "The active capture display could not be updated.");
}

// A Wayland session's pointer: Xwayland answers where it last saw it, so only
// the pages know where it is, and the keyboard goes to the overlay they name.
// A live pointer leaves the keyboard to the tracker.
// An overlay page's activation reads the pointer and then announces its
// display. Were the tracker to announce the pointer's crossing in between, the
// late announcement would mark the display the pointer left, and the tracker,
// having announced the crossing, would not announce it again.
TEST(ActivateCaptureDisplay, AReadingTakenBeforeTheTrackersCrossingIsNeverAnnouncedAfterIt) {
  Live live;
  auto desktop = std::make_shared<testing::FakeDesktop>();
  live.state->capture_desktop = desktop;
  auto changes = [&] {
    std::vector<std::string> displays;
    for (const auto& e : desktop->emitted())
      if (e.event == display_tracker::kActiveDisplayChanged) displays.push_back(e.payload.get<std::string>());
    return displays;
  };
  // Polls about every 5 ms, so 1000 allows 200 sleeps, and asks once more at the end so that a
  // late success still counts.
  auto wait_for = [](auto condition, int ms) {
    for (int i = 0; i < ms / 5 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
  };

  desktop->set_pointer(display_tracker::Point{100, 100});  // on L
  std::promise<void> read;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  desktop->hold_next_reading([&read, released] {
    read.set_value();
    released.wait();
  });
  // The activation needs its own thread: it stays blocked inside the held reading until release is
  // set, which this thread does below.
  auto activation =
      std::async(std::launch::async, [&] { return display_tracker::activate_capture_display(live.state, "L", 1); });
  // The pointer may move only after the reading has been taken on L. Moved sooner, the activation
  // would read R and the race would not arise.
  read.get_future().wait();
  // The pointer crosses to R while the page's reading is on its way back, and
  // the tracker starts: given the time, it would announce R now.
  desktop->set_pointer(display_tracker::Point{1500, 100});
  display_tracker::ensure_active_display_tracker(live.state);
  (void)wait_for([&] { return !changes().empty(); }, 1000);
  // The tracker had up to a second to announce R before this. When the activation holds it back,
  // that wait runs out unanswered, which is why its result is not checked.
  release.set_value();
  ASSERT_TRUE(activation.get());

  // The outcome is stored and checked later, so the tracker is stopped and has ended before a
  // failure is reported.
  const bool settled = wait_for([&] { auto c = changes(); return !c.empty() && c.back() == "R"; }, 5000);
  desktop->overlays = false;
  ASSERT_TRUE(wait_for([&] { return !live.state->display_tracker_running.load(); }, 5000));
  EXPECT_TRUE(settled) << "announced last: " << (changes().empty() ? "nothing" : changes().back());
  // L from the page comes first and R from the tracker follows, once each. A late L would leave
  // the wrong display marked, and a missing R would mean the crossing got lost.
  EXPECT_EQ(changes(), (std::vector<std::string>{"L", "R"}));
  EXPECT_EQ(live.state->capture_session.active_display(), "R");
}

TEST(ActivateCaptureDisplay, WithoutALivePointerTheKeyboardGoesToThePagesDisplay) {
  Live live;
  auto desktop = std::make_shared<testing::FakeDesktop>();
  live.state->capture_desktop = desktop;
  desktop->set_pointer(display_tracker::Point{1500, 100});  // last seen on R
  desktop->pointer_live = false;
  auto activate = [&](std::string display, std::uint64_t token) {
    return display_tracker::activate_capture_display(live.state, display, token);
  };
  const std::string left = "capture-" + live.capture + "-L";
  struct Case {
    const char* name;
    std::string display;
    std::uint64_t token;
    // The full list of overlays focused so far, as the cases share one desktop. A repeated or
    // older token and an unknown display add nothing to it.
    std::vector<std::string> focused_after;
  };
  const Case cases[] = {
      {"a display the stale reading is not on", "L", 1, {left}},
      {"the same request again", "L", 1, {left}},
      {"back to the display of the reading", "R", 2, {left, live.label}},
      {"an older request", "L", 1, {left, live.label}},
      {"a display outside the capture", "Z", 3, {left, live.label}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)activate(c.display, c.token);
    EXPECT_EQ(desktop->focused(), c.focused_after);
  }

  // With a live pointer the activation succeeds and raises the token to 4 but focuses nothing, so
  // the list stays at two entries.
  desktop->pointer_live = true;
  desktop->set_pointer(display_tracker::Point{100, 100});
  ASSERT_TRUE(activate("L", 4));
  EXPECT_EQ(desktop->focused().size(), 2u);
  EXPECT_EQ(live.state->capture_activation_token.load(), 4u);
}

TEST(ResolveDragElements, TheSourceIsTheWindowUnderBothEnds) {
  Live live;
  auto context = live.state->active_context().value();
  auto drag = [&](capture::arguments::PointPoints anchor, capture::arguments::PointPoints point) {
    return capture::arguments::DragRequest{1, live.capture, "R", anchor, point};
  };
  struct Case {
    const char* name;
    capture::arguments::DragRequest request;
    std::string label;
    std::optional<std::string> window;
  };
  // Window "w" covers x 1500 to 1700 and y 10 to 110, with the right edge outside, so x 1700
  // misses it. The point 1510, 210 lies in "own", which covers 1500 to 1550 and 200 to 250.
  const Case cases[] = {
      {"inside one window", drag({1510, 20}, {1600, 90}), live.label, "w"},
      {"point on the window's right edge", drag({1510, 20}, {1700, 90}), live.label, std::nullopt},
      {"ends in different windows", drag({1510, 20}, {1510, 210}), live.label, std::nullopt},
      {"another display's overlay", drag({1510, 20}, {1600, 90}), "capture-" + live.capture + "-L", std::nullopt},
      {"schema version 2", {2, live.capture, "R", {1510, 20}, {1600, 90}}, live.label, std::nullopt},
      {"another capture session", {1, core::Uuid::v4().to_string(), "R", {1510, 20}, {1600, 90}}, live.label,
       std::nullopt},
      {"a point beyond a million", drag({1510, 20}, {2e6, 90}), live.label, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = source_for_request(c.request, c.label, live.capture, context);
    EXPECT_EQ(source ? std::optional<std::string>(source->window.id) : std::nullopt, c.window);
  }

  struct Trust final : bridge::AccessibilityTrust {
    bool value;
    explicit Trust(bool v) : value(v) {}
    bool trusted() const override { return value; }
  };
  // Trust alone is not enough: this session has not been brought to selecting as present() does,
  // so the answer is null either way.
  for (bool trusted : {false, true}) {
    auto answer = testing::run_command(resolve_drag_elements({live.label}, live.state, std::make_shared<Trust>(trusted),
                                                             drag({1510, 20}, {1600, 90})));
    EXPECT_EQ(answer.value(), Json(nullptr));
  }
}

// The browser window "w" of the live context: a web page with a button that
// runs past the window's right edge, and a table.
struct BrowserPage {
  // Comes first because the members below add their nodes to it as they are initialised, and a
  // child needs the id of its parent.
  accessibility::testing::FakeTree tree;
  int app = tree.add_application(4242);
  int window = tree.add(app, "AXWindow", platform::types::Rect{1500, 10, 200, 100});
  int web = tree.add(window, "AXWebArea", platform::types::Rect{1500, 30, 200, 80});
  // Runs from x 1600 to 1750, 50 points past the window's right edge at 1700, so the tests expect
  // a width of 100.
  int button = tree.add(web, "AXButton", platform::types::Rect{1600, 50, 150, 30});
  int table = tree.add(web, "AXTable", platform::types::Rect{1510, 40, 50, 50});
};

struct FixedTrust final : bridge::AccessibilityTrust {
  bool trusted() const override { return true; }
};

// Drags resolve only while the overlays are presented and selecting.
void present(Live& live) {
  // Construction is finished first, then both displays report ready, and after that the session
  // counts as selecting. A failed assertion here returns from present() alone; the calling test
  // goes on.
  auto& session = live.state->capture_session;
  (void)session.finish_construction(live.capture);
  (void)session.mark_display_ready(live.capture, "L");
  (void)session.mark_display_ready(live.capture, "R");
  ASSERT_TRUE(session.is_selecting());
}

TEST(ResolveDragElements, AnswersTheElementsWhileWindowAndDisplayStayAsTheyWere) {
  const Json button = Json::parse(R"({"x":1600.0,"y":50.0,"width":100.0,"height":30.0})");
  struct Case {
    const char* name;
    std::function<void(Live&, platform::types::CaptureContextPayload&)> change;
    std::function<capture::arguments::DragRequest(Live&)> request;
    Json expected;
  };
  auto on_button = [](Live& live) { return capture::arguments::DragRequest{1, live.capture, "R", {1610, 60}, {1690, 70}}; };
  const Case cases[] = {
      {"anchor and point on the button", nullptr, on_button, Json{{"start", button}, {"end", button}}},
      {"the window moved since the overlay opened",
       [](Live&, platform::types::CaptureContextPayload& fresh) { fresh.windows[0].frame_points.x += 2; }, on_button,
       nullptr},
      {"the display's scale changed",
       [](Live&, platform::types::CaptureContextPayload& fresh) { fresh.displays[1].scale_factor = 2; }, on_button,
       nullptr},
      {"no fresh listing", [](Live& live, platform::types::CaptureContextPayload&) { live.helper->next_context.reset(); },
       on_button, nullptr},
      {"schema version 2", nullptr,
       [](Live& live) { return capture::arguments::DragRequest{2, live.capture, "R", {1610, 60}, {1690, 70}}; }, nullptr},
      {"a 65-byte display id", nullptr,
       [](Live& live) { return capture::arguments::DragRequest{1, live.capture, std::string(65, 'R'), {1610, 60}, {1690, 70}}; },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    present(live);
    BrowserPage page;
    live.state->accessibility_tree = std::make_shared<accessibility::testing::InlineRunner>(page.tree);
    auto fresh = live.state->active_context().value();
    live.helper->next_context = fresh;
    if (c.change) {
      c.change(live, fresh);
      // A case may have removed the listing, and assigning without this check would bring it back.
      // Otherwise the edited copy has to be assigned again, because the helper got its copy before
      // the change.
      if (live.helper->next_context) live.helper->next_context = fresh;
    }
    auto answer = testing::run_command(
        resolve_drag_elements({live.label}, live.state, std::make_shared<FixedTrust>(), c.request(live)));
    EXPECT_EQ(answer.value(), c.expected);
  }
}

TEST(ResolveDragElements, ASecondDragWhileOneResolvesAnswersNull) {
  Live live;
  present(live);
  BrowserPage page;
  auto runner = std::make_shared<accessibility::testing::HeldRunner>(page.tree);
  live.state->accessibility_tree = runner;
  live.helper->next_context = live.state->active_context().value();
  const capture::arguments::DragRequest request{1, live.capture, "R", {1610, 60}, {1690, 70}};
  std::thread first([&] {
    (void)testing::run_command(resolve_drag_elements({live.label}, live.state, std::make_shared<FixedTrust>(), request));
  });
  // Without this wait the second request could overtake the first.
  runner->wait_for_job();
  auto second =
      testing::run_command(resolve_drag_elements({live.label}, live.state, std::make_shared<FixedTrust>(), request));
  // A fatal assertion would return while the thread is still joinable, and destroying such a
  // std::thread ends the process.
  EXPECT_EQ(second.value(), Json(nullptr));
  runner->release();
  first.join();
  // The state holds a reference to the runner as well. It has to go first so that the reset below
  // can drop the last one, as page is destroyed before live.
  live.state->accessibility_tree.reset();
  runner.reset();  // joins the runner's thread before the page goes
}

TEST(CaptureTarget, CarriesTheContentEdgesOfTheCapturedWindow) {
  Live live;
  BrowserPage page;
  live.state->accessibility_tree = std::make_shared<accessibility::testing::InlineRunner>(page.tree);
  live.helper->next_context = live.state->active_context().value();
  live.trust = std::make_shared<FixedTrust>();
  // Positions are fractions of the 200 by 100 frame at 1500, 10. The button's left border is (1600
  // - 1500) / 200 = 0.5 and its top (50 - 10) / 100 = 0.4; its horizontal borders stop at 1.0,
  // where the window ends. The array is compared in order, with the button, added to the tree
  // first, before the table.
  auto answer = live.capture_target({CaptureKind::window, "R", "w", {1500, 10, 200, 100}}, core::Uuid::v4().to_string());
  ASSERT_TRUE(answer) << answer.error().message;
  // The table's borders and the button's left, top and bottom; the button's
  // right border lies outside the window.
  EXPECT_EQ(answer->at("contentEdges"), Json::parse(R"([
      {"axis":"vertical","position":0.5,"start":0.4,"end":0.7},
      {"axis":"horizontal","position":0.4,"start":0.5,"end":1.0},
      {"axis":"horizontal","position":0.7,"start":0.5,"end":1.0},
      {"axis":"vertical","position":0.05,"start":0.3,"end":0.8},
      {"axis":"vertical","position":0.3,"start":0.3,"end":0.8},
      {"axis":"horizontal","position":0.3,"start":0.05,"end":0.3},
      {"axis":"horizontal","position":0.8,"start":0.05,"end":0.3}])"));

  // A window that changed between the two readings keeps no edges.
  auto moved = live.state->active_context().value();
  moved.windows[0].title = "another page";
  live.helper->next_context = moved;
  answer = live.capture_target({CaptureKind::window, "R", "w", {1500, 10, 200, 100}}, core::Uuid::v4().to_string());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->contains("contentEdges"));
}

TEST(DisplayTracker, AnnouncesWebElementsOnlyToTheLiveSessionsOverlays) {
  Live live;
  // The tracker's threads may still finish a pass after the test body.
  auto page = std::make_shared<BrowserPage>();
  // The runner gets the page in two forms: its tree to read, and the shared pointer to keep it
  // alive for a late pass.
  live.state->accessibility_tree = std::make_shared<accessibility::testing::InlineRunner>(page->tree, page);
  auto desktop = std::make_shared<testing::FakeDesktop>();
  live.state->capture_desktop = desktop;
  desktop->set_pointer(display_tracker::Point{1610, 60});
  display_tracker::ensure_active_display_tracker(live.state);
  auto element_event = [&]() -> std::optional<testing::FakeDesktop::Emitted> {
    for (const auto& e : desktop->emitted())
      if (e.event == display_tracker::kElementChanged) return e;
    return std::nullopt;
  };
  for (int i = 0; i < 2000 && !element_event(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  desktop->overlays = false;
  for (int i = 0; i < 2000 && live.state->display_tracker_running.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto event = element_event();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->session, live.capture);
  EXPECT_EQ(event->payload.at("displayId"), "R");
  // The id joins the window, the role and the frame as cut to the window: the width is 100 here,
  // not the button's own 150.
  EXPECT_EQ(event->payload.at("element"), Json::parse(R"({"id":"ax:w:AXButton:1600:50:100:30","displayId":"R",
      "label":"Button","kind":"webElement","framePoints":{"x":1600.0,"y":50.0,"width":100.0,"height":30.0},
      "zIndex":0})"));
}

TEST(DisplayTracker, StopsWithinAPassOnceNoOverlayIsLeft) {
  Live live;
  auto desktop = std::make_shared<testing::FakeDesktop>();
  live.state->capture_desktop = desktop;
  // 1439 lies on L and 1440 already on R, because a display's right edge is outside it. One point
  // of movement is thus enough to change the display.
  desktop->set_pointer(display_tracker::Point{1439, 500});
  display_tracker::ensure_active_display_tracker(live.state);
  EXPECT_TRUE(live.state->display_tracker_running.load());
  display_tracker::ensure_active_display_tracker(live.state);  // one tracker at most
  auto wait_for = [](auto condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
  };
  // The next move waits until L has been focused. Moved sooner, the tracker might never see the
  // pointer there.
  ASSERT_TRUE(wait_for([&] { return desktop->focused().size() == 1; }));
  desktop->set_pointer(display_tracker::Point{1440, 500});
  ASSERT_TRUE(wait_for([&] { return desktop->focused().size() == 2; }));
  EXPECT_EQ(desktop->focused(), (std::vector<std::string>{"capture-" + live.capture + "-L", live.label}));
  // The last overlay became an editor.
  desktop->overlays = false;
  ASSERT_TRUE(wait_for([&] { return !live.state->display_tracker_running.load(); }));
  std::vector<std::string> changes;
  for (const auto& e : desktop->emitted())
    if (e.event == display_tracker::kActiveDisplayChanged) changes.push_back(e.payload.get<std::string>());
  EXPECT_EQ(changes, (std::vector<std::string>{"L", "R"}));

  // Without a pointer source the tracker ends at once and does not restart.
  desktop->overlays = true;
  desktop->pointer_available = false;
  display_tracker::ensure_active_display_tracker(live.state);
  ASSERT_TRUE(wait_for([&] { return !live.state->display_tracker_running.load(); }));
}

// The shell's side as start-up wires it: whether overlays exist asks the Dock
// that run()'s frame owns (an editor is no overlay). Each pass is counted.
class DockReadingDesktop final : public display_tracker::CaptureDesktop {
 public:
  // The Dock is kept by reference, so it has to outlive the tracker's last pass. The counter is
  // shared, so the test can still read it when the desktop is gone.
  DockReadingDesktop(shell::dock::Dock& dock, std::shared_ptr<std::atomic<int>> passes)
      : dock_(dock), passes_(std::move(passes)) {}
  std::unique_ptr<display_tracker::PointerSource> open_pointer() override {
    struct Resting final : display_tracker::PointerSource {
      std::optional<display_tracker::Point> query(const platform::types::CaptureContextPayload&) override {
        return display_tracker::Point{1610, 60};
      }
    };
    return std::make_unique<Resting>();
  }
  bool capture_overlays_exist() override {
    ++*passes_;
    // The test makes no window an editor, so the answer stays true and the tracker gets no reason
    // to end by itself.
    return !dock_.is_editor("capture-overlay");
  }
  void focus_overlay(const std::string&) override {}
  bool emit(std::string_view, core::json::Json) override { return true; }
  bool emit_to_capture_session(std::string_view, std::string_view, core::json::Json) override { return true; }
  std::optional<platform::types::UiElementInfo> hit_test(const display_tracker::AccessibilityHitTestRequest&) override {
    return std::nullopt;
  }

 private:
  shell::dock::Dock& dock_;
  std::shared_ptr<std::atomic<int>> passes_;
};

// At exit the windows go without their destroy hooks, so a capture's overlays
// stay listed and nothing ends the tracker by itself: closing its threads stops
// it at its next pass and returns once it is done with what the closing frame
// lent it. Under ASan a pass after the frame is a stack-use-after-scope.
TEST(DisplayTracker, ClosingStopsATrackerWhoseOverlaysStayAndWaitsForIt) {
  Live live;
  auto passes = std::make_shared<std::atomic<int>>(0);
  {
    // The inner block stands for the closing frame: the Dock lives in it and is destroyed at its
    // end, after close() has returned.
    shell::dock::Dock dock([](std::function<void()> task) {
      task();
      return true;
    }, [](shell::dock::ActivationPolicy) {});
    live.state->capture_desktop = std::make_shared<DockReadingDesktop>(dock, passes);
    display_tracker::ensure_active_display_tracker(live.state);
    for (int i = 0; i < 1000 && passes->load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(passes->load(), 3);
    // close() comes before the desktop and the Dock go. It has to wait for the pass under way,
    // which may still use both.
    live.state->display_tracker_threads->close();
    live.state->capture_desktop.reset();
  }
  const int at_close = passes->load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(passes->load(), at_close) << "a pass ran after the close";
  // Once closed no tracker starts.
  live.state->capture_desktop = std::make_shared<testing::FakeDesktop>();
  // A working desktop is provided, so a missing one cannot be the reason that no tracker starts.
  display_tracker::ensure_active_display_tracker(live.state);
  EXPECT_FALSE(live.state->display_tracker_running.load());
}

}  // namespace
}  // namespace velmora::capture::live_capture
