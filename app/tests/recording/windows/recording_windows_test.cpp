/*
 * Drives RecordingWindows against a fake shell that logs each window step as text, then compares
 * that log, the returned errors and the dock's state. The control bar and the quick editor share
 * one window label, so much of what is tested is the order of steps that turns one into the other.
 * A Rig supplies the host callbacks: a test sets the recording snapshot, makes shell steps fail by
 * name and calls one method. The Rig runs offloaded and main-loop work inline, so an archive is
 * over when the call returns; one test puts both in queues to see the states in between.
 */
#include "recording/windows/recording_windows.h"

#include <gtest/gtest.h>

#include "fake_recording_window_shell.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora::recording::windows {
namespace {

using types::RecordingPhase;
using types::RecordingSnapshot;
using testing::FakeShell;

// The letters are lower case on purpose: the focus test passes the same id in upper case and
// expects it not to match.
constexpr const char* kSession = "3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10";

// The callbacks hold this object's address, so a Rig must stay where it was constructed and is
// handed on by reference. `windows` is declared last and so released first, before the dock and
// the fields its callbacks read.
struct Rig {
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  // Tasks the dock posts are only collected here. The tests read the dock's state directly and do
  // not depend on these tasks having run.
  std::vector<std::function<void()>> posted;
  shell::dock::Dock dock{[this](std::function<void()> task) {
                    posted.push_back(std::move(task));
                    return true;
                  },
                  [](shell::dock::ActivationPolicy) {}};
  // Empty means the status was read and there is no recording. That differs from status_fails,
  // where the read itself is an error, and the class answers the two differently in places.
  std::optional<RecordingSnapshot> snapshot;
  bool status_fails = false;
  bool archive_succeeds = false;
  int archives = 0;
  std::vector<std::string> presented;
  std::shared_ptr<RecordingWindows> windows;

  Rig() {
    RecordingWindowsHost host;
    host.shell = shell;
    host.dock = &dock;
    host.status = [this]() -> SnapshotRead {
      if (status_fails) return std::unexpected(RecordingProviderError::session_unavailable);
      return snapshot;
    };
    host.recording_title = [] { return std::string("Velmora Recording"); };
    host.editor_title = [] { return std::string("Velmora Editor"); };
    host.present = [this](const std::string& label) {
      presented.push_back(label);
      return true;
    };
    host.archive = [this](const RecordingSnapshot&) {
      ++archives;
      return archive_succeeds;
    };
    // Running the work at once means an archive has been tried and its outcome handled before the
    // call that began it returns, so tests can check `archives` and `presented` straight away.
    host.offload = [](std::function<void()> work) { work(); };
    host.post_main = [](std::function<void()> work) { work(); };
    windows = std::make_shared<RecordingWindows>(std::move(host));
  }

