/*
 * Runs real capture starts, overlay presentation, editor hand-off and pre-warming against fake
 * windows and a fake helper, then checks the logged window calls, session state and folders on
 * disk. A start freezes or lists the displays and opens one hidden overlay per display; they are
 * shown once the page of each has reported ready. One overlay may then stay as the editor while
 * the others are destroyed, or closing ends the capture and releases its frames. The pre-warm
 * tests make a window ahead of time, which a later start leases. Fixtures are not shared between
 * tests.
 */
#include "capture/overlay/capture_start.h"

#include <gtest/gtest.h>

#include "capture/overlay/capture_warm_tasks.h"
#include "../capture_fakes.h"
#include "capture/display_tracker/tracker.h"
#include "capture_start_fakes.h"
#include "../../platform/running_session.h"

namespace velmora::capture::overlay {
namespace {

using testing::StartFixture;
namespace fs = std::filesystem;
using Kind = platform::desktop::CaptureProviderError::Kind;

// Gives an empty string for success, so comparing with an error text also fails when the call
// unexpectedly succeeds. The template below does the same for results that carry a value.
std::string message_of(const CaptureResult<>& result) { return result ? "" : result.error().message; }
template <class T>
std::string message_of(const CaptureResult<T>& result) {
  return result ? "" : result.error().message;
}

// Follows one start from freeze to presentation. The windows are made, given their level and put
// in panel mode before anything shows, and the second ready call, not the first, shows both.
TEST(CaptureStart, ScreenshotFreezesOpensOneOverlayPerDisplayAndPresentsWhenAllAreReady) {
  StartFixture f;
  f.windows->pointer_at = PointerPoint{50, 10};  // on display 2
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  EXPECT_FALSE(f.state->capture_starting.load());

  auto session = f.state->capture_session.id();
  ASSERT_TRUE(session);
  const std::string label1 = *overlay_label(*session, "1");
  const std::string label2 = *overlay_label(*session, "2");
  auto routes = f.windows->routes();
  // The pointer at x 50 is in display 2, which covers x from 40 up to 80, so even the overlay of
  // display 1 is told to start there.
  EXPECT_EQ(routes[label1], *overlay_url("1", CaptureWorkflow::screenshot, *session, std::nullopt) +
                                "&initialDisplayId=2");
  EXPECT_EQ(f.windows->frames[1], (PointsFrame{40, 0, 40, 30}));
  // The context lists no windows, so the highest layer is 0 and the level is the lowest allowed,
  // 26.
  EXPECT_EQ(f.windows->calls_of("surface"),
            (std::vector<std::string>{"surface " + label1 + " 26", "surface " + label2 + " 26"}));
  EXPECT_EQ(f.windows->calls_of("panel").size(), 2u);
  // Each display's frame sits in a session of its own; the preparation folder is gone.
  EXPECT_EQ(f.session_folders().size(), 2u);
  for (const auto& folder : f.session_folders()) {
    // The helper wrote 0.png and 1.png into one preparation folder; each session folder holds its
    // frame as source.png instead.
    EXPECT_TRUE(fs::exists(folder / "source.png")) << folder;
    EXPECT_FALSE(fs::exists(folder / "0.png")) << folder;
  }
  EXPECT_TRUE(f.windows->calls_of("show").empty()) << "nothing shows before the pages are ready";

  EXPECT_TRUE(f.run(capture_overlay_ready(f.state, *session, "1")));
  EXPECT_TRUE(f.windows->calls_of("show").empty());
  EXPECT_TRUE(f.run(capture_overlay_ready(f.state, *session, "2")));
  EXPECT_EQ(f.windows->calls_of("show").size(), 2u);
  EXPECT_EQ(f.windows->calls_of("focus"), std::vector<std::string>{"focus " + label2});
  EXPECT_TRUE(f.state->capture_session.is_selecting());
  EXPECT_EQ(f.state->metrics.summary().to_json().dump().find("shortcutToOverlay") != std::string::npos, true);

  // A later ready call of the same session presents nothing again.
  EXPECT_TRUE(f.run(capture_overlay_ready(f.state, *session, "2")));
  EXPECT_EQ(f.windows->calls_of("show").size(), 2u);
}

// A second start has three outcomes: it does nothing while the pages load, shows the same overlays
// again once they are presented, and replaces them when it is a repeat. The prepared count and the
// session id tell these apart.
TEST(CaptureStart, ASecondStartBringsPresentedOverlaysForwardAndLeavesPendingOnesAlone) {
  StartFixture f;
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  auto session = *f.state->capture_session.id();
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  EXPECT_EQ(f.helper->prepared, 1) << "overlays still loading: nothing changes";
  EXPECT_EQ(*f.state->capture_session.id(), session);

  ASSERT_TRUE(f.run(capture_overlay_ready(f.state, session, "1")));
  ASSERT_TRUE(f.run(capture_overlay_ready(f.state, session, "2")));
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  EXPECT_EQ(f.helper->prepared, 1);
  EXPECT_EQ(*f.state->capture_session.id(), session);
  EXPECT_EQ(f.windows->calls_of("show").size(), 4u) << "shown again without a new freeze";

  // A repeat replaces them with a new capture.
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, true)));
  EXPECT_EQ(f.helper->prepared, 2);
  EXPECT_NE(*f.state->capture_session.id(), session);
  EXPECT_EQ(f.overlay_labels().size(), 2u);
  // No region was stored in this fixture, so the repeat has no target and its route carries an
  // issue instead.
  EXPECT_NE(f.windows->routes()[*overlay_label(*f.state->capture_session.id(), "1")].find(
                "&launch=repeat&repeatIssue=missing"),
            std::string::npos);
}

