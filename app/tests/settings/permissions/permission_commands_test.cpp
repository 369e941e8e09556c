/*
 * Calls permission commands by name through the delivery fixture and compares the JSON that comes
 * back, whether a status word or an error object. Screen, microphone, camera and accessibility
 * answers come from a PermissionSources object that each test installs in the shared state, while
 * speech and interaction answers come from a helper whose shell body the test supplies. Under
 * Wayland the screen answer also depends on a process-wide note of how the last capture went. The
 * speech, camera and screen requests share one permit, which status calls do not need.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "../../delivery/delivery_test_support.h"
#include "platform/portal_grant.h"
#include "settings/permissions/permission_sources.h"
#include "../../platform/running_session.h"

namespace velmora::settings::permissions {
namespace {

using delivery_testing::DeliveryFixture;
using core::json::Json;
namespace fs = std::filesystem;

// The fields are public so that a test can change an answer between calls while the state keeps
// the same shared object. Microphone and camera start with different values, which would show up a
// command that asks the wrong source.
class FixedSources final : public PermissionSources {
 public:
  bool display = true;
  PermissionStatus mic = PermissionStatus::granted;
  PermissionStatus cam = PermissionStatus::restricted;
  bool display_reachable() override { return display; }
  bool accessibility_bus_reachable() override { return false; }
  PermissionStatus microphone() override { return mic; }
  PermissionStatus camera() override { return cam; }
  PermissionStatus screenshot_grant() override { return stored_grant; }
  PermissionStatus stored_grant = PermissionStatus::not_determined;
};

TEST(PermissionCommands, InProcessAnswersFollowTheSources) {
  DeliveryFixture f;
  auto sources = std::make_shared<FixedSources>();
  f.state->permission_sources.set(sources);
  struct Case {
    bool display;
    const char* command;
    Json expected;
    // Rows that name no session run under X11; just the last one asks for Wayland.
    core::SessionKind session = core::SessionKind::x11;
  };
  // Without a display the status is a plain word, but the request fails with this error, so the
  // expected value is Json to hold either form.
  const Json not_effective = Json::parse(
      R"({"code":"permissionDenied","message":"Screen capture authorization is not effective.","recoverable":true})");
  using enum core::SessionKind;
  const Case cases[] = {
      {true, "screen_capture_status", "granted"},
      {false, "screen_capture_status", "notDetermined"},
      {true, "request_screen_permission", "granted"},
      {false, "request_screen_permission", not_effective},
      {true, "microphone_status", "granted"},
      {true, "request_microphone_permission", "granted"},
      {true, "camera_status", "restricted"},
      {true, "request_camera_permission", "restricted"},
      {true, "request_accessibility_permission", "notDetermined"},
      {true, "microphone_status", "granted", wayland},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.display ? "" : " without display") + " in " +
                 std::string(core::word(c.session)));
    sources->display = c.display;
    // Declared inside the loop so that one row's session is destroyed before the next row creates
    // its own.
    platform::testing::RunningSession session(c.session);
    EXPECT_EQ(f.call(c.command, Json::object()).reply.value, c.expected);
  }
  EXPECT_EQ(f.call("open_camera_settings", Json::object()).reply.value,
            Json::parse(R"({"code":"internal","message":"Desktop settings could not be opened.","recoverable":true})"));
}

// In a Wayland session the screen row says what the Screenshot portal's grant
// holds: as this run's last frozen capture met it, else as the desktop's
// permission store keeps it. A request answers what it finds: the desktop's
// own dialogs ask at the first capture and the first recording.
TEST(PermissionCommands, WaylandScreenStatusIsThePortalGrant) {
  DeliveryFixture f;
  auto sources = std::make_shared<FixedSources>();
  f.state->permission_sources.set(sources);
  platform::testing::RunningSession session(core::SessionKind::wayland);
  using enum PermissionStatus;
  struct Case {
    const char* name;
    PermissionStatus stored;
    // An empty value means that no capture has reported anything in this run, so the stored grant
    // decides.
    std::optional<PermissionStatus> noted;
    const char* expected;
  };
  // A noted result wins over the stored one in both directions: stored granted with noted denied
  // gives denied, and the reverse gives granted. With neither known the word is restricted, not
  // notDetermined.
  const Case cases[] = {
      {"nothing known yet", not_determined, std::nullopt, "restricted"},
      {"stored grant", granted, std::nullopt, "granted"},
      {"stored refusal", denied, std::nullopt, "denied"},
      {"a capture came through", not_determined, granted, "granted"},
      {"the portal refused after a stored grant", granted, denied, "denied"},
      {"a capture came through after a stored refusal", denied, granted, "granted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The note outlives the fixture and the loop pass, so it must be cleared before a row may set
    // its own.
    platform::testing::forget_portal_screenshot();
    if (c.noted) platform::note_portal_screenshot(*c.noted);
    sources->stored_grant = c.stored;
    EXPECT_EQ(f.call("screen_capture_status", Json::object()).reply.value, c.expected);
    const Json requested = f.call("request_screen_permission", Json::object()).reply.value;
    // A request has no word for a refusal: denied and restricted both come back as a
    // permissionDenied error.
    if (std::string_view(c.expected) == "granted") EXPECT_EQ(requested, "granted");
    else EXPECT_EQ(requested["code"], "permissionDenied") << requested.dump();
  }
  // Otherwise the last row's granted note would leak into later tests in the same process.
  platform::testing::forget_portal_screenshot();
}

TEST(PermissionCommands, OneRequestAtATimeWhileStatusCallsGoOn) {
  DeliveryFixture f;
  f.state->permission_sources.set(std::make_shared<FixedSources>());
  const std::string started = f.temp.file("started");
  const std::string release = f.temp.file("release");
  // The helper reports its start through one file and then waits for the other, so the speech
  // request holds the permit for as long as the test needs, without guessing at timings.
  f.set_helper("touch '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n" +
               R"(echo '{"schemaVersion":1,"ok":true,"data":{"permission":"denied"},"error":null}')");
  // The async policy matters: a deferred call would not start until get(), and the loop below
  // would wait forever for the started file.
  auto speech = std::async(std::launch::async, [&] { return f.call("request_speech_permission", Json::object()); });
  while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Json busy =
      Json::parse(R"({"code":"permissionBusy","message":"Another permission request is in progress.","recoverable":true})");
  // The refusal must come at once. A request that queued for the permit would hang here, because
  // the helper is released further down.
  EXPECT_EQ(f.call("request_camera_permission", Json::object()).reply.value, busy);
  EXPECT_EQ(f.call("request_screen_permission", Json::object()).reply.value, busy);
  EXPECT_EQ(f.call("camera_status", Json::object()).reply.value, "restricted");
  // This has to come before get(), which waits for the helper to finish.
  history::test_support::write_file(release, "");
  EXPECT_EQ(speech.get().reply.value, "denied");
  // The permit is back.
  EXPECT_EQ(f.call("request_camera_permission", Json::object()).reply.value, "restricted");
}

TEST(PermissionCommands, HelperRepliesOtherThanAPermissionAreRecordingFailures) {
  DeliveryFixture f;
  // One error covers a wrong schema version, an error reply, a missing permission and text that is
  // not JSON; the helper's own error code and message are not passed on.
  const Json failed = Json::parse(
      R"({"code":"recordingFailed","message":"The native recording service is unavailable. Finalized segments were preserved.","recoverable":true})");
  struct Case {
    const char* name;
    std::string body;
    Json expected;
  };
  const Case cases[] = {
      {"granted", R"(echo '{"schemaVersion":1,"ok":true,"data":{"permission":"granted"},"error":null}')", "granted"},
      {"schema 2", R"(echo '{"schemaVersion":2,"ok":true,"data":{"permission":"granted"},"error":null}')", failed},
      {"error reply",
       R"(echo '{"schemaVersion":1,"ok":false,"data":null,"error":{"code":"internalError","message":"x","recoverable":true}}')",
       failed},
      {"no permission", R"(echo '{"schemaVersion":1,"ok":true,"data":{},"error":null}')", failed},
      {"garbage", "echo hello", failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The status command and the request run the same body, so both must judge the reply alike.
    f.set_helper(c.body);
    EXPECT_EQ(f.call("speech_permission_status", Json::object()).reply.value, c.expected);
    EXPECT_EQ(f.call("request_interaction_permission", Json::object()).reply.value, c.expected);
  }
  // A helper that cannot be started gives the same error as one that answers badly.
  f.state->helper.set_for_testing(f.temp.path() / "no-such-helper");
  EXPECT_EQ(f.call("interaction_permission_status", Json::object()).reply.value, failed);
}

}  // namespace
}  // namespace velmora::settings::permissions
