/*
 * Runs the scrolling capture commands from start to finish against a fake capture helper and fake
 * windows, with real session folders in a scratch cache. A capture begins from the owner editor's
 * window, then the controller window asks for frames and settles each before the next, until it
 * finishes or cancels. The Scroll fixture ties these together through one shared application
 * state, which the tests inspect next to the recorded window requests, the events sent to the
 * owner and the files on disk. Much of what is checked concerns failure: what a refused or
 * interrupted call must leave running, and what it must clean up.
 */
#include "capture/scrolling/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "../capture_fakes.h"
#include "../capture_test_support.h"
#include "../session/session_test_support.h"
#include "capture/scrolling/controller.h"
#include "core/uuid.h"

namespace velmora::capture::scrolling {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using platform::types::CaptureKind;
using platform::types::CaptureRequest;

// The controller and owner windows as the shell would keep them, recording each
// request in order.
class FakeWindows final : public ScrollWindows {
 public:
  // Held while calls and events are appended to. It is not recursive, so note must not be called
  // with it already held.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, Json>> events;  // "label event", payload
  // Labels of the windows that exist right now. build_controller adds the controller's label and
  // close_controller takes it out, while a test can add or clear owners by hand.
  std::set<std::string> open;
  // Stays set after the controller closes, so an empty value means that none was ever built; use
  // open to ask whether it still exists.
  std::optional<ControllerSpec> built;
  // These switches make one collaborator fail: the event to the editor, the ownership check, or
  // bringing the target application forward.
  bool emits_work = true;
  bool tracked = true;
  bool activation_works = true;

