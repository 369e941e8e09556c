/*
 * Checks what the bridge answers to commands that report on the platform, the running session, the
 * shortcuts and the active capture context. Each test sends commands by name through a
 * BridgeHarness and compares the reply's value, for larger records as written JSON text, so that
 * the order of members counts too. Tests that depend on application state register it first,
 * change the returned object and call again, expecting the new answer. The first two tests
 * register no state at all.
 */
#include "commands/bridge_answers.h"

#include <gtest/gtest.h>

#include "bridge_harness.h"
#include "../platform/running_session.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using testing::BridgeHarness;

// `trusted` goes into the harness's constructor, so each row builds its own harness. It decides
// the accessibility answer: "granted" when true, "notDetermined" when false.
TEST(BridgeAnswers, PlatformAnswersNeedNoState) {
  struct Case {
    bool trusted;
    std::string command;
    Json expected;
  };
  const Case cases[] = {
      {true, "accessibility_status", "granted"},
      {false, "accessibility_status", "notDetermined"},
      {true, "hdr_supported", false},
      {true, "hdr_canvas_supported", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    BridgeHarness harness(c.trusted);
    auto answer = harness.call(c.command);
    EXPECT_TRUE(answer.reply.ok);
    EXPECT_EQ(answer.reply.value, c.expected);
  }
}

// Besides the session's name, the two records differ in three members: `windowRecording`,
// `clickFeedback` and `globalShortcuts` are true under X11 and false under Wayland.
TEST(BridgeAnswers, DesktopCapabilitiesListTheLinuxLayerOfTheSessionInOrder) {
  struct Case {
    core::SessionKind session;
    std::string expected;
  };
  const Case cases[] = {
      {core::SessionKind::x11,
       R"({"platform":"linux","session":"x11","screenshot":true,"recording":true,"windowRecording":true,)"
       R"("microphone":true,"systemAudio":true,"camera":true,"cursorCapture":true,"clickFeedback":true,)"
       R"("videoEditor":true,"globalShortcuts":true,"windowsGraphicsCaptureBackend":false,)"
       R"("wasapiSystemAudioBackend":false,"mediaFoundationRecordingBackend":false,)"
       R"("mediaFoundationEditorBackend":false})"},
      // Screenshots come from the desktop's Screenshot portal and recordings
      // from its ScreenCast portal, the pointer drawn by the desktop; no
      // window can be named and no click watched there.
      {core::SessionKind::wayland,
       R"({"platform":"linux","session":"wayland","screenshot":true,"recording":true,"windowRecording":false,)"
       R"("microphone":true,"systemAudio":true,"camera":true,"cursorCapture":true,"clickFeedback":false,)"
       R"("videoEditor":true,"globalShortcuts":false,"windowsGraphicsCaptureBackend":false,)"
       R"("wasapiSystemAudioBackend":false,"mediaFoundationRecordingBackend":false,)"
       R"("mediaFoundationEditorBackend":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(core::word(c.session)));
    BridgeHarness harness;
    platform::testing::RunningSession session(c.session);
    // The second call must give the same text as the first.
    for (int call = 0; call < 2; ++call) {
      auto answer = harness.call("desktop_capabilities");
      ASSERT_TRUE(answer.reply.ok);
      EXPECT_EQ(core::json::write(answer.reply.value).value(), c.expected);
    }
  }
}

// The flag is flipped between two calls on one harness, so an answer remembered from the first
// call would fail the second check.
TEST(BridgeAnswers, ShortcutStatusReadsTheFlag) {
  BridgeHarness harness;
  auto state = harness.register_state();
  EXPECT_EQ(harness.call("shortcut_status").reply.value, Json(false));
  state->shortcuts_ready.store(true);
  EXPECT_EQ(harness.call("shortcut_status").reply.value, Json(true));
}

// Before any status is set the answer is still a complete record, with the phase "absent" and an
// empty `triggers` object rather than null.
TEST(BridgeAnswers, GlobalShortcutBindingsAnswerThePortalsLastWord) {
  BridgeHarness harness;
  auto state = harness.register_state();
  EXPECT_EQ(core::json::write(harness.call("global_shortcut_bindings").reply.value).value(),
            R"({"phase":"absent","triggers":{}})");
  state->portal_shortcuts.set(shell::PortalShortcutsStatus{shell::PortalShortcutsPhase::bound, {{"capture", "Ctrl+Shift+A"}}});
  EXPECT_EQ(core::json::write(harness.call("global_shortcut_bindings").reply.value).value(),
            R"({"phase":"bound","triggers":{"capture":"Ctrl+Shift+A"}})");
}

// With no capture prepared the command fails with a structured, recoverable error record. Once
// `prepare` has succeeded, the same command returns the context.
TEST(BridgeAnswers, ActiveCaptureContext) {
  BridgeHarness harness;
  auto state = harness.register_state();
  auto idle = harness.call("active_capture_context");
  EXPECT_FALSE(idle.reply.ok);
  EXPECT_EQ(core::json::write(idle.reply.value).value(),
            R"({"code":"invalidTarget","message":"The capture selection or display layout is no longer active.","recoverable":true})");

  platform::types::CaptureContextPayload context;
  // Members left unset here show up in the expected text with their defaults: `isPrimary` is
  // false, and the element gets the kind "menuBar", an all-zero frame and a `zIndex` of 0.
  context.displays.push_back({.id = "1", .frame_points = {0, 0, 10, 10}, .scale_factor = 1, .pixel_size = {10, 10}});
  context.ui_elements.push_back({.id = "e", .display_id = "1", .label = "Menu"});
  ASSERT_TRUE(state->capture_session.prepare("c1", context, std::nullopt));
  // Reading the context does not use it up, so the second call gets the same record.
  for (int call = 0; call < 2; ++call) {
    auto live = harness.call("active_capture_context");
    ASSERT_TRUE(live.reply.ok);
    EXPECT_EQ(core::json::write(live.reply.value).value(),
              R"({"permission":"granted","displays":[{"id":"1","framePoints":{"x":0,"y":0,"width":10,"height":10},"scaleFactor":1,"pixelSize":{"width":10,"height":10},"isPrimary":false}],"windows":[],"uiElements":[{"id":"e","displayId":"1","label":"Menu","kind":"menuBar","framePoints":{"x":0,"y":0,"width":0,"height":0},"zIndex":0}]})");
  }
}

}  // namespace
}  // namespace velmora::commands
