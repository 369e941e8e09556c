/*
 * Tables of inputs and expected results pin down how an overlay window is named, addressed and
 * placed. A display id is first made fit for a label, the label joins it to the capture session's
 * UUID, and the reverse functions read the session back and test a label against a display. The
 * route tests compare whole strings, so the order of the query parameters is part of what is
 * fixed. The last tests cover the window level and the choice of the display a capture starts on.
 */
#include "capture/overlay/capture_labels.h"

#include <gtest/gtest.h>

#include "../capture_test_support.h"

namespace velmora::capture::overlay {
namespace {

constexpr const char* kSession = "0b5e6f7a-1c2d-4e3f-8a9b-0c1d2e3f4a5b";
// The same UUID as it appears in a query: the encoder escapes hyphens too, so each one becomes
// %2D. Labels carry the plain form.
constexpr const char* kEncodedSession = "0b5e6f7a%2D1c2d%2D4e3f%2D8a9b%2D0c1d2e3f4a5b";

// A byte outside letters, digits and the hyphen becomes an underscore and its two lower-case hex
// digits. The underscore is escaped as well, so x_y gives x_5fy and an id that already looks
// escaped stays distinct from one that was escaped. An empty id or one of 65 letters gives no
// result; 64 letters still pass.
TEST(CaptureLabels, SanitisedDisplayIds) {
  struct Case {
    std::string id;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"1", "1"},
      {"a b", "a_20b"},
      {"HDMI-1", "HDMI-1"},
      {"x_y.z", "x_5fy_2ez"},
      {"\xc3\xa9", "_c3_a9"},  // one escape per byte of a two-byte character
      {"", std::nullopt},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(sanitized_display_id(c.id), c.expected);
  }
}

TEST(CaptureLabels, LabelsNeedAUuidAndASanitisableDisplay) {
  EXPECT_EQ(overlay_label(kSession, "a b"), std::string("capture-") + kSession + "-a_20b");
  EXPECT_EQ(overlay_label("not-a-uuid", "1"), std::nullopt);
  EXPECT_EQ(overlay_label(kSession, ""), std::nullopt);
  EXPECT_EQ(overlay_label(kSession, std::string(65, 'd')), std::nullopt);
}

// Matching starts from the raw display id and compares its escaped form. Passing a_20b for a label
// that ends in a_20b therefore fails, as the id would itself become a_5f20b.
TEST(CaptureLabels, LabelsAreReadBackAndMatchedToTheirDisplay) {
  const std::string label = std::string("capture-") + kSession + "-a_20b";
  EXPECT_EQ(capture_session_of_label(label), kSession);
  struct Case {
    std::string label;
    std::string display;
    bool matches;
  };
  const Case cases[] = {
      {label, "a b", true},
      {label, "a_20b", false},  // the unsanitised form is what must be carried
      {std::string("capture-") + kSession + "-1", "1", true},
      {std::string("capture-") + kSession + "-1", "2", false},
      {"capture-0b5e6f7a-1c2d-4e3f-8a9b-0c1d2e3f4a5Z-1", "1", false},  // not a UUID
      {std::string("capture-") + kSession + "-", "1", false},
      {std::string("capture-") + kSession + "x1", "1", false},
      {"capture-prewarm", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " / " + c.display);
    EXPECT_EQ(capture_editor_matches_display(c.label, c.display), c.matches);
  }
  EXPECT_EQ(capture_session_of_label("capture-short"), std::nullopt);
}

TEST(CaptureLabels, Routes) {
  using capture::recent_region::RepeatIssue;
  const std::string base = std::string("index.html?view=capture&displayId=1&workflow=");
  struct Case {
    const char* name;
    std::string display;
    CaptureWorkflow workflow;
    std::optional<RepeatLaunch> repeat;
    // Screenshot and text routes ask for a frozen frame even when this is false; a recording route
    // needs it to be true.
    bool force_freeze;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"screenshot", "1", CaptureWorkflow::screenshot, std::nullopt, false,
       base + "screenshot&captureSession=" + kEncodedSession + "&freezeFrame=1"},
      {"text", "1", CaptureWorkflow::text, std::nullopt, false,
       base + "text&captureSession=" + kEncodedSession + "&freezeFrame=1"},
      {"recording has no frozen frame", "1", CaptureWorkflow::recording, std::nullopt, false,
       base + "recording&captureSession=" + kEncodedSession},
      {"recording over an opaque desktop", "1", CaptureWorkflow::recording, std::nullopt, true,
       base + "recording&captureSession=" + kEncodedSession + "&freezeFrame=1"},
      {"display id encoded as is", "a b", CaptureWorkflow::recording, std::nullopt, false,
       std::string("index.html?view=capture&displayId=a%20b&workflow=recording&captureSession=") + kEncodedSession},
      {"repeat issue", "1", CaptureWorkflow::screenshot, RepeatLaunch{RepeatIssue::display_changed}, false,
       base + "screenshot&captureSession=" + kEncodedSession + "&launch=repeat&repeatIssue=displayChanged&freezeFrame=1"},
      {"repeat target", "1", CaptureWorkflow::screenshot,
       RepeatLaunch{capture::testing::region("1", {1, 2, 3, 4})}, false,
       base + "screenshot&captureSession=" + kEncodedSession +
           "&launch=repeat&repeatTarget="
           "%7B%22kind%22%3A%22region%22%2C%22displayId%22%3A%221%22%2C%22windowId%22%3Anull%2C%22rectPoints%22%3A%7B"
           "%22x%22%3A1%2C%22y%22%3A2%2C%22width%22%3A3%2C%22height%22%3A4%7D%7D&freezeFrame=1"},
      {"no display id", "", CaptureWorkflow::screenshot, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlay_url(c.display, c.workflow, kSession, c.repeat, c.force_freeze), c.expected);
  }
  EXPECT_EQ(overlay_url("1", CaptureWorkflow::screenshot, kSession, std::nullopt, false, true),
            base + "screenshot&captureSession=" + kEncodedSession + "&freezeFrame=1&opaque=1");
  EXPECT_EQ(with_initial_display("r", "a-1"), "r&initialDisplayId=a%2D1");
}