  void note(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  bool window_exists(const std::string& label) override { return open.contains(label); }
  bool is_tracked_capture_editor(const std::string&) override { return tracked; }
  bool activate_application(std::int32_t pid) override {
    note("activate " + std::to_string(pid));
    return activation_works;
  }
  bool build_controller(const ControllerSpec& spec) override {
    note("build");
    built = spec;
    open.insert(std::string(kControllerLabel));
    return true;
  }
  bool configure_panel() override { return note("panel"), true; }
  bool show_controller() override { return note("show"), true; }
  bool focus_controller() override { return note("focus"), true; }
  // Notes a close only if the window was open, so repeated closes add no entries and a "close" in
  // the log stands for a window that really went away.
  void close_controller() override {
    if (open.erase(std::string(kControllerLabel))) note("close");
  }
  std::optional<ControllerRect> controller_frame() override { return built ? std::optional(built->frame) : std::nullopt; }
  bool set_ignores_cursor(const std::string& label, bool ignore) override {
    note(label + (ignore ? " ignores" : " takes") + " the pointer");
    return true;
  }
  void show_and_focus(const std::string& label) override { note(label + " focused"); }
  // A failed delivery returns before recording, so events holds only what the editor actually
  // received.
  bool emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    if (!emits_work) return false;
    std::lock_guard lock(mutex);
    events.emplace_back(label + " " + event, payload);
    return true;
  }
};

// Writes a PNG to disk and reads it back, giving tests the encoded bytes a controller would hand
// over. The file name is fixed, so each call overwrites the last one; the bytes are returned by
// value and outlive it.
std::string png_bytes(std::uint32_t width, std::uint32_t height, const fs::path& scratch) {
  const fs::path file = scratch / "made.png";
  capture::testing::write_png(file, {.width = width, .height = height, .pixels = std::vector<std::uint8_t>(width * height * 3, 9)});
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Member order matters, as later initializers use earlier members: state needs the cache path, and
// owner is built from capture. The region {100, 100, 400, 300} has its centre at (300, 250),
// inside the window 77 of pid 4242, which makes that window the automatic scroll target.
struct Scroll {
  session::testing::ScratchFolder cache;
  bridge::AppStatePtr state = make_state(cache.path());
  std::shared_ptr<capture::testing::FakeBackend> helper = std::make_shared<capture::testing::FakeBackend>();
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  std::string capture = core::Uuid::v4().to_string();
  std::string owner = "capture-" + capture + "-R";
  CaptureRequest request = capture::testing::region("R", {100, 100, 400, 300});
  platform::types::CaptureContextPayload context;
  asio::thread_pool blocking{1};

  // The variable has to be set before AppState is constructed, so that its cache lookup finds the
  // scratch folder and not the user's own cache.
  static bridge::AppStatePtr make_state(const fs::path& cache) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    return std::make_shared<commands::AppState>();
  }

  Scroll() {
    context.displays = {capture::testing::display("R", {0, 0, 1920, 1080}, 1)};
    context.windows = {{"77", "R", 4242, "Editor", "doc", {0, 0, 1000, 800}, 0, 1, true}};
    // Registers the capture under the id that the owner label carries; begin is later called from
    // that label.
    EXPECT_TRUE(state->capture_session.prepare(capture, context, "R"));
    // The helper reports the same displays and windows as the prepared capture, so a fresh listing
    // does not look like a changed target.
    helper->next_context = context;
    state->live_capture = helper;
    state->scroll_windows = windows;
    windows->open.insert(owner);
    // Each live frame is 4 by 3 pixels, 4 * 3 * 3 = 36 bytes of RGB. Its scale of 2 differs from
    // the display's 1, so a test can tell which of the two a result carries.
    helper->write = [](const platform::types::NativeCaptureRequest& native) {
      capture::testing::write_png(fs::path(native.output_path), {.width = 4, .height = 3, .pixels = std::vector<std::uint8_t>(36, 1)});
      return platform::types::CapturedImagePayload{std::string(native.output_path), 4, 3, 2};
    };
  }
  // Waits for work still on the pool before the members that work may use are destroyed.
  ~Scroll() { blocking.join(); }

  // Calls as the owner editor and runs the asynchronous command to its end, so the tests read its
  // result like that of a plain function.
  std::expected<std::string, bridge::CommandError> begin(CaptureRequest r, std::string display,
                                                           std::optional<std::string> source = std::nullopt) {
    return capture::testing::run_command(
        begin_scrolling_capture({owner}, state, blocking.get_executor(), std::move(r), std::move(display), std::move(source)));
  }
  // Calls as the controller unless a test names another window to check that it is refused.
  std::expected<Json, bridge::CommandError> frame(const std::string& id, std::string caller = std::string(kControllerLabel)) {
    return capture::testing::run_command(capture_scrolling_frame({caller}, state, blocking.get_executor(), id));
  }
  // Settling is a plain blocking call and runs on the test's own thread, not on the pool.
  Done settle(const std::string& id, const std::string& frame, bool accepted = true) {
    return blocking::settle_scrolling_frame({std::string(kControllerLabel)}, state, id, frame, accepted);
  }
  // Counts the session folders directly under the root, which shows whether frames or results were
  // left behind.
  std::size_t folders() {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(state->sessions.root())) n += entry.is_directory();
    return n;
  }
};

// Each refusal must come before any side effect: no controller built and no active session. The
// last row's region reaches x = 1900 + 400 = 2300 on a display 1920 wide.
TEST(BeginScrollingCapture, RefusesWithoutStartingAnything) {
  struct Case {
    const char* name;
    std::function<void(Scroll&, CaptureRequest&, std::string&)> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"a window target", [](Scroll&, CaptureRequest& r, std::string&) { r.kind = CaptureKind::window; },
       "Scrolling capture requires a region on the active display."},
      {"another display argument", [](Scroll&, CaptureRequest&, std::string& d) { d = "L"; },
       "Scrolling capture requires a region on the active display."},
      {"an untracked editor", [](Scroll& s, CaptureRequest&, std::string&) { s.windows->tracked = false; },
       "The capture editor does not own the requested display."},
      {"an owner window that is gone", [](Scroll& s, CaptureRequest&, std::string&) { s.windows->open.clear(); },
       "The capture editor does not own the requested display."},
      {"a region off the display", [](Scroll&, CaptureRequest& r, std::string&) { r.rect_points = {1900, 0, 400, 300}; },
       "The selected capture target changed. Select it again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so one row's changes to the windows cannot cause the next row's
    // refusal.
    Scroll s;
    CaptureRequest r = s.request;
    std::string display = "R";
    c.arrange(s, r, display);
    auto began = s.begin(r, display);
    ASSERT_FALSE(began);
    EXPECT_EQ(began.error().message, c.message);
    EXPECT_FALSE(s.windows->built);
    EXPECT_EQ(s.state->scroll_capture.active_id(), std::nullopt);
  }
}