  // Starts from a fresh snapshot, so the result of a completed phase does not leak into a later
  // one. The session id is the same on each call, so a test can leave a phase and come back to the
  // same session.
  void in_phase(RecordingPhase phase) {
    snapshot = RecordingSnapshot{};
    snapshot->session_id = kSession;
    snapshot->phase = phase;
    if (phase == RecordingPhase::completed) snapshot->result = types::RecordedVideoPayload{};
  }
};

TEST(RecordingWindows, NewControlBarIsBuiltMarkedPlacedAndShown) {
  Rig rig;
  // The label is entered in the dock beforehand, so the accessory policy expected below has to
  // hold for a dock that already knew of this window.
  rig.dock.state().enter_window(kControlLabel);
  ASSERT_TRUE(rig.windows->ensure_recording_control_window());
  // Sharing is turned off and the place is set before the window is shown, so the bar does not
  // appear unmarked or in the wrong spot. The place leaves a margin of 24: 1436 + 460 + 24 = 1920
  // and 960 + 96 + 24 = 1080.
  EXPECT_EQ(rig.shell->steps, (std::vector<std::string>{
                                  "build recording-control Velmora Recording 460x96",
                                  "realize recording-control",
                                  "sharing recording-control 0",
                                  "move recording-control 1436,960",
                                  "show recording-control",
                                  R"(emit recording-control-visibility-changed {"visible":true})",
                              }));
  EXPECT_EQ(rig.dock.state().policy(), shell::dock::ActivationPolicy::accessory);
  EXPECT_TRUE(rig.windows->recording_control_is_visible());
}

// Where the desktop streams the bar with the screen, it leaves the recorded
// area (the desktop's points) for a corner of its monitor clear of it; the
// next recording without one has the usual corner again.
TEST(RecordingWindows, ControlBarLeavesTheAreaItIsToKeepClearOf) {
  // Gives the first move in the log. A log without one yields a plain text, so the comparison
  // fails with a readable message.
  auto move_of = [](const std::vector<std::string>& steps) {
    for (const auto& step : steps)
      if (step.starts_with("move ")) return step;
    return std::string("no move");
  };
  Rig rig;
  // The area spans 1000..1920 by 500..1080 and covers the usual spot, 1436..1896 by 960..1056. At
  // x 24 the bar ends at 484, well left of the area, so the bottom edge can be kept.
  ASSERT_TRUE(rig.windows->ensure_recording_control_window(LogicalRect{1000, 500, 920, 580}));
  EXPECT_EQ(move_of(rig.shell->steps), "move recording-control 24,960");
  // The log only grows and move_of takes the first match, so without this the second check would
  // read the first placement again.
  rig.shell->steps.clear();
  ASSERT_TRUE(rig.windows->ensure_recording_control_window());
  EXPECT_EQ(move_of(rig.shell->steps), "move recording-control 1436,960");

  // At scale 2 the points are pixels twice over: 600..1600 x 500..1200 covers
  // both bottom corners, and the bar's 192 pixels fit above it.
  Rig scaled;
  // With no monitor under the pointer, the primary one is used for the placement.
  scaled.shell->pointer_monitor.reset();
  scaled.shell->primary = MonitorInfo{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}, 2};
  // In pixels the left edge is 600.5 and the right edge (300.25 + 499.75) * 2 = 1600. The bar is
  // 920x192 pixels with a margin of 48: bottom left it would span 48..968 and bottom right
  // 632..1552, both inside the area's columns. At the top it ends at y 240, above 500, and it
  // keeps the right-hand x of 1600 - 920 - 48 = 632.
  ASSERT_TRUE(scaled.windows->ensure_recording_control_window(LogicalRect{300.25, 250, 499.75, 350}));
  EXPECT_EQ(move_of(scaled.shell->steps), "move recording-control 632,48");
}

// Both faults come back as the same error, so a caller cannot tell from the code whether the
// window could not be made or had no place to go.
TEST(RecordingWindows, NoMonitorOrAFailedBuildIsTheControlsError) {
  for (const char* fault : {"build", "monitor"}) {
    SCOPED_TRACE(fault);
    Rig rig;
    if (std::string(fault) == "build") rig.shell->failing.insert("build");
    else rig.shell->pointer_monitor.reset();
    auto made = rig.windows->ensure_recording_control_window();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), RecordingWindowError::controls);
  }
}

