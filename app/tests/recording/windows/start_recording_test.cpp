/*
 * Runs the start_recording command against fake windows, permissions and helper programs, and
 * checks the error it answers and which windows are left. Start prepares an AppState with one
 * display and a capture session; a test changes one piece of it and then sends a request and
 * settings. Devices, permission, a busy recorder and the target are checked before the recording
 * border is built, and a failure after that point has to close it again. One test installs a
 * working provider and turns the main loop by hand, to begin an exit between two window steps.
 * Start and some tests set process-wide environment variables, so they cannot run side by side in
 * one process.
 */
#include "recording/start/start_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <asio/thread_pool.hpp>

#include "../../capture/capture_fakes.h"
#include "../../capture/overlay/capture_start_fakes.h"
#include "../../delivery/delivery_test_support.h"
#include "../../platform/running_session.h"
#include "capture/overlay/capture_labels.h"
#include "commands/app_state.h"
#include "core/uuid.h"
#include "fake_recording_window_shell.h"
#include "recording/linux/recording_provider.h"
#include "recording/types/settings.h"
#include "recording/windows/installed_windows.h"
#include "recording/windows/start_dependencies.h"

namespace velmora::recording::start {
namespace {

using core::json::Json;
using platform::types::CaptureKind;
using platform::types::CaptureRequest;
using platform::types::PermissionStatus;
using windows::kBorderLabel;

// A test sets the two device statuses before the start. The other answers are fixed, so a refusal
// on permission can come only from the microphone or camera field the test changed.
class FixedPermissions final : public settings::permissions::PermissionSources {
 public:
  PermissionStatus microphone_status = PermissionStatus::granted;
  PermissionStatus camera_status = PermissionStatus::granted;
  bool display_reachable() override { return true; }
  bool accessibility_bus_reachable() override { return true; }
  PermissionStatus microphone() override { return microphone_status; }
  PermissionStatus camera() override { return camera_status; }
  PermissionStatus screenshot_grant() override { return PermissionStatus::not_determined; }
};

struct Start {
  // Declared first and so destroyed last: the cache folder outlives the state that was told to use
  // it.
  velmora::capture::session::testing::ScratchFolder scratch;
  std::shared_ptr<velmora::commands::AppState> state;
  std::shared_ptr<windows::testing::FakeShell> shell = std::make_shared<windows::testing::FakeShell>();
  std::shared_ptr<capture::overlay::testing::FakeWindows> overlays = std::make_shared<capture::overlay::testing::FakeWindows>();
  std::shared_ptr<FixedPermissions> permissions = std::make_shared<FixedPermissions>();
  // This is the shell installed in AppState, whose main loop MainTurns replaces. It is separate
  // from `shell` above, which logs the steps of the recording windows.
  std::shared_ptr<delivery_testing::FakeShell> desktop = std::make_shared<delivery_testing::FakeShell>();
  shell::dock::Dock dock{[](std::function<void()> task) { task(); return true; }, [](shell::dock::ActivationPolicy) {}};
  asio::thread_pool blocking{1};