// The new session's id is the thread through this test: it is returned, it is the store's active
// id, and it is part of the controller's route.
TEST(BeginScrollingCapture, OpensTheControllerBesideTheRegionAndLetsThePointerThrough) {
  Scroll s;
  auto id = s.begin(s.request, "R");
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_TRUE(core::Uuid::parse(*id));
  EXPECT_EQ(s.state->scroll_capture.active_id(), *id);
  ASSERT_TRUE(s.windows->built);
  EXPECT_EQ(s.windows->built->route, "index.html?view=scroll-capture&sessionId=" + *id);
  // Beside the region on the right: x = 100 + 400 + 16 = 516, and centred vertically at (1080 -
  // 680) / 2 = 200.
  EXPECT_EQ(s.windows->built->frame, (ControllerRect{516, 200, 320, 680}));
  // The order is part of the contract. The target application comes forward first, and the owner
  // lets the pointer through before the controller is shown; focusing the controller last keeps
  // the keyboard with it.
  EXPECT_EQ(s.windows->calls, (std::vector<std::string>{"activate 4242", "build", "panel", s.owner + " ignores the pointer",
                                                        "show", "focus"}));
  EXPECT_EQ(s.state->scroll_capture.session(*id)->auto_scroll_target, (AutoScrollTarget{77, 4242}));
}

// The refused start must not clean up what it did not create. Both captures share the one
// controller label, so a careless close on failure would take away the running capture's window.
TEST(BeginScrollingCapture, ASecondStartLeavesTheRunningCaptureAndItsController) {
  Scroll s;
  auto id = s.begin(s.request, "R").value();
  s.windows->calls.clear();
  EXPECT_EQ(s.begin(s.request, "R").error().message, "Another scrolling capture is already active.");
  EXPECT_EQ(s.state->scroll_capture.active_id(), id);
  EXPECT_TRUE(s.windows->open.contains(std::string(kControllerLabel)));
  EXPECT_EQ(std::count(s.windows->calls.begin(), s.windows->calls.end(), "close"), 0);
}

// Failing to bring the application forward does not fail the capture. Only the automatic scroll
// target is dropped, although window 77 lies under the region's centre.
TEST(BeginScrollingCapture, AFailedActivationLeavesNoTarget) {
  Scroll s;
  s.windows->activation_works = false;
  auto id = s.begin(s.request, "R");
  ASSERT_TRUE(id);
  EXPECT_EQ(s.state->scroll_capture.session(*id)->auto_scroll_target, std::nullopt);
}