TEST(RecordingWindows, FormerQuickEditorIsResetIntoTheBarInOrder) {
  Rig rig;
  rig.shell->windows.insert(kControlLabel);
  rig.shell->pointer_monitor.reset();
  rig.shell->primary = MonitorInfo{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}, 2};
  ASSERT_TRUE(rig.dock.enter_editor(kControlLabel));
  ASSERT_TRUE(rig.windows->ensure_recording_control_window());
  EXPECT_FALSE(rig.dock.is_editor(kControlLabel));
  // The window exists, so nothing is built or realized; the editor's traits are undone one by one.
  // Fullscreen and maximized states go before the new size and place, and showing comes last, when
  // the form is complete. Size is in points and place in pixels: at scale 2 the bar is 920x192,
  // giving 1600 - 920 - 48 = 632 and 1200 - 192 - 48 = 960.
  EXPECT_EQ(rig.shell->steps, (std::vector<std::string>{
                                  "sharing recording-control 0",
                                  "unfullscreen recording-control",
                                  "unmaximize recording-control",
                                  "min-size recording-control none",
                                  "resizable recording-control off",
                                  "shadow recording-control off",
                                  "maximizable recording-control off",
                                  "minimizable recording-control off",
                                  "decorations recording-control off",
                                  "on-top recording-control on",
                                  "all-workspaces recording-control on",
                                  "taskbar recording-control off",
                                  "title recording-control Velmora Recording",
                                  "size recording-control 460x96",
                                  "move recording-control 632,960",
                                  "show recording-control",
                                  R"(emit recording-control-visibility-changed {"visible":true})",
                              }));
}

// Each case fails one step in a Rig of its own. Failures of sharing, geometry, resizing, shadow or
// showing end the reset with the controls error; failures of title, stacking, decorations and the
// like are passed over and the bar still comes up. A new reset step needs a row here saying which
// kind it is.
TEST(RecordingWindows, ResetFailsOnlyOnItsFatalSteps) {
  struct Case {
    const char* step;
    bool fatal;
  } cases[] = {
      {"sharing", true},      {"unfullscreen", true}, {"unmaximize", true},   {"min-size", true},
      {"resizable", true},    {"shadow", true},       {"size", true},         {"move", true},
      {"show", true},         {"maximizable", false}, {"minimizable", false}, {"decorations", false},
      {"on-top", false},      {"all-workspaces", false}, {"title", false},    {"taskbar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Rig rig;
    rig.shell->windows.insert(kControlLabel);
    rig.shell->failing.insert(c.step);
    auto reset = rig.windows->ensure_recording_control_window();
    EXPECT_EQ(reset.has_value(), !c.fatal);
    if (c.fatal) {
      EXPECT_EQ(reset.error(), RecordingWindowError::controls);
    }
  }
}

// The bar may be hidden or shown while a recording is live, which includes stopping and
// cancelling. Once it has completed or failed, or when there is none, the request is refused.
TEST(RecordingWindows, VisibilityChangesOnlyInControllablePhasesOfTheBar) {
  struct Case {
    RecordingPhase phase;
    bool allowed;
  } cases[] = {
      {RecordingPhase::starting, true},   {RecordingPhase::recording, true}, {RecordingPhase::paused, true},
      {RecordingPhase::stopping, true},   {RecordingPhase::cancelling, true}, {RecordingPhase::completed, false},
      {RecordingPhase::failed, false},    {RecordingPhase::idle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.phase));
    Rig rig;
    rig.shell->windows.insert(kControlLabel);
    // The bar starts out visible, so one check serves both outcomes: an allowed request hides it,
    // and a refused one must leave it as it was.
    rig.shell->visible.insert(kControlLabel);
    rig.in_phase(c.phase);
    EXPECT_EQ(rig.windows->set_recording_control_visibility(false).has_value(), c.allowed);
    EXPECT_EQ(rig.windows->recording_control_is_visible(), !c.allowed);
    if (c.allowed) {
      EXPECT_EQ(rig.shell->steps.back(), R"(emit recording-control-visibility-changed {"visible":false})");
    }
  }
  // The remaining refusals each lack one condition: the window is the quick editor although a
  // recording runs, the status cannot be read, or there is no window. An unreadable status counts
  // as not controllable, not as a live recording.
  Rig editor;
  editor.shell->windows.insert(kControlLabel);
  editor.in_phase(RecordingPhase::recording);
  ASSERT_TRUE(editor.dock.enter_editor(kControlLabel));
  EXPECT_FALSE(editor.windows->set_recording_control_visibility(false));
  Rig unreadable;
  unreadable.shell->windows.insert(kControlLabel);
  unreadable.status_fails = true;
  EXPECT_FALSE(unreadable.windows->set_recording_control_visibility(true));
  Rig closed;
  closed.in_phase(RecordingPhase::recording);
  EXPECT_FALSE(closed.windows->set_recording_control_visibility(true));
  EXPECT_FALSE(closed.windows->recording_control_is_visible());
}

