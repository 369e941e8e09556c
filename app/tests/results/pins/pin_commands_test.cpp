// The pin commands through the bridge: pinning archives one history item and
// opens its window, a pin that cannot open leaves no item, and the menu and
// zoom commands act only from pin windows.

#include <gtest/gtest.h>

#include <algorithm>

#include "../../delivery/delivery_test_support.h"
#include "core/base64.h"
#include "fake_pin_windows.h"

namespace velmora::results::pins {
namespace {

using core::json::Json;
using delivery_testing::DeliveryFixture;
using delivery_testing::png;

// Compared as a whole object, so the code, the message and the recoverable flag must all match.
const Json kPinError{{"code", "outputFailed"}, {"message", "The pinned screenshot could not be opened."},
                     {"recoverable", true}};

struct PinCommands : ::testing::Test {
  // Declared first because paths is initialised from f.state, and members are built in declaration
  // order.
  DeliveryFixture f;
  // Shared with the installed pointer, so the records stay readable after a test installs null in
  // its place.
  std::shared_ptr<testing::FakePinWindows> windows = std::make_shared<testing::FakePinWindows>();
  // The session belongs to "capture-editor", which is also the default caller in pin; a call under
  // another label does not own it.
  capture::session::SessionPaths paths = f.state->sessions.create_owned("capture-editor").value();