// Another start while the overlays select (the shortcut pressed again) leaves
// them as they are and gives the keyboard to the active display's overlay: the
// one under the pointer where it can be read, else the one the person's pointer
// last activated (a Wayland session tells only the pages), else the display
// the capture started on; never simply the first.
TEST(CaptureStart, AStartWhileOverlaysSelectGivesTheKeyboardToTheActiveDisplay) {
  struct Case {
    const char* name;
    std::optional<PointerPoint> at_start;
    std::optional<std::string> activated;  // by its page, with the pointer only the pages see
    std::optional<PointerPoint> later;
    std::string focused;
  };
  const Case cases[] = {
      {"the pointer read on the second display", PointerPoint{10, 10}, std::nullopt, PointerPoint{50, 10}, "2"},
      {"the pointer read wins over an activation", PointerPoint{10, 10}, "2", PointerPoint{10, 10}, "1"},
      {"no pointer, the second activated", PointerPoint{10, 10}, "2", std::nullopt, "2"},
      {"no pointer, the first activated back", PointerPoint{50, 10}, "1", std::nullopt, "1"},
      {"no pointer, nothing activated: where the capture started", PointerPoint{50, 10}, std::nullopt, std::nullopt, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartFixture f;
    auto desktop = std::make_shared<capture::testing::FakeDesktop>();
    // The desktop fake reports no pointer, so the position comes from the window fake alone and an
    // activation has to come through the display tracker.
    desktop->pointer_live = false;
    desktop->set_pointer(std::nullopt);
    f.state->capture_desktop = desktop;
    f.windows->pointer_at = c.at_start;
    ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::recording, false)));
    const auto session = *f.state->capture_session.id();
    ASSERT_TRUE(f.run(capture_overlay_ready(f.state, session, "1")));
    ASSERT_TRUE(f.run(capture_overlay_ready(f.state, session, "2")));
    if (c.activated) {
      ASSERT_TRUE(display_tracker::activate_capture_display(f.state, *c.activated, 1));
    }
    f.windows->pointer_at = c.later;

    ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::recording, false)));
    EXPECT_EQ(*f.state->capture_session.id(), session) << "the open overlays stay";
    // The last focus call is the one that counts: presenting the overlays already logged one for
    // the starting display.
    EXPECT_EQ(f.windows->calls_of("focus").back(), "focus " + *overlay_label(session, c.focused));
  }
}

TEST(CaptureStart, StartWhileAnotherRunsDoesNothing) {
  StartFixture f;
  // Set by hand as if another start were under way. The call reports success, and it must leave
  // the flag set: clearing it would let a third start run beside the first.
  f.state->capture_starting.store(true);
  EXPECT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  EXPECT_EQ(f.helper->prepared, 0);
  EXPECT_TRUE(f.state->capture_starting.load()) << "the running start owns the flag";
}

