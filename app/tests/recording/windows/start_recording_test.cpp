#include "recording/start/start_recording.h"

#include <gtest/gtest.h>

#include <filesystem>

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

namespace velmora::recording::start {
namespace {

using core::json::Json;
using platform::types::CaptureKind;
using platform::types::CaptureRequest;
using platform::types::PermissionStatus;
using windows::kBorderLabel;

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
  velmora::capture::session::testing::ScratchFolder scratch;
  std::shared_ptr<velmora::commands::AppState> state;
  std::shared_ptr<windows::testing::FakeShell> shell = std::make_shared<windows::testing::FakeShell>();
  std::shared_ptr<capture::overlay::testing::FakeWindows> overlays = std::make_shared<capture::overlay::testing::FakeWindows>();
  std::shared_ptr<FixedPermissions> permissions = std::make_shared<FixedPermissions>();
  shell::dock::Dock dock{[](std::function<void()> task) { task(); return true; }, [](shell::dock::ActivationPolicy) {}};
  asio::thread_pool blocking{1};

  Start() {
    ::setenv("XDG_CACHE_HOME", scratch.path().c_str(), 1);
    // The one-shot helper answers a desktop without devices, where nothing
    // withholds Input Monitoring.
    ::setenv("VELMORA_FAKE_ONESHOT", "no-devices", 1);
    state = std::make_shared<velmora::commands::AppState>();
    state->helper.set_for_testing(
        std::filesystem::canonical(VELMORA_FIXTURE_DIR "/../../app/tests/fakes/velmora-native-oneshot"));
    platform::types::CaptureContextPayload context;
    context.displays = {capture::testing::display("D", {0, 0, 1920, 1080}, 1)};
    context.displays[0].is_primary = true;
    EXPECT_TRUE(state->capture_session.prepare(core::Uuid::v4().to_string(), context, "D"));
    state->shell.set(std::make_shared<delivery_testing::FakeShell>());
    state->permission_sources.set(permissions);
    auto services = std::make_shared<capture::overlay::CaptureServices>();
    services->windows = overlays;
    state->capture_services = services;
    windows::RecordingWindowsHost host;
    host.shell = shell;
    host.dock = &dock;
    host.status = [] { return windows::SnapshotRead{std::nullopt}; };
    host.recording_title = [] { return std::string("Velmora Recording"); };
    host.editor_title = [] { return std::string("Velmora Editor"); };
    windows::install_recording_windows(state, std::make_shared<windows::RecordingWindows>(std::move(host)));
  }
  ~Start() {
    blocking.join();
    ::unsetenv("VELMORA_FAKE_ONESHOT");
  }

  std::expected<Json, CommandError> start(CaptureRequest request, Json settings) {
    return capture::testing::run_command(
        start_recording(state, blocking.get_executor(), std::move(request), std::move(settings)));
  }
  bool border_built() const {
    return std::find(shell->steps.begin(), shell->steps.end(), std::string("build recording-border Velmora Recording Border")) !=
           shell->steps.end();
  }
};

CaptureRequest region(double x, double y, double width, double height) {
  return {CaptureKind::region, "D", std::nullopt, {x, y, width, height}};
}

Json settings_with(std::function<void(types::RecordingSettings&)> change) {
  types::RecordingSettings settings;
  change(settings);
  return types::to_json(settings);
}

Json plain_settings() {
  return settings_with([](types::RecordingSettings&) {});
}

Json error_of(const std::expected<Json, CommandError>& answer) {
  return answer ? Json("no error") : answer.error().to_json();
}

Json error_json(const char* code, const char* message) {
  return Json{{"code", code}, {"message", message}, {"recoverable", true}};
}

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
    EXPECT_TRUE(start.shell->steps.empty()) << start.shell->steps.front();
  }
}

TEST(StartRecording, MicrophoneWithoutADeviceIdIsOnlyAPermissionQuestion) {
  Start start;
  start.permissions->camera_status = PermissionStatus::denied;
  auto answer = start.start(region(100, 100, 800, 600), settings_with([](auto& s) { s.microphone = true; }));
  // It got past the devices and the permission: the border was shown and,
  // without a provider, closed again.
  EXPECT_TRUE(start.border_built());
  EXPECT_EQ(error_of(answer), error_json("recordingFailed",
                                         "The native recording service is unavailable. Finalized segments were preserved."));
}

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
    platform::testing::RunningSession running(kind);
    Start start;
    const auto session = start.state->capture_session.id();
    ASSERT_TRUE(session);
    const auto recorded = capture::overlay::overlay_label(*session, "D");
    const auto other = capture::overlay::overlay_label(*session, "E");
    const auto third = capture::overlay::overlay_label(*session, "F");
    ASSERT_TRUE(recorded && other && third);
    start.overlays->add(*other);
    start.overlays->add(*recorded);
    start.overlays->add(*third);
    // Without a recorder the start fails after the step that withdraws them.
    auto answer = start.start(region(100, 100, 800, 600), plain_settings());
    EXPECT_EQ(error_of(answer), error_json("recordingFailed",
                                           "The native recording service is unavailable. Finalized segments were preserved."));
    std::vector<std::string> seen;
    for (const auto& call : start.overlays->calls())
      if (call.starts_with("withdraw ") || call.starts_with("show ") || call.starts_with("focus ")) seen.push_back(call);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withdrawn_overlays_after(c.status, "s1"), c.wanted);
  }
}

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