  Start() {
    ::setenv("XDG_CACHE_HOME", scratch.path().c_str(), 1);
    // The one-shot helper answers a desktop without devices, where nothing
    // withholds Input Monitoring.
    ::setenv("VELMORA_FAKE_ONESHOT", "no-devices", 1);
    // Created after the environment is set, so whatever the state reads from it, now or later,
    // leads to the scratch folder and the fake helper.
    state = std::make_shared<velmora::commands::AppState>();
    state->helper.set_for_testing(
        std::filesystem::canonical(VELMORA_FIXTURE_DIR "/../../app/tests/fakes/velmora-native-oneshot"));
    // One primary display, "D", of 1920x1080 at scale 1. The requests from region() name the same
    // display, so their target check passes unless the area itself is wrong.
    platform::types::CaptureContextPayload context;
    context.displays = {capture::testing::display("D", {0, 0, 1920, 1080}, 1)};
    context.displays[0].is_primary = true;
    EXPECT_TRUE(state->capture_session.prepare(core::Uuid::v4().to_string(), context, "D"));
    state->shell.set(desktop);
    state->permission_sources.set(permissions);
    auto services = std::make_shared<capture::overlay::CaptureServices>();
    services->windows = overlays;
    state->capture_services = services;
    // Nothing is set here for archiving or presenting a completed recording, since the starts in
    // this file either fail or are cancelled.
    windows::RecordingWindowsHost host;
    host.shell = shell;
    host.dock = &dock;
    host.status = [] { return windows::SnapshotRead{std::nullopt}; };
    host.recording_title = [] { return std::string("Velmora Recording"); };
    host.editor_title = [] { return std::string("Velmora Editor"); };
    windows::install_recording_windows(state, std::make_shared<windows::RecordingWindows>(std::move(host)));
  }
  ~Start() {
    // Waits for blocking work still under way before the members it may use are destroyed.
    blocking.join();
    ::unsetenv("VELMORA_FAKE_ONESHOT");
  }

