/*
 * Checks the search for the web element under a pointer, from the raw hit to its id and the record
 * handed out. The search starts at the deepest element at the point and climbs through the
 * parents: the first with a usable frame is the candidate, and it counts if a web area is reached
 * further up. The two frame checks, usable_frame and matching_window_frame, are tried alone at the
 * end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/accessibility/accessibility.h"
#include "fake_tree.h"

namespace velmora::capture::accessibility {
namespace {

using testing::FakeTree;

constexpr Rect kWindow{100, 100, 400, 300};

// A browser-like window: frame > scroll area > web area > content.
struct Page {
  FakeTree tree;
  int app = tree.add_application(42);
  int window = tree.add(app, "AXWindow", kWindow);
  int scroll = tree.add(window, "AXScrollArea", Rect{100, 130, 400, 270});
  int web = tree.add(scroll, "AXWebArea", Rect{100, 130, 400, 270});
  int body = tree.add(web, "AXGroup", Rect{100, 130, 400, 270});
  int button = tree.add(body, "AXButton", Rect{120, 150, 80, 24});
  int link = tree.add(body, "AXLink", Rect{220, 150, 120, 20});
  int text = tree.add(link, "AXStaticText", Rect{222, 152, 60, 16});
  int edge_button = tree.add(body, "AXButton", Rect{480, 300, 60, 30});  // hangs out of the window
  int native = tree.add(window, "AXButton", Rect{110, 105, 40, 20});    // toolbar, outside the page
};

std::optional<WebElementHit> hit(Page& page, double x, double y) {
  return hit_test_web_element(page.tree, 42, kWindow, x, y);
}

TEST(HitTest, FindsTheInnermostWebElementOnTheWayToItsWebArea) {
  struct Case {
    const char* name;
    double x, y;
    // The frame is expected after clipping: the button from 480 to 540 is cut at the window's
    // right side, 500, which leaves a width of 20.
    std::optional<WebElementHit> expected;
  };
  const Case cases[] = {
      {"a button", 130, 160, WebElementHit{"AXButton", "Button", {120, 150, 80, 24}}},
      {"static text inside a link", 230, 160, WebElementHit{"AXStaticText", "Text", {222, 152, 60, 16}}},
      {"the link beside its text", 300, 160, WebElementHit{"AXLink", "Link", {220, 150, 120, 20}}},
      {"clipped to the window", 490, 310, WebElementHit{"AXButton", "Button", {480, 300, 20, 30}}},
      {"a native button outside web content", 120, 110, std::nullopt},
      // The body group covers 90% of the window: it still counts.
      {"the page body", 400, 350, WebElementHit{"AXGroup", "Group", {100, 130, 400, 270}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    EXPECT_EQ(hit(page, c.x, c.y), c.expected);
  }
}

TEST(HitTest, SkipsElementsThatFillTheWindowOrBarelyShow) {
  Page page;
  // 96% of the window's area is too much: the search climbs on to the web area.
  page.tree.at(page.body).frame = Rect{100, 112, 400, 288};
  EXPECT_EQ(hit(page, 400, 350), std::nullopt);
  // A sliver 3 points wide is skipped for its parent.
  page.tree.at(page.button).frame = Rect{497, 150, 80, 24};
  // Back to 90%; at 96% the parent would be skipped as well and there would be no hit.
  page.tree.at(page.body).frame = Rect{100, 130, 400, 270};
  EXPECT_EQ(hit(page, 498, 160), (WebElementHit{"AXGroup", "Group", {100, 130, 400, 270}}));
}

TEST(HitTest, DeclinesWithoutAskingWhenTheRequestCannotBeServed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::int32_t pid;
    Rect window;
    double x, y;
  };
  const Case cases[] = {
      {"owner process 0", 0, kWindow, 130, 160},
      {"a negative owner", -5, kWindow, 130, 160},
      {"a pointer that is not a number", 42, kWindow, nan, 160},
      {"a window without width", 42, {100, 100, 0, 300}, 130, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    EXPECT_EQ(hit_test_web_element(page.tree, c.pid, c.window, c.x, c.y), std::nullopt);
    // Bad arguments are turned away before even trusted() is asked, which would count as a call.
    EXPECT_EQ(page.tree.calls, 0);
  }
}

TEST(HitTest, EndsWithNoHitOnUnreadableRolesDistrustOrALongClimb) {
  {
    Page page;
    // The body group above would do as a hit, so having none shows that a role over the limit ends
    // the search instead of being climbed past.
    page.tree.at(page.button).role = "AX" + std::string(127, 'x');  // 129 units
    EXPECT_EQ(hit(page, 130, 160), std::nullopt);
    page.tree.at(page.button).role = "AX" + std::string(126, 'x');  // 128 units: a web element
    EXPECT_EQ(hit(page, 130, 160)->label, "Web element");
  }
  {
    Page page;
    page.tree.trust = false;
    EXPECT_EQ(hit(page, 130, 160), std::nullopt);
  }
  {
    // 48 groups between the leaf and the web area: the web area is the 49th.
    Page page;
    int parent = page.body;
    // With the body these make 48. The button's own frame is usable, so the missing hit is due to
    // the climb ending short of the web area.
    for (int i = 0; i < 47; ++i) parent = page.tree.add(parent, "AXGroup", Rect{300, 300, 50, 50});
    page.tree.add(parent, "AXButton", Rect{300, 300, 50, 50});
    EXPECT_EQ(hit(page, 310, 310), std::nullopt);
  }
}

TEST(HitTest, ElementIdsUseWholePointsRoundedHalfToEven) {
  struct Case {
    Rect frame;
    const char* id;
  };
  const Case cases[] = {
      {{100.4, 200.6, 80, 24}, "ax:812:AXButton:100:201:80:24"},
      {{0.5, 1.5, 2.5, 3.5}, "ax:812:AXButton:0:2:2:4"},
      {{-0.4, -1.5, 10, 10}, "ax:812:AXButton:0:-2:10:10"},
  };
  // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. A value
  // of -0.4 is written as a plain 0 without a sign.
  for (const auto& c : cases) EXPECT_EQ(element_id("812", "AXButton", c.frame), c.id);

  Page page;
  capture::display_tracker::AccessibilityHitTestRequest request{"D", "812", kWindow, 42, 9, {130, 160}};
  auto element = hit_test_element(page.tree, request);
  ASSERT_TRUE(element);
  EXPECT_EQ(element->to_json(), (platform::types::UiElementInfo{"ax:812:AXButton:120:150:80:24", "D", "Button",
                                                                platform::types::UiElementKind::web_element,
                                                                {120, 150, 80, 24}, 0}
                                     .to_json()));
}

TEST(ElementReaders, UsableAndMatchingFrames) {
  struct Case {
    const char* name;
    Rect element;
    std::optional<Rect> usable;
  };
  const Case cases[] = {
      {"inside", {10, 10, 50, 50}, Rect{10, 10, 50, 50}},
      {"overhanging the left edge", {-20, 10, 30, 30}, Rect{0, 10, 10, 30}},
      {"exactly 4 x 4 visible", {96, 96, 10, 10}, Rect{96, 96, 4, 4}},
      {"under 4 points visible", {97, 10, 10, 10}, std::nullopt},
      {"just under 96% of the area", {0, 0, 100, 95.9}, Rect{0, 0, 100, 95.9}},
      {"96% of the area", {0, 0, 100, 96}, std::nullopt},
      {"outside", {200, 200, 10, 10}, std::nullopt},
      {"zero height", {10, 10, 10, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Size is judged on the visible part, and 4 points a side are enough. The upper limit is
    // exclusive: 100 x 95.9 is 95.9% of the window and passes, 100 x 96 does not.
    EXPECT_EQ(usable_frame(c.element, {0, 0, 100, 100}), c.usable);
  }
  // Each number may be off by one point, here +1, -1, -1 and +1. A difference of two fails, and so
  // does a frame without width even against itself.
  EXPECT_TRUE(matching_window_frame({101, 99, 399, 301}, kWindow));
  EXPECT_FALSE(matching_window_frame({102, 100, 400, 300}, kWindow));
  EXPECT_FALSE(matching_window_frame({100, 100, 0, 300}, {100, 100, 0, 300}));
}

}  // namespace
}  // namespace velmora::capture::accessibility