TEST(RecordingWindows, CancelRequestShowsTheHiddenBarAndIsTakenOnce) {
  Rig rig;
  rig.shell->windows.insert(kControlLabel);
  rig.shell->visible.insert(kControlLabel);
  rig.in_phase(RecordingPhase::recording);
  ASSERT_TRUE(rig.windows->set_recording_control_visibility(false));
  ASSERT_FALSE(rig.windows->recording_control_is_visible());
  // Drops the steps of hiding the bar, so the log compared below holds just what the cancel
  // request did.
  rig.shell->steps.clear();

  ASSERT_TRUE(rig.windows->request_recording_cancel_confirmation());
  EXPECT_TRUE(rig.windows->recording_control_is_visible());
  // Shown first, so the bar is on screen to ask; the request goes to the bar
  // alone, never to every window.
  EXPECT_EQ(rig.shell->steps, (std::vector<std::string>{
                                  "show recording-control",
                                  R"(emit recording-control-visibility-changed {"visible":true})",
                                  "emit-to recording-control recording-cancel-confirmation-requested",
                              }));
  // Taking the request hands out the session it was made for and clears it, so the same
  // confirmation is not asked twice.
  EXPECT_EQ(rig.windows->take_recording_cancel_request(), std::optional<std::string>(kSession));
  EXPECT_EQ(rig.windows->take_recording_cancel_request(), std::nullopt);

  // A bar that cannot be shown again is not asked, and nothing is stored.
  Rig stuck;
  stuck.shell->windows.insert(kControlLabel);
  stuck.shell->failing.insert("show");
  stuck.in_phase(RecordingPhase::recording);
  EXPECT_EQ(stuck.windows->request_recording_cancel_confirmation().error(), RecordingWindowError::controls);
  EXPECT_EQ(std::count_if(stuck.shell->steps.begin(), stuck.shell->steps.end(),
                          [](const std::string& step) { return step.starts_with("emit-to"); }),
            0);
  EXPECT_EQ(stuck.windows->take_recording_cancel_request(), std::nullopt);
}

TEST(RecordingWindows, CancelRequestIsDroppedOutsideItsLiveSession) {
  Rig rig;
  rig.shell->windows.insert(kControlLabel);
  // Stopping is enough to show or hide the bar but not to ask for a cancel, so the two checks
  // accept different sets of phases.
  rig.in_phase(RecordingPhase::stopping);
  EXPECT_FALSE(rig.windows->request_recording_cancel_confirmation());

  // Each change makes the stored request stale in one way: another session, the same session in a
  // phase that no longer accepts a cancel, or no recording at all.
  for (auto change : std::vector<std::function<void(Rig&)>>{
           [](Rig& r) { r.snapshot->session_id = "another"; },
           [](Rig& r) { r.snapshot->phase = RecordingPhase::stopping; },
           [](Rig& r) { r.snapshot.reset(); },
       }) {
    Rig taken;
    taken.shell->windows.insert(kControlLabel);
    taken.in_phase(RecordingPhase::paused);
    ASSERT_TRUE(taken.windows->request_recording_cancel_confirmation());
    change(taken);
    EXPECT_EQ(taken.windows->take_recording_cancel_request(), std::nullopt);
    // Back in the paused phase with the same session id, the request would match again. It still
    // must not appear, because the take that turned it down also used it up.
    taken.in_phase(RecordingPhase::paused);
    EXPECT_EQ(taken.windows->take_recording_cancel_request(), std::nullopt);
  }
}