TEST(CaptureStart, FailuresLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::optional<Kind> helper_failure;
    std::string failing_op;
    std::string message;
  };
  // Each row breaks the start at a different step, with cover and surface expecting the same
  // message. Only the named operation fails, so destroying windows still works for the clean-up
  // that the checks below look for.
  const Case cases[] = {
      {"helper fails", Kind::spawn_failed, "", "The native capture service is unavailable. Try again."},
      {"window cannot be made", std::nullopt, "create", "Capture overlays could not be opened."},
      {"cannot cover", std::nullopt, "cover", "A capture overlay could not join the active desktop space."},
      {"no level", std::nullopt, "surface", "A capture overlay could not join the active desktop space."},
      {"no panel", std::nullopt, "panel", "The capture overlay could not preserve the selected application's focus."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartFixture f;
    if (c.helper_failure) f.helper->failure = *c.helper_failure;
    if (!c.failing_op.empty()) f.windows->failing.insert(c.failing_op);
    auto started = f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false));
    EXPECT_EQ(message_of(started), c.message);
    EXPECT_FALSE(f.state->capture_starting.load());
    EXPECT_FALSE(f.state->capture_session.id());
    EXPECT_TRUE(f.session_folders().empty()) << "no preparation folder or frozen frame is left";
    EXPECT_TRUE(f.overlay_labels().empty());
  }
}

TEST(CaptureStart, PagelessFailuresBecomeACoordinatorNotice) {
  StartFixture f;
  f.windows->add("coordinator");
  f.helper->failure = Kind::spawn_failed;
  // Stays empty if the freeze hook never runs, and an empty optional is not equal to false, so the
  // check below also proves that a freeze was attempted.
  std::optional<bool> coordinator_at_freeze;
  f.helper->on_freeze = [&] { coordinator_at_freeze = f.windows->has("coordinator"); };
  ::testing::internal::CaptureStderr();
  spawn_capture_request(f.state, CaptureWorkflow::screenshot, false);
  f.drive([&] { return !f.windows->calls_of("emit").empty(); });
  // Off the screen, then gone, before anything is frozen.
  EXPECT_EQ(coordinator_at_freeze, false);
  // Both searches need iterators into one vector, and calls returns a new copy each time. If the
  // withdraw is absent its search gives the end, which is not before anything, and the check
  // fails.
  const auto calls = f.windows->calls();
  const auto withdrawn = std::ranges::find(calls, "withdraw coordinator");
  EXPECT_LT(withdrawn, std::ranges::find(calls, "destroy coordinator"));
  // The log names the failure too: nothing else there tells it from a start that never ran.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "velmora capture-start-failed workflow=screenshot code=captureUnavailable "
                "message=\"The native capture service is unavailable. Try again.\"\n"),
            std::string::npos);
  EXPECT_EQ(f.windows->calls_of("emit"), std::vector<std::string>{"emit coordinator-notice-available"});
  auto notice = f.state->coordinator_notices.take();
  ASSERT_TRUE(notice && *notice);
  auto json = (*notice)->to_json();
  EXPECT_EQ(json["workflow"], "screenshot") << json.dump();
  EXPECT_EQ(json["error"]["message"], "The native capture service is unavailable. Try again.");

  // A page's start gets the error back and publishes nothing.
  auto started = f.run(begin_capture(f.state));
  EXPECT_FALSE(started);
  EXPECT_EQ(*f.state->coordinator_notices.take(), std::nullopt);
}

