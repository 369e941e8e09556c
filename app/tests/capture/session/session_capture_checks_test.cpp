/*
 * Checks the two gates in front of a capture. validate_capture_request compares a request with a
 * current picture of displays and windows, and validate_frozen_capture_owner compares an overlay
 * window's label with a capture session and, when given, a display. Both tests run a table of
 * cases and also pin the exact error record, since a refusal has the same text whatever its cause.
 */
#include "capture/session/capture_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::capture::session {
namespace {

using platform::types::CaptureContextPayload;
using platform::types::CaptureKind;
using platform::types::CaptureRequest;
using platform::types::DisplayInfo;
using platform::types::Rect;
using platform::types::WindowInfo;

// Display 2 lies left of the origin and ends at x = 0, which makes negative coordinates valid
// there. The window "hidden" has the same display and frame as w1, so the case that uses it can
// fail on is_on_screen alone.
CaptureContextPayload context() {
  CaptureContextPayload out;
  out.displays.push_back(DisplayInfo{.id = "1", .frame_points = {0, 0, 1920, 1080}, .scale_factor = 1, .pixel_size = {1920, 1080}});
  out.displays.push_back(DisplayInfo{.id = "2", .frame_points = {-1280, 0, 1280, 1024}, .scale_factor = 1, .pixel_size = {1280, 1024}});
  out.windows.push_back(WindowInfo{.id = "w1", .display_id = "1", .title = "Editor", .frame_points = {10, 20, 800, 600}, .is_on_screen = true});
  out.windows.push_back(WindowInfo{.id = "hidden", .display_id = "1", .frame_points = {10, 20, 800, 600}, .is_on_screen = false});
  return out;
}

TEST(CaptureChecks, TheTargetMustStillBeThereUnchanged) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    CaptureRequest request;
    bool passes;
  };
  // Edges are compared with a small tolerance. The second region starts at -0.0000009 and ends at
  // -0.0000009 + 1920.0000018 = 1920.0000009, so it overshoots by 0.0000009 on each side and
  // passes. The third ends at 1920.00001, an overshoot of 0.00001, and is refused. The unchanged
  // window may likewise differ by 0.0000005, while a move of one point is refused.
  const Case cases[] = {
      {"region inside", {CaptureKind::region, "1", std::nullopt, {100, 100, 50, 50}}, true},
      {"region touching the edge within tolerance", {CaptureKind::region, "1", std::nullopt, {-0.0000009, 0, 1920.0000018, 1080}}, true},
      {"region past the edge", {CaptureKind::region, "1", std::nullopt, {0, 0, 1920.00001, 1080}}, false},
      {"region on a display left of the origin", {CaptureKind::region, "2", std::nullopt, {-1280, 0, 100, 100}}, true},
      {"region of zero width", {CaptureKind::region, "1", std::nullopt, {0, 0, 0, 10}}, false},
      {"region with an infinite coordinate", {CaptureKind::region, "1", std::nullopt, {inf, 0, 10, 10}}, false},
      {"region with a window id", {CaptureKind::region, "1", "w1", {0, 0, 10, 10}}, false},
      {"unknown display", {CaptureKind::region, "3", std::nullopt, {0, 0, 10, 10}}, false},
      {"window unchanged", {CaptureKind::window, "1", "w1", {10, 20.0000005, 800, 600}}, true},
      {"window moved", {CaptureKind::window, "1", "w1", {11, 20, 800, 600}}, false},
      {"window without id", {CaptureKind::window, "1", std::nullopt, {10, 20, 800, 600}}, false},
      {"window on another display", {CaptureKind::window, "2", "w1", {10, 20, 800, 600}}, false},
      {"window off screen", {CaptureKind::window, "1", "hidden", {10, 20, 800, 600}}, false},
      {"display", {CaptureKind::display, "2", std::nullopt, {-1280, 0, 1280, 1024}}, true},
      {"display with a window id", {CaptureKind::display, "1", "w1", {0, 0, 1920, 1080}}, false},
      {"display resized", {CaptureKind::display, "1", std::nullopt, {0, 0, 1280, 1024}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto checked = validate_capture_request(c.request, context());
    EXPECT_EQ(checked.has_value(), c.passes);
    if (!checked) {
      EXPECT_EQ(checked.error().to_json_text(),
                R"({"code":"invalidTarget","message":"The selected capture target changed. Select it again.","recoverable":true})");
    }
  }
}

TEST(CaptureChecks, OnlyTheSessionsOwnOverlayOwnsItsFrozenCapture) {
  // Written in lower case because the comparison with the label is exact: the same identifier in
  // capitals is refused below.
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string label;
    std::string session;
    std::optional<std::string> display;
    bool owner;
  };
  // An accepted label is "capture-", the session's UUID, "-" and the sanitized display id. A
  // hyphen stays as it is and a space becomes _20, so "HDMI-1 x" gives "HDMI-1_20x", while
  // "HDMI_2d1" does not match "HDMI-1". Without a display the suffix is not compared with one. An
  // empty suffix or one of 65 characters is refused even when it equals the display given, and so
  // is a session that is no UUID.
  const Case cases[] = {
      {"capture-" + id + "-1", id, "1", true},
      {"capture-" + id + "-1", id, std::nullopt, true},
      {"capture-" + id + "-2", id, "1", false},
      {"capture-" + id + "-HDMI_2d1", id, "HDMI-1", false},
      {"capture-" + id + "-HDMI-1_20x", id, "HDMI-1 x", true},
      {"capture-" + id + "-1", "0F8FAD5B-D9CB-469F-A165-70867728950E", std::nullopt, false},
      {"capture-" + id, id, std::nullopt, false},
      {"capture-" + id + "_1", id, std::nullopt, false},
      {"capture-0f8fad5b-d9cb-469f-a165-70867728950x-1", "0f8fad5b-d9cb-469f-a165-70867728950x", std::nullopt, false},
      {"history-" + id + "-1", id, std::nullopt, false},
      {"capture-" + id + "-", id, "", false},
      {"capture-" + id + "-" + std::string(65, '1'), id, std::string(65, '1'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " / " + c.display.value_or("-"));
    auto checked = validate_frozen_capture_owner(c.label, c.session, c.display);
    EXPECT_EQ(checked.has_value(), c.owner);
    if (!checked) {
      EXPECT_EQ(checked.error().to_json_text(),
                R"({"code":"invalidTarget","message":"The frozen capture session does not belong to this editor.","recoverable":false})");
    }
  }
  // Escaping works on bytes, not characters: space is 20, slash is 2f, and the accented letter's
  // two UTF-8 bytes become _c3 and _a9 separately.
  EXPECT_EQ(sanitized_display_id("a b/\xc3\xa9"), "a_20b_2f_c3_a9");
}

}  // namespace
}  // namespace velmora::capture::session