// A frame blocks the next one until it is settled, whether accepted or rejected, and either way
// its file goes. Settling it again succeeds, even with the opposite answer, so a repeated message
// does no harm.
TEST(ScrollingFrames, OneFrameInFlightEachSettledOnceAndRemoved) {
  Scroll s;
  auto id = s.begin(s.request, "R").value();
  auto first = s.frame(id);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ((*first)["widthPixels"], 4);
  EXPECT_EQ((*first)["scaleFactor"], 2);
  EXPECT_FALSE(first->contains("contentEdges"));
  EXPECT_EQ((*first)["target"], s.request.to_json());
  const std::string frame = (*first)["sessionId"];
  EXPECT_TRUE(fs::exists((*first)["sourcePath"].get<std::string>()));

  EXPECT_EQ(s.frame(id).error().message, "The previous scrolling frame is still being processed.");
  EXPECT_EQ(s.settle(id, "unknown").error().message, "The scrolling frame was not issued by this session.");
  ASSERT_TRUE(s.settle(id, frame, false));
  EXPECT_FALSE(fs::exists((*first)["sourcePath"].get<std::string>()));
  EXPECT_TRUE(s.settle(id, frame, true));
  EXPECT_TRUE(s.frame(id));
  // Two entries for three requests: the refused one never reached the helper. Nor did begin, which
  // asks for no new listing when no screenshot is given.
  EXPECT_EQ(s.helper->calls, (std::vector<std::string>{"capture", "capture"}));
}

// A wrong caller gets the same message as an ended session, so it cannot learn that the id is
// live. The failed calls must leave the capture active.
TEST(ScrollingFrames, OnlyTheControllerDrivesTheCapture) {
  Scroll s;
  auto id = s.begin(s.request, "R").value();
  const std::string gone = "The scrolling capture session is no longer active.";
  EXPECT_EQ(s.frame(id, s.owner).error().message, gone);
  auto frame = s.frame(id).value();
  EXPECT_EQ(blocking::settle_scrolling_frame({"history"}, s.state, id, frame["sessionId"], true).error().message, gone);
  EXPECT_EQ(capture::testing::run_command(step_scrolling_capture({s.owner}, s.state, id, ScrollDirection::down))
                .error()
                .message,
            gone);
  // The image is empty too, yet the error is about the session, so the caller is checked before
  // the bytes.
  EXPECT_EQ(blocking::finish_scrolling_capture({s.owner}, s.state, id, {}).error().message, gone);
  // The owner may cancel as well as the controller, so the refusal has to be tried with an
  // unrelated label.
  EXPECT_EQ(blocking::cancel_scrolling_capture({"capture-other"}, s.state, id).error().message, gone);
  EXPECT_EQ(s.state->scroll_capture.active_id(), id);
}

// The screenshot is 5 by 7 and a helper frame 4 by 3, so the size alone tells which source a frame
// came from.
TEST(ScrollingFrames, TheFirstFrameFromAScreenshotIsALinkToItWithoutTheHelper) {
  Scroll s;
  auto source = s.state->sessions.create_owned(s.owner).value();
  capture::testing::write_png(source.source, {.width = 5, .height = 7, .pixels = std::vector<std::uint8_t>(105, 3)});
  // The recorded region must equal the one passed to begin, or the screenshot is refused.
  ASSERT_TRUE(s.state->captured_targets.record(source.id, s.request));
  auto id = s.begin(s.request, "R", source.id);
  ASSERT_TRUE(id) << id.error().message;
  auto first = s.frame(*id).value();
  EXPECT_EQ(first["widthPixels"], 5);
  EXPECT_EQ(first["heightPixels"], 7);
  const std::string path = first["sourcePath"];
  EXPECT_NE(path, source.source.string());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Two names for one file: the frame is a hard link, not a copy. Removing the settled frame drops
  // only its own name and leaves the screenshot in place.
  EXPECT_EQ(info.st_nlink, 2u);
  EXPECT_EQ(s.helper->calls, (std::vector<std::string>{"list"}));
  // Rejected, the original is offered again; accepted, frames turn live.
  ASSERT_TRUE(s.settle(*id, first["sessionId"], false));
  auto again = s.frame(*id).value();
  EXPECT_EQ(again["widthPixels"], 5);
  ASSERT_TRUE(s.settle(*id, again["sessionId"], true));
  EXPECT_EQ(s.frame(*id).value()["widthPixels"], 4);
}