// A Wayland session lets no X11 program read the live screen: every start,
// the recording's too, selects on the displays the desktop's Screenshot
// portal froze, and the recording then streams through its ScreenCast portal.
TEST(CaptureStart, AWaylandSessionSelectsEveryStartOnFrozenFrames) {
  struct Case {
    const char* name;
    CaptureWorkflow workflow;
    bool repeat;
  };
  const Case cases[] = {
      {"screenshot", CaptureWorkflow::screenshot, false},
      {"repeated region", CaptureWorkflow::screenshot, true},
      {"text", CaptureWorkflow::text, false},
      {"recording", CaptureWorkflow::recording, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFixture f;
    platform::testing::RunningSession session(core::SessionKind::wayland);
    auto started = f.run(begin_capture_impl(f.state, c.workflow, c.repeat));
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
    // The fixture reports a compositor, under which a recording would otherwise only list the
    // displays, so the freeze in that row comes from the kind of session.
    EXPECT_EQ(f.helper->prepared, 1);
    EXPECT_FALSE(f.state->capture_starting.load());
  }
}

TEST(CaptureStart, TextCaptureOnlyFromTheCoordinator) {
  StartFixture f;
  auto refused = f.run(begin_text_capture({"settings"}, f.state));
  EXPECT_EQ(message_of(refused), "Text capture caller unavailable.");
  EXPECT_EQ(f.helper->prepared, 0);
  EXPECT_TRUE(f.run(begin_text_capture({"coordinator"}, f.state)));
  EXPECT_EQ(f.helper->prepared, 1);
}

// With a compositor a recording selects over the live screen: the displays are listed, no frame is
// stored and the route has neither flag. Without one, the displays are frozen as for a screenshot,
// giving two session folders, one per display.
TEST(CaptureStart, RecordingListsOnlyAndFreezesOnlyWithoutACompositor) {
  for (bool compositor : {true, false}) {
    SCOPED_TRACE(compositor);
    StartFixture f;
    f.windows->compositor = compositor;
    ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::recording, false)));
    auto session = *f.state->capture_session.id();
    const auto route = f.windows->routes()[*overlay_label(session, "1")];
    EXPECT_EQ(route.find("freezeFrame=1") != std::string::npos, !compositor);
    EXPECT_EQ(route.find("opaque=1") != std::string::npos, !compositor);
    EXPECT_EQ(f.helper->prepared, compositor ? 0 : 1);
    EXPECT_EQ(f.session_folders().size(), compositor ? 0u : 2u);
  }
}

TEST(CaptureStart, PagesThatNeverReportReadyAreClearedAway) {
  for (auto caller : {StartCaller::page, StartCaller::no_page}) {
    StartFixture f;
    f.timings().readiness_limit = std::chrono::milliseconds(10);
    ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false, caller)));
    f.drive([&] { return f.overlay_labels().empty(); });
    // Removing the windows can leave posted clean-up behind, which this runs before the session
    // and the folders are checked.
    f.settle();
    EXPECT_FALSE(f.state->capture_session.id());
    EXPECT_TRUE(f.session_folders().empty());
    // The start has already returned success, so for a caller without a page the late failure
    // arrives as a coordinator notice.
    if (caller == StartCaller::no_page) {
      f.drive([&] { return !f.windows->calls_of("emit").empty(); });
      auto notice = f.state->coordinator_notices.take();
      ASSERT_TRUE(notice && *notice);
      EXPECT_EQ((*notice)->to_json()["error"]["message"],
                "Capture overlays could not complete their initial presentation.");
    }
  }
}

// At exit the readiness limit of a start whose pages have not reported yet
// ends at once: nothing is left on the pools to hold the exit, and the
// overlays are not cleared away as unready.
TEST(CaptureStart, ClosingEndsTheReadinessLimit) {
  StartFixture f;
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  f.settle();
  // poll leaves the context stopped when no work remains, so a context that is not stopped shows
  // that a wait is still pending.
  EXPECT_FALSE(f.io.stopped()) << "the limit waits for the pages";
  f.state->capture_services->closing->cancel();
  f.drive([&] { return f.io.stopped(); });
  EXPECT_TRUE(f.io.stopped());
  EXPECT_TRUE(f.state->capture_session.id());
  EXPECT_FALSE(f.overlay_labels().empty());
}

// A fixture whose screenshot overlays have already been shown. The base is built first, so run can
// be used in the constructor. The checks are EXPECT ones because gtest's ASSERT macros return from
// the function, which a constructor does not allow.
struct Presented : StartFixture {
  std::string session;
  std::string label1, label2;
  Presented() {
    EXPECT_TRUE(run(begin_capture_impl(state, CaptureWorkflow::screenshot, false)));
    session = *state->capture_session.id();
    label1 = *overlay_label(session, "1");
    label2 = *overlay_label(session, "2");
    EXPECT_TRUE(run(capture_overlay_ready(state, session, "1")));
    EXPECT_TRUE(run(capture_overlay_ready(state, session, "2")));
  }
};

