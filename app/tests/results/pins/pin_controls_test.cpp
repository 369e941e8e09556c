// The control actions and menu of a pin over recorded windows: opacity,
// click-through, close, zoom with the window kept in the work area, and the
// dispatch of menu ids.

#include <gtest/gtest.h>

#include "fake_pin_windows.h"
#include "results/pins/pin_controls.h"

namespace velmora::results::pins {
namespace {

using testing::FakePinWindows;

// Lowercase with hyphens, the one spelling a pin label may use.
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kLabel = "pin-" + kId;

// Builds a lookup that knows kId alone and fails for other ids. The size is captured by value
// because the lambda outlives this call.
ImageLookup image_of(Size size) {
  return [size](const std::string& id) -> std::expected<Size, bridge::CommandError> {
    if (id != kId) return std::unexpected(bridge::CommandError(bridge::PublicErrorCode::internal, "gone", true));
    return size;
  };
}

// Collects every checked entry of the first submenu, so none or two checked at once would show up
// as a mismatch.
std::vector<std::string> checked_opacities(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> checked;
  for (const auto& item : menu.at(0).children)
    if (item.checked) checked.push_back(item.text);
  return checked;
}

struct PinControls : ::testing::Test {
  FakePinWindows windows;
  int failures = 0;
  // 720x450 is the base size of the 1600x1000 image used in dispatch, so the window starts
  // unzoomed.
  void SetUp() override { windows.add(kLabel, 720, 450, 100, 100); }
  // The result tells whether the id was a pin control at all; a control that went wrong still
  // returns true and is counted in failures.
  bool dispatch(const std::string& id) {
    return dispatch_control(windows, id, image_of({1600, 1000}), [this] { ++failures; });
  }
};

TEST_F(PinControls, MenuShowsTheWindowAsItStands) {
  const auto& labels = control_labels(settings::Language::en);
  auto menu = control_menu(windows, kLabel, labels).value();
  std::vector<std::string> ids;
  for (const auto& entry : menu) ids.push_back(entry.id);
  // The first id is empty because that entry only holds the opacity submenu; its children carry
  // the ids.
  EXPECT_EQ(ids, (std::vector<std::string>{"", "pin-control:" + kId + ":out", "pin-control:" + kId + ":in",
                                           "pin-control:" + kId + ":fit", "pin-control:" + kId + ":mouse",
                                           "pin-control:" + kId + ":close"}));
  EXPECT_EQ(menu.at(0).text, "Opacity");
  EXPECT_EQ(menu.at(0).children.at(1).id, "pin-control:" + kId + ":opacity-50");
  EXPECT_EQ(checked_opacities(menu), std::vector<std::string>{"100%"});
  EXPECT_FALSE(menu.at(4).checked);

  EXPECT_TRUE(dispatch("pin-control:" + kId + ":opacity-50"));
  EXPECT_TRUE(dispatch("pin-control:" + kId + ":mouse"));
  // The menu is a snapshot of the window, so it has to be built again to show the new opacity and
  // click-through.
  menu = control_menu(windows, kLabel, labels).value();
  EXPECT_EQ(checked_opacities(menu), std::vector<std::string>{"50%"});
  EXPECT_TRUE(menu.at(4).checked);
  EXPECT_EQ(failures, 0);
  // "mouse" is a toggle: the second dispatch turns click-through off again.
  EXPECT_TRUE(dispatch("pin-control:" + kId + ":mouse"));
  EXPECT_FALSE(windows.pins.at(kLabel).click_through);
}

TEST_F(PinControls, BadIdsAreHandledWithTheFailureDialog) {
  const std::string other = "pin-control:1b4e28ba-2fa1-41d2-883f-0016d3cca427:close";
  // In order: an opacity that is not offered, wrong case, no action, a pin without a window, and
  // an id where the action belongs. All carry the control prefix, so they count as handled and
  // report a failure.
  const std::string cases[] = {
      "pin-control:" + kId + ":opacity-40", "pin-control:" + kId + ":OUT", "pin-control:" + kId, other,
      "pin-control:" + kId + ":" + kId,
  };
  for (const auto& id : cases) {
    SCOPED_TRACE(id);
    failures = 0;
    EXPECT_TRUE(dispatch(id));
    EXPECT_EQ(failures, 1);
  }
  EXPECT_EQ(windows.pins.at(kLabel).opacity, 1);
  EXPECT_FALSE(windows.pins.at(kLabel).closed);
  // Without the control prefix the id is left to others: false is returned and the failure
  // callback is not run. The count of 1 below is left from the last loop pass.
  EXPECT_FALSE(dispatch("history-open"));
  EXPECT_EQ(failures, 1);
}

TEST_F(PinControls, ZoomKeepsTheWindowInsideTheWorkArea) {
  const PixelRect screen{0, 0, 1920, 1080};
  const PixelRect offset{100, 50, 2000, 1200};
  struct Case {
    const char* name;
    PixelRect area;
    PinFrame frame;
    const char* action;
    PinFrame expected;
  };
  // "pulled back" grows by 1.25 to 900x562.5, stored as 900x563, so the origin moves to 1920 - 900
  // = 1020 and 1080 - 563 = 517. "filling the area" is capped at width 1920, giving height 1000 *
  // 1920 / 1800, about 1067. "scaled" is 720x450 logical at scale 2 and shrinks to 576x360, which
  // covers 1152 pixels; the area ends at 100 + 2000, so x becomes 2100 - 1152 = 948.
  const Case cases[] = {
      {"stays", screen, {1, 720, 450, 100, 100}, "out", {1, 576, 360, 100, 100}},
      {"pulled back", screen, {1, 720, 450, 1700, 900}, "in", {1, 900, 563, 1020, 517}},
      {"filling the area", screen, {1, 1800, 1000, 50, 40}, "in", {1, 1920, 1067, 0, 13}},
      {"before the area", offset, {1, 720, 450, 0, 0}, "out", {1, 576, 360, 100, 50}},
      // The fake keeps the logical size it was given.
      {"scaled", offset, {2, 1440, 900, 1800, 0}, "out", {2, 576, 360, 948, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    windows.area = c.area;
    // Size and position are both replaced, so no case builds on the result of the one before.
    windows.pins.at(kLabel).frame = c.frame;
    ASSERT_TRUE(control_action(windows, kLabel, c.action, image_of({1600, 1000})));
    const PinFrame& got = windows.pins.at(kLabel).frame;
    EXPECT_EQ(got.outer_x, c.expected.outer_x);
    EXPECT_EQ(got.outer_y, c.expected.outer_y);
    EXPECT_EQ(got.inner_width, c.expected.inner_width);
    EXPECT_EQ(got.inner_height, c.expected.inner_height);
  }
}

TEST_F(PinControls, ZoomNeedsTheHistoryItemAndAPinLabel) {
  // A failed lookup must come back with its own message, not the general pin failure.
  auto gone = control_action(windows, kLabel, "in", [](const std::string&) -> std::expected<Size, bridge::CommandError> {
    return std::unexpected(bridge::CommandError(bridge::PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "Local history is temporarily unavailable.");
  // This window exists, so the refusal below comes from the uppercase label and not from a missing
  // record.
  windows.add("pin-" + std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"), 100, 100);
  EXPECT_FALSE(control_action(windows, "pin-0F8FAD5B-D9CB-469F-A165-70867728950E", "close", image_of({1, 1})));
}

}  // namespace
}  // namespace velmora::results::pins