  // The language is fixed because a test compares menu text, such as "Zoom Out".
  void SetUp() override {
    ::setenv("LANGUAGE", "en", 1);
    install_pin_windows(windows);
  }
  // The installed windows live outside the fixture, so they are removed here to keep one test's
  // records from reaching the next.
  void TearDown() override { install_pin_windows(nullptr); }
  // Sends the bytes as base64 under the given window label and returns the reply: null on success,
  // an error object otherwise.
  Json pin(const std::string& bytes, const std::string& label = "capture-editor") {
    return f.call("pin_result", {{"sessionId", paths.id}, {"pngBytes", core::base64::encode(bytes)}}, label)
        .reply.value;
  }
  std::vector<history::types::HistoryItem> rows() {
    history::types::HistoryQuery query;
    // Far above the two items a test creates, so the page size cannot hide an extra one.
    query.limit = 100;
    return f.library->database().query(query).value().items;
  }
};

TEST_F(PinCommands, PinningArchivesAndOpensAFloatingWindowPerPin) {
  const std::string bytes = png(1600, 1000);
  EXPECT_EQ(pin(bytes), nullptr);
  // The same bytes again must give a second item and a second window; pins are not merged by
  // content.
  EXPECT_EQ(pin(bytes), nullptr);
  auto items = rows();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(f.history_updates().size(), 2u);
  ASSERT_EQ(windows->pins.size(), 2u);
  // The window label is "pin-" plus the history item's id, which ties the two together. Both items
  // hold the same image, so either one would do here.
  const testing::FakePin& opened = windows->pins.at("pin-" + items.at(0).id);
  EXPECT_EQ(opened.spec.route, "index.html?view=pin&historyId=" + items.at(0).id);
  EXPECT_EQ(opened.spec.title, "Velmora Pin");
  // The width limit of 720 sets the scale: 720 / 1600 = 0.45, and 1000 * 0.45 = 450.
  EXPECT_EQ(opened.spec.base, (Size{720, 450}));
  EXPECT_EQ(opened.spec.minimum, (Size{160, 120}));
  // The aspect carries the image's own pixel size, not the reduced base; both have the ratio 1.6.
  EXPECT_EQ(opened.spec.aspect, (Size{1600, 1000}));
  EXPECT_TRUE(opened.presented);
  EXPECT_EQ(delivery_testing::read(paths.rendered), bytes);
}

TEST_F(PinCommands, APinOpensWhereItsRegionWasTakenWhenTheSessionKnowsIt) {
  EXPECT_EQ(pin(png(400, 300)), nullptr);
  platform::types::CaptureRequest region;
  region.display_id = "1";
  region.rect_points = {700, 400, 400, 300};
  ASSERT_TRUE(f.state->captured_targets.record(paths.id, region));
  EXPECT_EQ(pin(png(400, 300)), nullptr);
  // The first pin was taken before the session knew its region: it is centred.
  std::vector<std::optional<std::pair<double, double>>> origins;
  // The map is ordered by labels holding generated ids, so the order of the two pins is not
  // predictable. Sorting fixes it, as an empty optional sorts before one with a value.
  for (const auto& [label, opened] : windows->pins) origins.push_back(opened.spec.origin);
  std::sort(origins.begin(), origins.end());
  EXPECT_EQ(origins, (std::vector<std::optional<std::pair<double, double>>>{std::nullopt, std::pair{700.0, 400.0}}));
}

TEST_F(PinCommands, APinThatCannotOpenTakesItsItemAlong) {
  struct Case {
    const char* name;
    bool build_fails, present_fails, installed;
  };
  // The cases stop at different points: no window built, a window built but not shown, and no
  // windows installed at all.
  const Case cases[] = {
      {"build", true, false, true},
      {"present", false, true, true},
      {"no pin windows", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    windows->build_fails = c.build_fails;
    windows->present_fails = c.present_fails;
    install_pin_windows(c.installed ? windows : nullptr);
    EXPECT_EQ(pin(png(100, 80)), kPinError);
    // Checked in each pass, which also proves that the next case starts with no leftovers.
    EXPECT_TRUE(rows().empty());
    // Matters most for "present", where build has already entered a record that must be destroyed
    // again.
    EXPECT_TRUE(windows->pins.empty());
  }
  EXPECT_TRUE(f.history_updates().empty());
}

TEST_F(PinCommands, AnotherWindowsSessionOrABadImageIsRefused) {
  // The label differs from the session's owner, so the valid image does not help.
  EXPECT_EQ(pin(png(10, 10), "history-editor-x"),
            (Json{{"code", "invalidTarget"}, {"message", "The capture session is no longer available."},
                  {"recoverable", true}}));
  EXPECT_EQ(pin("GIF89a not a png"),
            (Json{{"code", "outputFailed"}, {"message", "The rendered screenshot does not match its output format."},
                  {"recoverable", true}}));
  EXPECT_TRUE(rows().empty());
  // Neither refusal may leave a rendered file in the session.
  EXPECT_FALSE(std::filesystem::exists(paths.rendered));
}

TEST_F(PinCommands, MenuAndZoomActOnlyFromPinWindows) {
  ASSERT_EQ(pin(png(1600, 1000)), nullptr);
  const std::string id = rows().at(0).id;
  const std::string label = "pin-" + id;
  EXPECT_EQ(f.call("show_pin_controls", Json::object(), "capture-editor").reply.value, kPinError);
  // The label is well formed but its id is new, so no window carries it.
  EXPECT_EQ(f.call("adjust_pin_zoom", {{"direction", "in"}}, "pin-" + core::Uuid::v4().to_string()).reply.value,
            kPinError);
  // "mouse" is a valid menu action but no zoom direction. The click-through check below shows that
  // it was not carried out by this route.
  EXPECT_EQ(f.call("adjust_pin_zoom", {{"direction", "mouse"}}, label).reply.value, kPinError);
  EXPECT_FALSE(windows->pins.at(label).click_through);

  EXPECT_EQ(f.call("adjust_pin_zoom", {{"direction", "out"}}, label).reply.value, nullptr);
  // One step out multiplies by 0.8: 720 becomes 576 and 450 becomes 360.
  EXPECT_EQ(windows->pins.at(label).frame.inner_width, 576);
  EXPECT_EQ(windows->pins.at(label).frame.inner_height, 360);

  EXPECT_EQ(f.call("show_pin_controls", Json::object(), label).reply.value, nullptr);
  ASSERT_EQ(windows->menu.size(), 6u);
  EXPECT_EQ(windows->menu.at(1).text, "Zoom Out");
  // The menu has already closed and the command has replied, yet the stored callback must still
  // work, so it cannot depend on anything local to that call.
  windows->chosen("pin-control:" + id + ":opacity-25");
  EXPECT_EQ(windows->pins.at(label).opacity, 0.25);
}

}  // namespace
}  // namespace velmora::results::pins