TEST(CaptureOverlays, OnlyAnOverlayCanKeepItselfAsTheEditor) {
  Presented f;
  EXPECT_EQ(message_of(f.run(retain_capture_overlay({f.label2}, f.state, "1"))),
            "The selected display overlay is no longer available.");
  EXPECT_EQ(f.overlay_labels().size(), 2u) << "a refused caller closes nothing";
  EXPECT_EQ(message_of(f.run(retain_capture_overlay({f.label1}, f.state, ""))),
            "The selected display is no longer available.");

  // Keeping one overlay ends the selection and destroys the other, yet the frames stay stored
  // under the old session id until the editor's own window goes. A second call is then refused, as
  // no selection is left.
  ASSERT_TRUE(f.run(retain_capture_overlay({f.label1}, f.state, "1")));
  EXPECT_FALSE(f.windows->has(f.label2));
  EXPECT_TRUE(f.windows->has(f.label1));
  EXPECT_TRUE(f.dock.is_editor(f.label1));
  EXPECT_FALSE(f.state->capture_session.id());
  EXPECT_TRUE(f.state->frozen_captures.get(f.session, "1")) << "the editor keeps its frames";
  EXPECT_EQ(message_of(f.run(retain_capture_overlay({f.label1}, f.state, "1"))),
            "The capture selection is no longer active.");

  ASSERT_TRUE(f.run(capture_editor_ready({f.label1}, f.state)));
  EXPECT_EQ(f.windows->calls_of("promote").size(), 1u);
  // A page may report ready again, and the second report succeeds without another promotion.
  ASSERT_TRUE(f.run(capture_editor_ready({f.label1}, f.state)));
  EXPECT_EQ(f.windows->calls_of("promote").size(), 1u) << "promoted once";

  ASSERT_TRUE(close_capture_overlays({f.label1}, f.state));
  f.settle();
  EXPECT_FALSE(f.windows->has(f.label1));
  EXPECT_FALSE(f.state->frozen_captures.get(f.session, "1")) << "the destroyed editor releases them";
  EXPECT_TRUE(f.session_folders().empty());
}

TEST(CaptureOverlays, EditorPromotionIsRetriedAfterAFailure) {
  Presented f;
  ASSERT_TRUE(f.run(retain_capture_overlay({f.label1}, f.state, "1")));
  // Overlay 2 was destroyed when overlay 1 was kept, so it is no editor.
  EXPECT_EQ(message_of(f.run(capture_editor_ready({f.label2}, f.state))),
            "The screenshot editor is no longer available.");
  f.windows->failing.insert("promote");
  EXPECT_EQ(message_of(f.run(capture_editor_ready({f.label1}, f.state))),
            "The screenshot editor could not receive focus.");
  f.windows->failing.clear();
  ASSERT_TRUE(f.run(capture_editor_ready({f.label1}, f.state)));
  // One failed attempt and one that worked, as failed calls are logged too. A failure must not
  // mark the editor as promoted, or the retry would be skipped.
  EXPECT_EQ(f.windows->calls_of("promote").size(), 2u);
}

TEST(CaptureOverlays, ClosingFromAnOverlayDestroysThemAllAndReleasesTheCapture) {
  Presented f;
  ASSERT_TRUE(close_capture_overlays({f.label2}, f.state));
  f.settle();
  EXPECT_TRUE(f.overlay_labels().empty());
  EXPECT_FALSE(f.state->capture_session.id());
  EXPECT_TRUE(f.session_folders().empty());
}

// A malformed session id and an empty display id are errors. A well-formed id of a session that is
// not live is accepted, so a page that reports late gets no error.
TEST(CaptureOverlays, ReadinessChecksItsArguments) {
  StartFixture f;
  EXPECT_EQ(message_of(f.run(capture_overlay_ready(f.state, "nope", "1"))), "The capture overlay session is invalid.");
  EXPECT_EQ(message_of(f.run(capture_overlay_ready(f.state, core::Uuid::v4().to_string(), ""))),
            "The capture overlay display is invalid.");
  EXPECT_TRUE(f.run(capture_overlay_ready(f.state, core::Uuid::v4().to_string(), "1"))) << "not live: null";
}