TEST(CaptureLabels, LevelsStayAboveTheDisplaysWindows) {
  // A level is one above the highest layer but at least 26: layer 30 gives 31, layer 3 gives 26.
  // Layer 2147483629 still gives 2147483630; a layer already at that value falls back to 26
  // instead of going higher.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {30, 31}, {3, 26}, {25, 26}, {24, 26}, {20, 26}, {26, 27}, {-5, 26}, {2'147'483'629, 2'147'483'630},
      {2'147'483'630, 26},
  };
  for (auto [layer, level] : cases) {
    SCOPED_TRACE(layer);
    EXPECT_EQ(overlay_level(layer), level);
  }
}

TEST(CaptureLabels, HighestLayerCountsOnlyCandidatesOnThatDisplay) {
  platform::types::CaptureContextPayload context;
  auto window = [](std::string display, std::int32_t layer, bool on_screen) {
    platform::types::WindowInfo w;
    w.id = "w";
    w.display_id = std::move(display);
    w.frame_points = {0, 0, 100, 100};
    w.layer = layer;
    w.is_on_screen = on_screen;
    return w;
  };
  // For display 1 the off-screen window at 40 and the one at 25 are both left out, so 3 is the
  // answer. Layer 90 does count on display 2, so high layers as such are not excluded. A display
  // with no windows gives 0.
  context.windows = {window("1", 3, true), window("1", 40, false), window("1", 25, true), window("2", 90, true)};
  EXPECT_EQ(highest_window_layer(context, "1"), 3);
  EXPECT_EQ(highest_window_layer(context, "2"), 90);
  EXPECT_EQ(highest_window_layer(context, "3"), 0);
}

TEST(CaptureLabels, InitialDisplayFollowsItsRules) {
  platform::types::CaptureContextPayload context;
  // L covers x from -100 up to 0, P from 0 up to 100 and R from 100 up to 200. The pointer at 100
  // belongs to R and the one at -100 to L, since a left edge is inside and a right edge is not.
  context.displays = {capture::testing::display("L", {-100, 0, 100, 100}, 1),
                      capture::testing::display("P", {0, 0, 100, 100}, 1),
                      capture::testing::display("R", {100, 0, 100, 100}, 1)};
  context.displays[1].is_primary = true;
  struct Case {
    const char* name;
    std::optional<PointerPoint> pointer;
    std::optional<std::string> frontmost;
    std::optional<std::string> expected;
  };
  // No ordered comparison with NaN holds, so this pointer is on no display and the next rule
  // applies.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"under the pointer", PointerPoint{150, 50}, "L", "R"},
      {"right and bottom edges are outside", PointerPoint{100, 50}, "L", "R"},
      {"negative origin", PointerPoint{-100, 0}, std::nullopt, "L"},
      {"pointer outside: front-most window", PointerPoint{500, 500}, "L", "L"},
      {"front-most display not listed: primary", PointerPoint{nan, 0}, "Z", "P"},
      {"nothing known: primary", std::nullopt, std::nullopt, "P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(initial_display(context, c.pointer, c.frontmost), c.expected);
  }
  // With no primary marked, the first display listed is the last resort; with no displays at all,
  // neither the pointer nor the front-most id yields one.
  context.displays[1].is_primary = false;
  EXPECT_EQ(initial_display(context, std::nullopt, std::nullopt), "L");
  context.displays.clear();
  EXPECT_EQ(initial_display(context, PointerPoint{0, 0}, "L"), std::nullopt);
}

}  // namespace
}  // namespace velmora::capture::overlay