  std::expected<Json, CommandError> start(CaptureRequest request, Json settings) {
    return capture::testing::run_command(
        start_recording(state, blocking.get_executor(), std::move(request), std::move(settings)));
  }
  // Looks in the log and not at the open windows, so it stays true after the border has been
  // closed. Together with has_window it tells "built, then closed" from "not built at all".
  bool border_built() const {
    return std::find(shell->steps.begin(), shell->steps.end(), std::string("build recording-border Velmora Recording Border")) !=
           shell->steps.end();
  }
};

CaptureRequest region(double x, double y, double width, double height) {
  return {CaptureKind::region, "D", std::nullopt, {x, y, width, height}};
}

// Begins with the default settings, so a case states just what it changes. The command takes JSON,
// so a value it does not accept, such as a frame rate of 24, reaches the command's own check.
Json settings_with(std::function<void(types::RecordingSettings&)> change) {
  types::RecordingSettings settings;
  change(settings);
  return types::to_json(settings);
}

Json plain_settings() {
  return settings_with([](types::RecordingSettings&) {});
}

// A start that unexpectedly succeeds turns into a text no error equals. The comparison then fails
// visibly, where reading error() from a success would be undefined.
Json error_of(const std::expected<Json, CommandError>& answer) {
  return answer ? Json("no error") : answer.error().to_json();
}

// The errors expected in this file are all recoverable, so one that lost that flag would fail the
// comparison too.
Json error_json(const char* code, const char* message) {
  return Json{{"code", code}, {"message", message}, {"recoverable", true}};
}

// Each case must be turned down before any window step is taken. The settings and the permissions
// are varied separately: a named device that is not listed is an invalid target, while a missing
// grant has its own error for each device.
TEST(StartRecording, RefusalsBeforeTheBorderChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Start&)> arrange;
    Json settings;
    Json error;
  } cases[] = {
      {"unlisted microphone", {}, settings_with([](auto& s) {
         s.microphone = true;
         s.microphone_device_id = "alsa_input.usb";
       }),
       error_json("invalidTarget", "The recording selection or action is no longer valid.")},
      {"unlisted camera", {}, settings_with([](auto& s) {
         s.camera = true;
         s.camera_device_id = "/dev/video7";
       }),
       error_json("invalidTarget", "The recording selection or action is no longer valid.")},
      {"microphone without a source", [](Start& s) { s.permissions->microphone_status = PermissionStatus::restricted; },
       settings_with([](auto& s) { s.microphone = true; }),
       error_json("microphoneDenied", "Microphone access is required when microphone recording is enabled.")},
      {"camera without a device", [](Start& s) { s.permissions->camera_status = PermissionStatus::denied; },
       settings_with([](auto& s) { s.camera = true; }),
       error_json("cameraDenied", "Camera access is required when camera picture-in-picture is enabled.")},
      // Nothing of the recording under way is touched: no border, no preview stop.
      {"another recording under way",
       [](Start& s) {
         // Reserving the start marks this provider as busy without running a helper. A failed
         // assertion here leaves only the lambda, and the case then fails on its error instead.
         auto provider = linux::LinuxRecordingProvider::create(
             {}, std::make_shared<session::RecordingSessionStore>((s.scratch.path() / "recordings").string()));
         ASSERT_TRUE(provider->actor().reserve_start());
         s.state->recording_provider.install(provider);
       },
       plain_settings(), error_json("recordingBusy", "Another screen recording is already active.")},
      // The target check against the live context refuses it before the border.
      {"zero-width area", {}, plain_settings(),
       error_json("invalidTarget", "The selected capture target changed. Select it again.")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start start;
    if (c.arrange) c.arrange(start);
    auto request = std::string(c.name) == "zero-width area" ? region(100, 100, 0, 600) : region(100, 100, 800, 600);
    EXPECT_EQ(error_of(start.start(request, c.settings)), c.error);
    EXPECT_FALSE(start.border_built());
    // The log must hold nothing, not merely no border. Reading front() is fine because the message
    // is evaluated only when the check fails, and then the log has an entry.
    EXPECT_TRUE(start.shell->steps.empty()) << start.shell->steps.front();
  }
}

TEST(StartRecording, MicrophoneWithoutADeviceIdIsOnlyAPermissionQuestion) {
  Start start;
  // The camera is denied but not switched on in the settings, so its status must not matter to
  // this start.
  start.permissions->camera_status = PermissionStatus::denied;
  auto answer = start.start(region(100, 100, 800, 600), settings_with([](auto& s) { s.microphone = true; }));
  // It got past the devices and the permission: the border was shown and,
  // without a provider, closed again.
  EXPECT_TRUE(start.border_built());
  EXPECT_EQ(error_of(answer), error_json("recordingFailed",
                                         "The native recording service is unavailable. Finalized segments were preserved."));
}

// The border has to be in the log and yet be gone, which shows it was built and then closed. A
// frame rate of 24 is refused only at this stage, unlike an unlisted device. The surface failure
// is set in the overlays' fake, the click-through and show failures in the recording windows' one.
TEST(StartRecording, FailuresAfterTheBorderCloseIt) {
  struct Case {
    const char* name;
    std::function<void(Start&)> arrange;
    Json settings;
    Json error;
  } cases[] = {
      {"settings refused", {}, settings_with([](auto& s) { s.frame_rate = 24; }),
       error_json("invalidTarget", "The recording selection or action is no longer valid.")},
      {"no recording provider", {}, plain_settings(),
       error_json("recordingFailed", "The native recording service is unavailable. Finalized segments were preserved.")},
      {"overlay configuration", [](Start& s) { s.overlays->failing.insert("surface"); }, plain_settings(),
       error_json("captureUnavailable", "A capture overlay could not join the active desktop space.")},
      {"click-through", [](Start& s) { s.shell->failing.insert("click-through"); }, plain_settings(),
       error_json("captureUnavailable", "The recording border could not be shown.")},
      {"show", [](Start& s) { s.shell->failing.insert("show"); }, plain_settings(),
       error_json("captureUnavailable", "The recording border could not be shown.")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start start;
    if (c.arrange) c.arrange(start);
    EXPECT_EQ(error_of(start.start(region(100, 100, 800, 600), c.settings)), c.error);
    EXPECT_TRUE(start.border_built());
    EXPECT_FALSE(start.shell->has_window(kBorderLabel));
  }
}

// A Wayland compositor streams our overlays with the rest of its output: they
// are taken off the screen before the recorder is asked to start, and a start
// that fails brings every one of them back, the recorded output's last and
// with the keyboard. On X11 the recorder keeps them out itself and they stay.
TEST(StartRecording, OverlaysLeaveAWaylandScreenBeforeTheRecorderAndAllComeBackWhenItFails) {
  for (const auto kind : {core::SessionKind::wayland, core::SessionKind::x11}) {
    SCOPED_TRACE(kind == core::SessionKind::wayland ? "wayland" : "x11");
    // Declared before Start, so the session kind is already in force when the state is constructed
    // and while the command runs.
    platform::testing::RunningSession running(kind);
    Start start;
    const auto session = start.state->capture_session.id();
    ASSERT_TRUE(session);
    const auto recorded = capture::overlay::overlay_label(*session, "D");
    const auto other = capture::overlay::overlay_label(*session, "E");
    const auto third = capture::overlay::overlay_label(*session, "F");
    ASSERT_TRUE(recorded && other && third);
    // The recorded output's overlay is added between the other two, so a restore that merely
    // followed the order of adding would not put it last. Only "D" is a display of the prepared
    // context; the other two are there as labels.
    start.overlays->add(*other);
    start.overlays->add(*recorded);
    start.overlays->add(*third);
    // Without a recorder the start fails after the step that withdraws them.
    auto answer = start.start(region(100, 100, 800, 600), plain_settings());
    EXPECT_EQ(error_of(answer), error_json("recordingFailed",
                                           "The native recording service is unavailable. Finalized segments were preserved."));
    // Keeps just the calls that take overlays off or bring them back; other calls in the log do
    // not matter here.
    std::vector<std::string> seen;
    for (const auto& call : start.overlays->calls())
      if (call.starts_with("withdraw ") || call.starts_with("show ") || call.starts_with("focus ")) seen.push_back(call);
    // Stays empty for X11, which therefore demands that no overlay was withdrawn, shown or
    // focused. For Wayland it is three withdrawals, the two other overlays shown, then the
    // recorded one shown and focused.
    std::vector<std::string> wanted;
    if (kind == core::SessionKind::wayland) {
      for (const auto& label : start.overlays->labels()) wanted.push_back("withdraw " + label);
      for (const auto& label : start.overlays->labels())
        if (label != *recorded) wanted.push_back("show " + label);
      wanted.push_back("show " + *recorded);
      wanted.push_back("focus " + *recorded);
    }
    EXPECT_EQ(seen, wanted);
    EXPECT_TRUE(start.overlays->has(*recorded) && start.overlays->has(*other) && start.overlays->has(*third));
  }
}

// After the command answered, the recording's status decides what becomes of
// the withdrawn overlays.
TEST(StartRecording, WithdrawnOverlaysWaitForTheStartThenComeBackStayOffOrClose) {
  using types::RecordingPhase;
  // Only the session and the phase are filled in, since the decision is expected to rest on those
  // two.
  const auto snapshot = [](const char* session, RecordingPhase phase) {
    types::RecordingSnapshot s;
    s.session_id = session;
    s.phase = phase;
    return std::optional<types::RecordingSnapshot>(s);
  };
  struct Case {
    const char* name;
    std::optional<types::RecordingSnapshot> status;
    WithdrawnOverlays wanted;
  } cases[] = {
      {"starting: the share dialog may be up", snapshot("s1", RecordingPhase::starting), WithdrawnOverlays::wait},
      {"cancelled from the bar, not yet ended", snapshot("s1", RecordingPhase::cancelling), WithdrawnOverlays::wait},
      {"recording", snapshot("s1", RecordingPhase::recording), WithdrawnOverlays::stay_off},
      {"paused at once", snapshot("s1", RecordingPhase::paused), WithdrawnOverlays::stay_off},
      {"stopped at once", snapshot("s1", RecordingPhase::stopping), WithdrawnOverlays::stay_off},
      {"refused or failed", snapshot("s1", RecordingPhase::failed), WithdrawnOverlays::restore},
      {"cancelled", snapshot("s1", RecordingPhase::idle), WithdrawnOverlays::close},
      {"another recording's status", snapshot("s2", RecordingPhase::starting), WithdrawnOverlays::restore},
      {"no status", std::nullopt, WithdrawnOverlays::restore},
  };
  // While the outcome is open the overlays wait, and a recording that got under way keeps them
  // off. A failed start brings them back, and a cancelled one, seen as idle, closes them. The "s2"
  // row is in the starting phase and would wait if the session id were not compared as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withdrawn_overlays_after(c.status, "s1"), c.wanted);
  }
}

// A main loop of the test's own: tasks handed to the main thread wait here
// and run one per turn, on the test's thread, as the GTK loop runs them.
class MainTurns {
 public:
  explicit MainTurns(delivery_testing::FakeShell& desktop) {
    // Tasks arrive from the pool's threads while the test's thread takes them out, so the queue is
    // changed under the lock and a waiting turn is woken.
    desktop.main_loop = [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_all();
    };
  }
  // Runs `body` on a pool and turns the loop until it answers, calling
  // `after_turn` after each turn; then runs what is still waiting.
  template <class T>
  T run(asio::awaitable<T> body, const std::function<void()>& after_turn) {
    asio::thread_pool pool(2);
    auto answer = asio::co_spawn(pool, std::move(body), asio::use_future);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      // An empty wait is not a turn, so after_turn is skipped and the answer is looked at again.
      // The short wait inside turn() keeps this loop from spinning.
      if (!turn()) continue;
      after_turn();
    }
    // The order matters: the answer is fetched, the pool is joined so that it can post nothing
    // more, and only then is the queue emptied. Closing steps posted near the end therefore run
    // before the caller inspects the windows. after_turn is not called for them.
    T result = answer.get();
    pool.join();
    while (turn()) {
    }
    return result;
  }