// The pre-warmed window is labelled with a session id reserved in advance and the main display.
// What follows is a handshake: the page waits for a route, the start leases the window and
// delivers it, the page confirms, and the start goes on without navigating the window.
TEST(CaptureWarm, PrewarmedOverlayIsLeasedHandedItsRouteAndConfirmed) {
  StartFixture f;
  f.run(run_capture_warm(f.state));
  ASSERT_EQ(f.windows->calls_of("create").size(), 1u);
  const std::string warm = f.windows->calls_of("create")[0].substr(7);
  EXPECT_EQ(f.windows->routes()[warm], "index.html?view=capture&prewarm=1");
  EXPECT_EQ(f.windows->frames[0], (PointsFrame{0, 0, 1, 1}));
  EXPECT_TRUE(f.overlay_labels().empty()) << "the pre-warmed window is no overlay";
  f.drive([&] { return f.helper->prewarmed == 1; });

  // The page waits for its route; the start leases the window and hands it over.
  auto waiting = asio::co_spawn(f.io, capture_warm_ready({warm}, f.state), asio::use_future);
  // Lets the page's wait register before the start looks for a window to lease. The wait is
  // spawned rather than passed to run, because run would not return until a route arrives.
  f.io.restart();
  f.io.poll();
  EXPECT_EQ(message_of(f.run(capture_warm_ready({warm}, f.state))), "The capture warm window is unavailable.");
  // Spawned as well: the start waits for capture_warm_bound, which the test calls below. Its
  // 30-second limit is longer than drive's 20, so navigation cannot quietly take the place of a
  // lost confirmation.
  auto start = asio::co_spawn(f.io, begin_capture_impl(f.state, CaptureWorkflow::screenshot, false), asio::use_future);
  f.drive([&] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  auto route = waiting.get();
  ASSERT_TRUE(route);
  EXPECT_NE(route->find("view=capture&displayId=1&workflow=screenshot"), std::string::npos);
  EXPECT_TRUE(capture_warm_bound({warm}, f.state));
  // The hand-over ends with the first confirmation, so a second finds nothing to confirm.
  EXPECT_EQ(message_of(capture_warm_bound({warm}, f.state)), "The capture warm window is unavailable.");
  f.drive([&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  ASSERT_TRUE(start.get());

  EXPECT_EQ(*overlay_label(*f.state->capture_session.id(), "1"), warm) << "the session is the reserved one";
  EXPECT_EQ(f.windows->calls_of("create").size(), 2u) << "only display 2 needed a new window";
  EXPECT_TRUE(f.windows->calls_of("navigate").empty());
  EXPECT_EQ(f.overlay_labels().size(), 2u);
}

TEST(CaptureWarm, APageThatDoesNotConfirmIsNavigatedDirectly) {
  StartFixture f;
  // Nothing confirms in time here, so the start waits these 20 ms and then navigates the leased
  // window to its full address.
  f.timings().warm_bound_wait = std::chrono::milliseconds(20);
  f.run(run_capture_warm(f.state));
  const std::string warm = f.windows->calls_of("create")[0].substr(7);
  auto waiting = asio::co_spawn(f.io, capture_warm_ready({warm}, f.state), asio::use_future);
  f.io.restart();
  f.io.poll();
  ASSERT_TRUE(f.run(begin_capture_impl(f.state, CaptureWorkflow::screenshot, false)));
  EXPECT_EQ(f.windows->calls_of("navigate"), std::vector<std::string>{"navigate " + warm});
  // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
  // address varies with the session.
  EXPECT_EQ(f.windows->routes()[warm].rfind("velmora://localhost/index.html?view=capture&displayId=1&", 0), 0u);
  EXPECT_FALSE(capture_warm_bound({warm}, f.state)) << "the hand-over was withdrawn";
}

TEST(CaptureWarm, PrewarmIsSkippedWhileBusy) {
  struct Case {
    const char* name;
    std::function<void(StartFixture&)> arrange;
    bool made;
  };
  using recording::types::RecordingPhase;
  // Builds an arrangement in which the provider reports the given phase. Completed and failed
  // recordings are over, so they do not hold a pre-warm back; a running one does.
  auto phase = [](RecordingPhase p) {
    return [p](StartFixture& f) { f.state->recording_provider.set_status_source([p] { return std::optional(p); }); };
  };
  // The label capture-x holds no session id and still counts as a capture window.
  const Case cases[] = {
      {"idle", [](StartFixture&) {}, true},
      {"a capture is starting", [](StartFixture& f) { f.state->capture_starting.store(true); }, false},
      {"recording", phase(RecordingPhase::recording), false},
      {"recording completed", phase(RecordingPhase::completed), true},
      {"recording failed", phase(RecordingPhase::failed), true},
      {"a capture window exists", [](StartFixture& f) { f.windows->add("capture-x"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartFixture f;
    c.arrange(f);
    f.run(run_capture_warm(f.state));
    // The worker's pre-warm may still be queued when the call returns, so ready work runs before
    // the counts are read.
    f.io.restart();
    f.io.poll();
    EXPECT_EQ(f.windows->calls_of("create").size(), c.made ? 1u : 0u);
    EXPECT_EQ(f.helper->prewarmed, c.made ? 1 : 0);
  }
  StartFixture f;
  f.windows->main_display = "";  // no label can be formed: the worker still starts
  f.run(run_capture_warm(f.state));
  f.drive([&] { return f.helper->prewarmed == 1; });
  EXPECT_TRUE(f.windows->calls_of("create").empty());
}

TEST(CaptureWarm, UnusedWindowRetiresAndDestroyingItRunsNoCaptureCleanUp) {
  StartFixture f;
  // No start leases the window, so it is retired after 10 ms.
  f.timings().warm_retirement = std::chrono::milliseconds(10);
  f.run(run_capture_warm(f.state));
  const std::string warm = f.windows->calls_of("create")[0].substr(7);
  f.drive([&] { return !f.windows->has(warm); });
  EXPECT_FALSE(f.state->capture_warm.owns(warm));
  // The pre-warm delay is zero, so a successor scheduled by mistake would be made in this turn.
  f.io.restart();
  f.io.poll();
  EXPECT_EQ(f.windows->calls_of("create").size(), 1u) << "no new pre-warm follows the window's own end";
}

TEST(CaptureWarm, DestroyedOverlaysScheduleTheNextPrewarm) {
  Presented f;
  ASSERT_TRUE(close_capture_overlays({f.label1}, f.state));
  // Two creates were for the overlays, so the third is the new pre-warm.
  f.drive([&] { return f.windows->calls_of("create").size() == 3u; });
  EXPECT_TRUE(f.state->capture_warm.owns(f.windows->calls_of("create")[2].substr(7)));
}

TEST(CaptureWarm, TextRecognitionWarmsOnlyWhenIdle) {
  for (bool busy : {false, true}) {
    StartFixture f;
    f.state->capture_starting.store(busy);
    schedule_ocr_warm(f.state);
    // When busy this holds at once, since the count starts at 0; the poll after it is what gives
    // an unwanted warm-up, due without delay, its chance to run.
    f.drive([&] { return f.io.stopped() || f.helper->warmed_text == (busy ? 0 : 1); });
    f.io.restart();
    f.io.poll();
    EXPECT_EQ(f.helper->warmed_text, busy ? 0 : 1);
  }
}

// At exit the warm-ups still waiting for their delay end at once: nothing is
// left on the pools to hold the exit, and nothing warms.
TEST(CaptureWarm, ClosingEndsTheWarmUpsWaitingForTheirDelay) {
  StartFixture f;
  // An hour cannot pass within drive's bound, so the context can run dry in time only because
  // closing ended the waits.
  f.timings().prewarm_delay = std::chrono::hours(1);
  f.timings().ocr_warm_delay = std::chrono::hours(1);
  schedule_capture_warm(f.state);
  schedule_ocr_warm(f.state);
  f.settle();
  EXPECT_FALSE(f.io.stopped()) << "both wait for their delay";
  f.state->capture_services->closing->cancel();
  f.drive([&] { return f.io.stopped(); });
  EXPECT_EQ(f.helper->warmed_text, 0);
  EXPECT_TRUE(f.windows->calls_of("create").empty());
}

}  // namespace
}  // namespace velmora::capture::overlay