TEST(RecordingWindows, CompletedRecordingBecomesTheQuickEditor) {
  Rig rig;
  rig.shell->windows.insert(kControlLabel);
  rig.shell->pointer_monitor = MonitorInfo{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}, 2};
  rig.in_phase(RecordingPhase::completed);
  ASSERT_TRUE(rig.windows->present_completed_recording());
  EXPECT_TRUE(rig.dock.is_editor(kControlLabel));
  EXPECT_EQ(rig.presented, std::vector<std::string>{kControlLabel});
  // Sharing is restored first and focus comes last, once the window has its editor form. The
  // minimum size is set before the size. At scale 2 the 720x480 points are 1440x960 pixels, which
  // placed at 80,80 end at 1520,1040, within the 1600x1200 monitor.
  EXPECT_EQ(rig.shell->steps, (std::vector<std::string>{
                                  "sharing recording-control 1",
                                  "taskbar recording-control on",
                                  "on-top recording-control off",
                                  "all-workspaces recording-control off",
                                  "resizable recording-control on",
                                  "decorations recording-control on",
                                  "shadow recording-control on",
                                  "maximizable recording-control on",
                                  "minimizable recording-control on",
                                  "title recording-control Velmora Editor",
                                  "min-size recording-control 600x360",
                                  "size recording-control 720x480",
                                  "move recording-control 80,80",
                                  "focus recording-control",
                              }));
}

// Under wlr-layer-shell the bar is a layer surface, which no window becomes or
// stops being once shown: each change of form is a new window of that label.
TEST(RecordingWindows, LayerSurfaceBarIsReplacedByAnOrdinaryEditorWindowAndBack) {
  Rig rig;
  rig.shell->layer_shell = true;
  ASSERT_TRUE(rig.windows->ensure_recording_control_window());
  rig.shell->steps.clear();
  rig.in_phase(RecordingPhase::completed);
  ASSERT_TRUE(rig.windows->present_completed_recording());
  EXPECT_EQ(rig.shell->built_as, ControlForm::editor);
  EXPECT_TRUE(rig.dock.is_editor(kControlLabel));
  // Stops the test here if the log is too short, since `begin() + 4` below would run past its end.
  // The new window is built with the bar's 460x96 and gets its editor size from the usual steps
  // afterwards.
  ASSERT_GE(rig.shell->steps.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(rig.shell->steps.begin(), rig.shell->steps.begin() + 4),
            (std::vector<std::string>{
                "destroy recording-control",
                "build-editor recording-control Velmora Editor 460x96",
                "sharing recording-control 1",
                "taskbar recording-control on",
            }));
  EXPECT_EQ(rig.shell->steps.back(), "focus recording-control");

  // The next recording's bar is a layer surface again, not the former editor.
  rig.shell->steps.clear();
  // Replacing the window must also take the label out of the dock's editors; otherwise the new bar
  // would be treated as an editor and refuse to be hidden.
  rig.in_phase(RecordingPhase::recording);
  ASSERT_TRUE(rig.windows->ensure_recording_control_window());
  EXPECT_EQ(rig.shell->built_as, ControlForm::bar);
  EXPECT_FALSE(rig.dock.is_editor(kControlLabel));
  ASSERT_GE(rig.shell->steps.size(), 2u);
  EXPECT_EQ(rig.shell->steps[0], "destroy recording-control");
  EXPECT_EQ(rig.shell->steps[1], "build recording-control Velmora Recording 460x96");
  EXPECT_TRUE(rig.shell->visible.contains(kControlLabel));

  // An editor window that cannot be built is the editor's error, with no
  // half-formed window left behind.
  rig.shell->failing.insert("build-editor");
  // The current window is the bar just built. Presenting destroys it before building the editor,
  // so a failed build leaves no window under the label.
  rig.in_phase(RecordingPhase::completed);
  auto presented = rig.windows->present_completed_recording();
  ASSERT_FALSE(presented);
  EXPECT_EQ(presented.error(), RecordingWindowError::editor);
  EXPECT_FALSE(rig.shell->windows.contains(kControlLabel));
}