 private:
  bool turn() {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !tasks_.empty(); })) return false;
      // The task is moved out and run after the lock is released, because it may post another
      // task, which would otherwise deadlock on the same mutex.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
};

// Stands in for velmora-native: the recorder fake for a recording, the
// one-shot fake for every other command.
std::filesystem::path helper_in(const std::filesystem::path& folder) {
  const auto fakes = std::filesystem::canonical(VELMORA_FIXTURE_DIR "/../../app/tests/fakes");
  const auto path = folder / "velmora-native";
  // The stream is a temporary, so the script is written and closed by the end of this statement,
  // before anything can run it. With `exec` the fake takes the place of the shell, so signals and
  // pipes reach it directly, and "$@" passes on the command word as well.
  std::ofstream(path) << "#!/bin/sh\ncase \"$1\" in\n  record) exec " << (fakes / "velmora-native-recorder")
                      << " \"$@\" ;;\n  *) exec " << (fakes / "velmora-native-oneshot") << " \"$@\" ;;\nesac\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The border and the bar are each built, realized and shown in main-loop
// turns of their own. The application may begin to close between any two:
// the steps that come after do nothing, the start fails, and what it built is
// gone once the loop has run what was left, with the recording it began
// cancelled.
TEST(StartRecording, WindowsAreBuiltOverSeveralTurnsAndAnExitBetweenThemLeavesNone) {
  using windows::kControlLabel;
  platform::testing::RunningSession running(core::SessionKind::x11);
  // The texts must equal the log entries exactly, as they are used both to pick window steps out
  // of the log and to name the moment of the exit. Other entries, such as moves, are ignored when
  // turns are counted.
  const std::vector<std::string> window_steps = {
      "build recording-border Velmora Recording Border", "realize recording-border", "show recording-border", "build recording-control Velmora Recording 460x96", "realize recording-control",
      "show recording-control"};
  // The exit comes after the turn that made the named step; none is a start
  // that is never stopped.
  for (const char* exit_after : {"", "build recording-border Velmora Recording Border", "realize recording-border",
                                 "show recording-border", "build recording-control Velmora Recording 460x96",
                                 "realize recording-control"}) {
    SCOPED_TRACE(std::string("exit after: ") + exit_after);
    Start start;
    // Replaces the one-shot fake that Start installed, since this start has to reach a recorder.
    // The scenario variable is set before the start so that the recorder process can inherit it.
    start.state->helper.set_for_testing(helper_in(start.scratch.path()));
    ::setenv("VELMORA_FAKE_RECORDER_SCENARIO", "interactive", 1);
    asio::thread_pool recorder_loops(2);
    linux::ProviderHost host;
    host.state = start.state;
    host.executor = recorder_loops.get_executor();
    host.diagnostic = [](std::string_view) {};
    auto provider = linux::LinuxRecordingProvider::create(
        std::move(host), std::make_shared<session::RecordingSessionStore>((start.scratch.path() / "recordings").string()));
    start.state->recording_provider.install(provider);

    MainTurns loop(*start.desktop);
    // Window steps in the turn they ran in; what ran once the exit began.
    std::vector<std::vector<std::string>> turns;
    // The number of log entries already assigned to a turn. After each turn the entries from here
    // to the end are the ones that turn added.
    std::size_t seen = 0;
    std::optional<std::size_t> exit_at;
    auto answer = loop.run(start_recording(start.state, start.blocking.get_executor(), region(100, 100, 800, 600),
                                           plain_settings()),
                           [&] {
                             std::vector<std::string> made;
                             for (; seen < start.shell->steps.size(); ++seen)
                               if (std::find(window_steps.begin(), window_steps.end(), start.shell->steps[seen]) !=
                                   window_steps.end())
                                 made.push_back(start.shell->steps[seen]);
                             if (!made.empty()) turns.push_back(made);
                             // The exit begins once, after the turn whose last window step is the
                             // named one. `exit_at` keeps the log's length at that moment, so each
                             // entry from that index on was made after the exit. The empty name
                             // matches no step and leaves the start undisturbed.
                             if (!exit_at && !made.empty() && made.back() == exit_after) {
                               exit_at = seen;
                               start.state->capture_services->closing->cancel();
                             }
                           });
    // Two window steps in one turn would leave no point between them where an exit could be
    // noticed, so each turn may hold just one.
    for (const auto& turn : turns) EXPECT_EQ(turn.size(), 1u) << turn.front() << " shared a turn";
    if (std::string(exit_after).empty()) {
      ASSERT_TRUE(answer) << error_of(answer).dump();
      EXPECT_EQ(turns.size(), window_steps.size());
      EXPECT_TRUE(start.shell->visible.contains(kBorderLabel) && start.shell->visible.contains(kControlLabel));
      // A successful start leaves a live recording that nothing else would end, so it is cancelled
      // here by the session id from the answer.
      EXPECT_TRUE(windows::start_dependencies::send_cancel(start.state, (*answer)["sessionId"].get<std::string>()));
    } else {
      ASSERT_TRUE(exit_at);
      EXPECT_FALSE(answer);
      // Steps that close or destroy may still follow the exit and are needed; what must not appear
      // is further building, realizing or showing.
      for (std::size_t i = *exit_at; i < start.shell->steps.size(); ++i) {
        const std::string& step = start.shell->steps[i];
        EXPECT_FALSE(step.starts_with("build") || step.starts_with("realize") || step.starts_with("show"))
            << step << " ran after the exit";
      }
      EXPECT_TRUE(start.shell->windows.empty()) << *start.shell->windows.begin() << " was left";
    }
    // The recording this start began ends: cancelled, by the start or here.
    for (int i = 0; i < 3000 && provider->live_session(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(provider->live_session());
    ::unsetenv("VELMORA_FAKE_RECORDER_SCENARIO");
  }
}

// The refused frame rate makes the start fail after the border was built. One metric event with a
// duration must be recorded all the same, so the sample cannot depend on the command succeeding.
TEST(StartRecording, SampleIsTakenAlsoWhenTheStartFails) {
  Start start;
  (void)start.start(region(100, 100, 800, 600), settings_with([](auto& s) { s.frame_rate = 24; }));
  auto events = start.state->metrics.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, bridge::MetricOperation::recording_start);
  EXPECT_TRUE(events[0].duration_ms.has_value());
}

}  // namespace
}  // namespace velmora::recording::start