// Ownership and region are checked separately. The first screenshot has the right region but
// another editor's label, and its folder must survive the refusal; the second belongs to this
// editor but is one point taller, 301 against 300.
TEST(BeginScrollingCapture, AScreenshotOfAnotherEditorOrRegionIsRefused) {
  Scroll s;
  auto foreign = s.state->sessions.create_owned("capture-someone-else").value();
  ASSERT_TRUE(s.state->captured_targets.record(foreign.id, s.request));
  EXPECT_FALSE(s.begin(s.request, "R", foreign.id));
  EXPECT_TRUE(fs::exists(foreign.directory));

  auto own = s.state->sessions.create_owned(s.owner).value();
  ASSERT_TRUE(s.state->captured_targets.record(own.id, capture::testing::region("R", {100, 100, 400, 301})));
  EXPECT_EQ(s.begin(s.request, "R", own.id).error().message,
            "Scrolling capture must use the original screenshot region.");
}

// Finishing does not wait for a frame in flight. It removes that frame's file itself, and the
// controller's settle for it may still arrive afterwards without an error.
TEST(FinishScrollingCapture, HandsTheStitchedImageToTheOwnerOnce) {
  Scroll s;
  auto id = s.begin(s.request, "R").value();
  auto frame = s.frame(id).value();  // still in flight at the finish
  const std::string png = png_bytes(6, 40, s.cache.path());
  const std::vector<std::uint8_t> bytes(png.begin(), png.end());
  const bridge::CallingWindow controller{std::string(kControllerLabel)};

  ASSERT_TRUE(blocking::finish_scrolling_capture(controller, s.state, id, bytes));
  ASSERT_EQ(s.windows->events.size(), 1u);
  const auto& [to, result] = s.windows->events[0];
  EXPECT_EQ(to, s.owner + " scroll-capture-completed");
  EXPECT_EQ(result["widthPixels"], 6);
  EXPECT_EQ(result["heightPixels"], 40);
  // The display's scale of 1, not the 2 that the helper reported for its frames.
  EXPECT_EQ(result["scaleFactor"], 1);
  EXPECT_FALSE(result.contains("contentEdges"));
  // The result is recorded with the original region under its new session id, the same record that
  // begin looks up for a screenshot.
  EXPECT_EQ(s.state->captured_targets.get(result["sessionId"].get<std::string>()).value(), s.request);
  EXPECT_FALSE(s.windows->open.contains(std::string(kControllerLabel)));
  EXPECT_FALSE(fs::exists(frame["sourcePath"].get<std::string>()));
  EXPECT_TRUE(s.settle(id, frame["sessionId"]));  // the late settle of the frame in flight is harmless

  // The first finish ended the session, so a second one is refused and the editor is not told
  // twice.
  EXPECT_EQ(blocking::finish_scrolling_capture(controller, s.state, id, bytes).error().message,
            "The scrolling capture session is no longer active.");
  EXPECT_EQ(s.windows->events.size(), 1u);
}

// All rows share one session on purpose: each failure has to leave the capture active and the
// controller open, or the next row would fail with a different message.
TEST(FinishScrollingCapture, KeepsTheCaptureWhenTheResultCannotBeDelivered) {
  Scroll s;
  auto id = s.begin(s.request, "R").value();
  const bridge::CallingWindow controller{std::string(kControllerLabel)};
  const std::string png = png_bytes(6, 40, s.cache.path());
  const std::vector<std::uint8_t> bytes(png.begin(), png.end());
  const std::string jpeg = "\xFF\xD8\xFF\xE0 not a png at all, but long enough";

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool emits;
    std::string message;
  };
  // The checks go from cheap to thorough: size first, then the leading bytes, then the PNG header.
  // Twelve bytes hold the 8 byte signature and only the length field of the first chunk, so no
  // dimensions can be read. The last row has a valid image and fails only at delivery.
  const Case cases[] = {
      {"no bytes", {}, true, "The rendered screenshot has an invalid size."},
      {"JPEG bytes", {jpeg.begin(), jpeg.end()}, true, "The rendered screenshot does not match its output format."},
      {"a PNG signature without a header", {bytes.begin(), bytes.begin() + 12}, true, "The scrolling screenshot is invalid."},
      {"an editor that cannot be told", bytes, false, "The scrolling screenshot editor could not be opened."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.windows->emits_work = c.emits;
    EXPECT_EQ(blocking::finish_scrolling_capture(controller, s.state, id, c.bytes).error().message, c.message);
    EXPECT_EQ(s.state->scroll_capture.active_id(), id);
    EXPECT_TRUE(s.windows->open.contains(std::string(kControllerLabel)));
  }
  // Starting a capture ends with "focus", so this last entry comes from the failed delivery: the
  // owner is set to let the pointer through again, and scrolling can go on.
  EXPECT_EQ(s.windows->calls.back(), s.owner + " ignores the pointer");
  s.windows->emits_work = true;
  // The same session and bytes succeed once the editor can be reached, so the user loses nothing
  // by trying again.
  EXPECT_TRUE(blocking::finish_scrolling_capture(controller, s.state, id, bytes));
}

