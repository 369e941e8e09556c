// Pin identity and the size arithmetic: base and minimum sizes from the image,
// and zooming within the work area and above the minimum.

#include <gtest/gtest.h>

#include <cmath>

#include "results/pins/pins.h"

namespace velmora::results::pins {
namespace {

// Roomy enough that the work area does not limit the zooms using it, leaving the minimum and the
// step factor to decide.
constexpr Size kScreen{1920, 1080};

TEST(PinSizes, BaseAndMinimumFollowTheImage) {
  struct Case {
    std::uint32_t width, height;
    Size base, minimum;
  };
  // The base fits the image within 720x700 without enlarging it: 100x1400 is halved to 50x700. The
  // minimum is 160x120, cut per side to the base where that is smaller, hence 50x120. An empty
  // image counts as 1x1, so no side is ever zero.
  const Case cases[] = {
      {1600, 1000, {720, 450}, {160, 120}},
      {400, 300, {400, 300}, {160, 120}},
      {100, 80, {100, 80}, {100, 80}},
      {100, 1400, {50, 700}, {50, 120}},
      {0, 0, {1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Size base = base_size(image_size(c.width, c.height));
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(minimum_size(base), c.minimum);
  }
}

TEST(PinSizes, ZoomingOutStopsAtTheMinimumInProportion) {
  const Size base{720, 450};
  Size current = base;
  std::vector<Size> steps;
  // Five steps of 0.8 bring the height to 147.456; the sixth would give about 118 and stops at
  // 120. Eight passes therefore also show that further steps change nothing.
  for (int i = 0; i < 8; ++i) {
    current = zoom_size("out", current, base, kScreen).value();
    steps.push_back(current);
    // The tolerance allows for floating-point error when the size is scaled back to the limit.
    EXPECT_GE(current.height, 120 - 1e-9);
  }
  EXPECT_EQ(steps.at(0), (Size{576, 360}));
  // The height reaches its limit first, and the ratio of 1.6 then gives 120 * 1.6 = 192, not the
  // minimum width of 160.
  EXPECT_NEAR(steps.back().width, 192, 1e-9);
  EXPECT_NEAR(steps.back().height, 120, 1e-9);
  // A small image is its own minimum, so zooming out leaves it as it is.
  EXPECT_EQ(zoom_size("out", {100, 80}, {100, 80}, kScreen).value(), (Size{100, 80}));
  EXPECT_EQ(zoom_size("fit", {192, 120}, base, kScreen).value(), base);
}

TEST(PinSizes, ZoomingNeverLeavesTheWorkArea) {
  const Size work{800, 400};
  // The step gives 900x562.5, then the height limit scales it by 400 / 562.5 to 640x400. Zooming
  // in can thus make a window smaller when it began larger than the work area.
  EXPECT_EQ(zoom_size("in", {720, 450}, {720, 450}, work).value(), (Size{640, 400}));
  EXPECT_EQ(zoom_size("fit", {100, 100}, {720, 450}, work).value(), (Size{640, 400}));
  // A zoom step keeps the current ratio of 2:1 and does not return to the base's 1.6.
  EXPECT_EQ(zoom_size("in", {400, 200}, {720, 450}, kScreen).value(), (Size{500, 250}));
}

TEST(PinSizes, UnusableInputIsThePinFailure) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::string_view action;
    Size current, base, work;
  };
  // NaN compares false with every number, so a plain test for zero or less would let it through;
  // it has its own case, as does infinity.
  const Case cases[] = {
      {"mouse", "mouse", {720, 450}, {720, 450}, kScreen},
      {"empty", "", {720, 450}, {720, 450}, kScreen},
      {"zero", "in", {0, 450}, {720, 450}, kScreen},
      {"negative work", "in", {720, 450}, {720, 450}, {-1, 1080}},
      {"nan", "out", {720, nan}, {720, 450}, kScreen},
      {"infinite", "fit", {720, 450}, {INFINITY, 450}, kScreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto zoomed = zoom_size(c.action, c.current, c.base, c.work);
    ASSERT_FALSE(zoomed);
    EXPECT_EQ(zoomed.error().message, "The pinned screenshot could not be opened.");
  }
}

TEST(PinIdentity, OnlyCanonicalPinLabelsArePins) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_EQ(pin_id("pin-" + id).value(), id);
  // Several of these spell the same UUID in another form. Accepting them would give one history
  // item more than one window label.
  const std::string refused[] = {
      "pin-0F8FAD5B-D9CB-469F-A165-70867728950E", "pin-0f8fad5bd9cb469fa16570867728950e",
      "pin-{" + id + "}", "pin-urn:uuid:" + id, "pin-", "pin", "pins-" + id, "history-editor-" + id, "pin-" + id + " ",
  };
  for (const auto& label : refused) EXPECT_FALSE(pin_id(label)) << label;
}

TEST(PinIdentity, ControlIdsSplitAtTheFirstColon) {
  struct Case {
    std::string_view text;
    std::optional<std::pair<std::string, std::string>> parts;
  };
  // Three outcomes are kept apart: no value means the id is not a pin control, two empty strings
  // mean the prefix is there but the rest cannot be split, and otherwise both parts are returned.
  // Later colons stay in the action, as in "x:y".
  const Case cases[] = {
      {"pin-control:abc:opacity-50", std::pair{"abc", "opacity-50"}},
      {"pin-control:abc:x:y", std::pair{"abc", "x:y"}},
      {"pin-control:abc", std::pair{"", ""}},
      {"pin-control:", std::pair{"", ""}},
      {"pin-contro", std::nullopt},
      {"history", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto parsed = parse_control_id(c.text);
    ASSERT_EQ(parsed.has_value(), c.parts.has_value());
    if (parsed) {
      // The assertion above makes both optionals agree, so parts holds a value whenever parsed
      // does.
      EXPECT_EQ(std::pair(parsed->pin_id, parsed->action), *c.parts);
    }
  }
  EXPECT_EQ(control_id("abc", "in"), "pin-control:abc:in");
}

}  // namespace
}  // namespace velmora::results::pins