// A sharing failure is reported as the controls error even while presenting the editor; the
// editor's own geometry, shadow and focus failures are the editor error. An empty `error` marks a
// step whose failure is passed over.
TEST(RecordingWindows, QuickEditorFailuresNameTheirWindow) {
  struct Case {
    const char* step;
    std::optional<RecordingWindowError> error;
  } cases[] = {
      {"sharing", RecordingWindowError::controls}, {"resizable", RecordingWindowError::editor},
      {"shadow", RecordingWindowError::editor},    {"min-size", RecordingWindowError::editor},
      {"size", RecordingWindowError::editor},      {"move", RecordingWindowError::editor},
      {"focus", RecordingWindowError::editor},     {"decorations", std::nullopt},
      {"on-top", std::nullopt},                    {"title", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Rig rig;
    rig.shell->windows.insert(kControlLabel);
    rig.shell->failing.insert(c.step);
    // No snapshot is set in these cases: this call changes the window without asking for a
    // completed recording itself, so that check belongs to its callers.
    auto presented = rig.windows->present_completed_recording();
    if (c.error) {
      ASSERT_FALSE(presented);
      EXPECT_EQ(presented.error(), *c.error);
    } else {
      EXPECT_TRUE(presented);
    }
  }
  // With no window to turn into the editor the call fails and does not build one.
  Rig absent;
  EXPECT_EQ(absent.windows->present_completed_recording().error(), RecordingWindowError::editor);
}

TEST(RecordingWindows, FocusingTheEditorWantsItsCompletedSession) {
  Rig rig;
  rig.in_phase(RecordingPhase::completed);
  EXPECT_EQ(rig.windows->focus_completed_video_editor(kSession), false);  // no window
  rig.shell->windows.insert(kControlLabel);
  // Ids are compared letter for letter, so another spelling of the same UUID is another session.
  EXPECT_EQ(rig.windows->focus_completed_video_editor("3F2B8A4E-6C1D-4B7A-9E55-0D2C1A9B7E10"), false);
  EXPECT_EQ(rig.windows->focus_completed_video_editor(kSession), true);
  EXPECT_TRUE(rig.dock.is_editor(kControlLabel));
  // The window and the id still match; the phase alone now makes the answer false.
  rig.in_phase(RecordingPhase::recording);
  EXPECT_EQ(rig.windows->focus_completed_video_editor(kSession), false);
}

TEST(RecordingWindows, CompletedRecordingKeepsItsWindowUntilArchived) {
  Rig rig;
  rig.shell->windows.insert(kControlLabel);
  rig.in_phase(RecordingPhase::completed);
  // The hold concerns the recording's own window. Another label may close even while a completed
  // recording is not yet archived.
  EXPECT_TRUE(rig.windows->recording_result_close_allowed("settings"));
  rig.archive_succeeds = true;
  // The close is refused even though the archive succeeds within the call: the class closes the
  // window itself afterwards, which `closes` records. The close that follows is let through
  // without a second archive.
  EXPECT_FALSE(rig.windows->recording_result_close_allowed(kControlLabel));
  EXPECT_EQ(rig.shell->closes, std::vector<std::string>{kControlLabel});
  EXPECT_TRUE(rig.windows->recording_result_close_allowed(kControlLabel));
  EXPECT_EQ(rig.archives, 1);

  for (auto phase : {RecordingPhase::recording, RecordingPhase::failed}) {
    Rig other;
    other.in_phase(phase);
    EXPECT_TRUE(other.windows->recording_result_close_allowed(kControlLabel));
  }
  // A status that cannot be read lets the window close, unlike the visibility request, which is
  // refused then. The window would otherwise be held with no known recording to keep.
  Rig unreadable;
  unreadable.status_fails = true;
  EXPECT_TRUE(unreadable.windows->recording_result_close_allowed(kControlLabel));
}

// The archive runs on the blocking pool and its answer comes back through the
// main loop; here both wait in queues the test drains, as the threads would.
TEST(RecordingWindows, AFailingArchiveHoldsTheQuickEditorForOneCloseOnly) {
  Rig rig;
  // This test builds its own host on the Rig's shell and dock, because the Rig's inline callbacks
  // would never leave an archive pending. Work moves from `pool` to `main_loop` only when the test
  // drains them in that order.
  std::vector<std::function<void()>> pool;
  std::vector<std::function<void()>> main_loop;
  RecordingWindowsHost host;
  host.shell = rig.shell;
  host.dock = &rig.dock;
  host.status = [&rig]() -> SnapshotRead { return rig.snapshot; };
  host.recording_title = [] { return std::string("Velmora Recording"); };
  host.editor_title = [] { return std::string("Velmora Editor"); };
  host.present = [&rig](const std::string& label) {
    rig.presented.push_back(label);
    return true;
  };
  host.archive = [&rig](const RecordingSnapshot&) {
    ++rig.archives;
    return rig.archive_succeeds;
  };
  host.offload = [&pool](std::function<void()> work) { pool.push_back(std::move(work)); };
  host.post_main = [&main_loop](std::function<void()> work) { main_loop.push_back(std::move(work)); };
  auto windows = std::make_shared<RecordingWindows>(std::move(host));
  // The queue is emptied before the work runs, since a task may push another one. That one waits
  // for the next drain and does not disturb the loop over the tasks already taken.
  auto drain = [](std::vector<std::function<void()>>& queue) {
    auto taken = std::move(queue);
    queue.clear();
    for (auto& work : taken) work();
  };
  rig.shell->windows.insert(kControlLabel);
  rig.in_phase(RecordingPhase::completed);

  // The history write fails when the recording completes: the quick editor
  // comes all the same, and closing it is refused.
  windows->recording_completed(kSession);
  drain(pool);
  drain(main_loop);
  EXPECT_EQ(rig.presented, std::vector<std::string>{kControlLabel});
  // archive_succeeds stays false throughout, so the completion's archive has failed by now. This
  // close starts a second attempt and is refused while it waits in the pool.
  EXPECT_FALSE(windows->recording_result_close_allowed(kControlLabel));
  // A second close while that archive runs starts no other one.
  EXPECT_FALSE(windows->recording_result_close_allowed(kControlLabel));
  EXPECT_EQ(pool.size(), 1u);
  drain(pool);
  drain(main_loop);
  // One attempt came from the completion and one from the two refused closes together. The failed
  // answer must not close the window by itself.
  EXPECT_EQ(rig.archives, 2);
  EXPECT_TRUE(rig.shell->closes.empty());
  // The failed archive told the window why (its own event); the next close
  // goes through, and the recording stays where it is, never discarded.
  EXPECT_TRUE(windows->recording_result_close_allowed(kControlLabel));
  EXPECT_EQ(rig.archives, 2);
  EXPECT_TRUE(pool.empty());
}

// A repeated completion for the same session neither archives nor presents again. As the archive
// has already succeeded, the first close is allowed at once, with no refusal in between.
TEST(RecordingWindows, CompletionIsArchivedThenPresentedOnce) {
  Rig rig;
  rig.shell->windows.insert(kControlLabel);
  rig.in_phase(RecordingPhase::completed);
  rig.archive_succeeds = true;
  rig.windows->recording_completed(kSession);
  rig.windows->recording_completed(kSession);
  EXPECT_EQ(rig.archives, 1);
  EXPECT_EQ(rig.presented, std::vector<std::string>{kControlLabel});
  EXPECT_TRUE(rig.windows->recording_result_close_allowed(kControlLabel));
}

}  // namespace
}  // namespace velmora::recording::windows