// Either window may cancel, with the same effect. The frame taken first is never settled, so a
// count of zero folders shows that cancelling also removes a frame in flight.
TEST(CancelScrollingCapture, TellsTheOwnerAndLeavesNoFolderBehind) {
  for (bool from_owner : {false, true}) {
    SCOPED_TRACE(from_owner ? "from the owner" : "from the controller");
    Scroll s;
    auto id = s.begin(s.request, "R").value();
    ASSERT_TRUE(s.frame(id));
    const bridge::CallingWindow caller{from_owner ? s.owner : std::string(kControllerLabel)};
    ASSERT_TRUE(blocking::cancel_scrolling_capture(caller, s.state, id));
    ASSERT_EQ(s.windows->events.size(), 1u);
    EXPECT_EQ(s.windows->events[0].first, s.owner + " scroll-capture-cancelled");
    EXPECT_EQ(s.windows->events[0].second, (Json{{"sessionId", id}}));
    EXPECT_EQ(s.folders(), 0u);
    EXPECT_FALSE(s.windows->open.contains(std::string(kControllerLabel)));
    // Closing the controller is the last request, so whatever is done for the owner's window comes
    // before it.
    EXPECT_EQ(s.windows->calls.back(), "close");
    EXPECT_EQ(blocking::cancel_scrolling_capture(caller, s.state, id).error().message,
              "The scrolling capture session is no longer active.");
  }
}

// Covers a controller that goes away by itself. The session ends and the owner is told and focused
// at once, while slower work is passed to the given function and may run later.
TEST(ControllerDestroyed, CancelsTheActiveCaptureForItsOwner) {
  Scroll s;
  auto id = s.begin(s.request, "R").value();
  auto frame = s.frame(id).value();
  std::vector<std::function<void()>> offloaded;
  // Holds the work back instead of running it, so the checks below see the state before any of it
  // has run.
  handle_controller_destroyed(s.state, [&](std::function<void()> work) { offloaded.push_back(std::move(work)); });
  EXPECT_EQ(s.state->scroll_capture.active_id(), std::nullopt);
  ASSERT_EQ(s.windows->events.size(), 1u);
  EXPECT_EQ(s.windows->events[0].second, (Json{{"sessionId", id}}));
  EXPECT_EQ(s.windows->calls.back(), s.owner + " focused");
  for (auto& work : offloaded) work();
  EXPECT_EQ(s.folders(), 0u);
  // A settle that was already under way when the controller vanished still succeeds, though its
  // frame is gone.
  EXPECT_TRUE(s.settle(id, frame["sessionId"]));

  // With no active capture left, a second notice does nothing, and the owner gets no second event.
  handle_controller_destroyed(s.state, [&](std::function<void()> work) { work(); });
  EXPECT_EQ(s.windows->events.size(), 1u);
}

}  // namespace
}  // namespace velmora::capture::scrolling
