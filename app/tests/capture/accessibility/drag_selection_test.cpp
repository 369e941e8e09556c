/*
 * Covers the lookup that turns the two ends of a drag into the bounds of two page elements, and
 * the choice among the elements met around a point. lookup needs a trusted tree, a matching window
 * and web content; it then finds an element for each end by a point query or, where that is
 * missing, by walking the tree. ElementCandidates collects roles, frames and depths, from which
 * pick and refined_bounds choose.
 */
#include "capture/accessibility/drag_selection.h"

#include <gtest/gtest.h>

#include "fake_tree.h"

namespace velmora::capture::accessibility::drag_selection {
namespace {

using testing::FakeTree;

constexpr Rect kWindow{0, 0, 600, 400};

// The process id and frame must agree with the application and window in the tree, or lookup has
// nothing to read.
capture::capture_source::CaptureSource source(std::int32_t pid = 42) {
  platform::types::WindowInfo w{"w", "D", pid, "Browser", "page", kWindow, 0, 0, true};
  return {w, kWindow};
}

// window > web area > (table > two buttons), and a group beside the table.
struct Page {
  FakeTree tree;
  int app = tree.add_application(42);
  int window = tree.add(app, "AXWindow", kWindow);
  int web = tree.add(window, "AXWebArea", Rect{0, 20, 600, 380});
  // The buttons end at y 75 and the table at 230, so the point 150, 100 meets the table but
  // neither button.
  int table = tree.add(web, "AXTable", Rect{10, 30, 400, 200});
  int left = tree.add(table, "AXButton", Rect{25, 45, 100, 30});
  int right = tree.add(table, "AXButton", Rect{200, 45, 100, 30});
  int aside = tree.add(web, "AXGroup", Rect{420, 30, 150, 100});
};

TEST(DragLookup, ResolvesBothEndsOfADrag) {
  struct Case {
    const char* name;
    Point anchor, point;
    std::optional<ElementBounds> expected;
  };
  const Case cases[] = {
      {"anchor and point on one button", {30, 50}, {30, 50}, ElementBounds{{25, 45, 100, 30}, {25, 45, 100, 30}}},
      {"two buttons of one row", {30, 50}, {210, 50}, ElementBounds{{25, 45, 100, 30}, {200, 45, 100, 30}}},
      {"two separate groups", {30, 50}, {430, 40}, ElementBounds{{25, 45, 100, 30}, {420, 30, 150, 100}}},
      // The end's table encloses the start and holds no narrower group: it stays.
      {"from a button into the table around it", {30, 50}, {150, 100},
       ElementBounds{{25, 45, 100, 30}, {10, 30, 400, 200}}},
      {"a point outside the window", {30, 50}, {700, 50}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    EXPECT_EQ(lookup(page.tree, source(), c.anchor, c.point), c.expected);
  }
}

TEST(DragLookup, DeclinesWhenTheTreeCannotBeTrusted) {
  {
    Page page;
    page.tree.trust = false;
    EXPECT_EQ(lookup(page.tree, source(), {30, 50}, {30, 50}), std::nullopt);
  }
  {
    // The accessibility window no longer matches the listed frame.
    Page page;
    page.tree.at(page.window).frame = Rect{2, 0, 600, 400};
    EXPECT_EQ(lookup(page.tree, source(), {30, 50}, {30, 50}), std::nullopt);
  }
  {
    Page page;
    FakeTree::Node& web = page.tree.at(page.web);
    web.role = "AXGroup";  // no web content on the path
    EXPECT_EQ(lookup(page.tree, source(), {30, 50}, {30, 50}), std::nullopt);
  }
  {
    Page page;
    // A lookup that meets a held lock must give up at once; one that waited would hang here, as
    // this same thread holds it.
    std::unique_lock held(LOOKUP_LOCK);
    EXPECT_EQ(lookup(page.tree, source(), {30, 50}, {30, 50}), std::nullopt);
  }
}

TEST(DragLookup, WalksTheTreeWhenThePointQueryIsNotImplemented) {
  Page page;
  page.tree.at_point_implemented = false;
  EXPECT_EQ(lookup(page.tree, source(), {30, 50}, {210, 50}),
            (ElementBounds{{25, 45, 100, 30}, {200, 45, 100, 30}}));

  // An element at depth 48 ends the walk (the button is at depth 3).
  Page deep;
  deep.tree.at_point_implemented = false;
  int parent = deep.left;
  // Each group repeats the button's frame, so the point lies inside at every level and the walk
  // has to follow the chain down: 3 + 44 = 47.
  for (int i = 0; i < 44; ++i) parent = deep.tree.add(parent, "AXGroup", Rect{25, 45, 100, 30});
  std::uint32_t budget = kLookupBudget;
  auto app = deep.tree.application(42);
  // Far enough off that depth or budget, not time, settles the walks below.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  EXPECT_TRUE(container_in_tree(deep.tree, app, source(), deadline, budget, {30, 50}));  // deepest is 47
  deep.tree.add(parent, "AXGroup", Rect{25, 45, 100, 30});
  // A full budget again, so that the refusal comes from depth.
  budget = kLookupBudget;
  EXPECT_FALSE(container_in_tree(deep.tree, app, source(), deadline, budget, {30, 50}));

  // A node with more children than the budget allows.
  Page wide;
  wide.tree.at_point_implemented = false;
  for (int i = 0; i < 300; ++i) wide.tree.add(wide.aside, "AXGroup", Rect{430, 40, 10, 10});
  budget = kLookupBudget;
  EXPECT_FALSE(container_in_tree(wide.tree, wide.tree.application(42), source(), deadline, budget, {430, 40}));
}

TEST(DragCandidates, PickPrefersCellsThenTallGroupsThenTheDeepestElement) {
  // Heights decide between a group and the deepest element: b is 2 points taller than a and
  // replaces it, d is 0.5 taller and does not. Between two groups that are both tall enough depth
  // decides: over a button 10 high, a at 47 beats b at 46 although b is taller.
  const Rect a{0, 0, 100, 20}, b{0, 0, 100, 22}, c{0, 0, 50, 10}, d{0, 0, 100, 20.5};
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, Rect, std::uint64_t>> observed;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {"nothing observed", {}, std::nullopt},
      {"a cell wins", {{"AXButton", c, 48}, {"AXCell", a, 46}, {"AXGroup", b, 45}}, a},
      {"a group taller by more than a point", {{"AXButton", a, 48}, {"AXGroup", b, 47}}, b},
      {"a group hardly taller", {{"AXButton", a, 48}, {"AXGroup", d, 47}}, a},
      {"the deepest of two tall groups", {{"AXButton", c, 48}, {"AXGroup", b, 46}, {"AXLayoutArea", a, 47}}, a},
      {"the best element itself a group", {{"AXGroup", c, 48}}, c},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ElementCandidates candidates;
    for (const auto& [role, rect, depth] : k.observed) candidates.observe(role, rect, depth);
    EXPECT_EQ(pick(candidates), k.expected);
  }
}

TEST(DragCandidates, RefinedBoundsNarrowAroundOneEnd) {
  const Rect container{0, 0, 400, 100}, inner{0, 0, 100, 100};
  ElementCandidates candidates;
  candidates.observe("AXGroup", container, 45);
  candidates.observe("AXGroup", Rect{200, 0, 200, 100}, 46);
  candidates.observe("AXGroup", Rect{250, 0, 100, 100}, 47);
  candidates.observe("AXButton", Rect{260, 10, 20, 20}, 48);
  // The outermost group around P that leaves out Q and the inner element.
  EXPECT_EQ(candidates.refined_bounds(container, inner, {270, 20}, {50, 50}), (Rect{200, 0, 200, 100}));
  // P back inside the inner element: the inner element when it is a candidate.
  EXPECT_EQ(candidates.refined_bounds(container, inner, {50, 50}, {270, 20}), std::nullopt);
  candidates.observe("AXGroup", inner, 46);
  // The same call as before the observation, now with a result: inner has to be among the
  // candidates, and passing it as an argument is not enough.
  EXPECT_EQ(candidates.refined_bounds(container, inner, {50, 50}, {270, 20}), inner);
  // A cell leaves nothing to refine.
  candidates.observe("AXCell", Rect{260, 10, 20, 20}, 48);
  EXPECT_EQ(candidates.refined_bounds(container, inner, {270, 20}, {50, 50}), std::nullopt);
}

}  // namespace
}  // namespace velmora::capture::accessibility::drag_selection
