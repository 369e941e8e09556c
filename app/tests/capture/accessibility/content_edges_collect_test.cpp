/*
 * Reads table, row and cell borders out of a fake page and checks which of them become content
 * edges. collect matches the listed window to one in the tree and gathers clipped edges without
 * duplicates under its web area. snapshot is the coroutine around it: it first picks a window from
 * a list, and it can decline before the tree is asked.
 */
#include "capture/accessibility/content_edges.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "fake_tree.h"

namespace velmora::capture::accessibility::content_edges {
namespace {

using capture::content_edges::EdgeAxis;
using platform::types::WindowInfo;
using testing::FakeTree;

constexpr Rect kWindow{0, 0, 600, 400};
const WindowInfo kListed{"w", "D", 42, "Browser", "page", kWindow, 0, 0, true};

ContentEdge v(double x, double y0, double y1) { return {EdgeAxis::vertical, x, y0, y1}; }
ContentEdge h(double y, double x0, double x1) { return {EdgeAxis::horizontal, y, x0, x1}; }

struct Page {
  // Must stay the first member: the initializers below run in declaration order and build their
  // nodes in it.
  FakeTree tree;
  int app = tree.add_application(42);
  int window = tree.add(app, "AXWindow", kWindow);
  int web = tree.add(window, "AXWebArea", Rect{0, 0, 600, 300});
};

struct Trust final : bridge::AccessibilityTrust {
  bool value = true;
  bool trusted() const override { return value; }
};

template <class T>
T run(asio::awaitable<T> body) {
  // get() blocks the caller until the coroutine ends, so locals passed to it by reference outlive
  // it, and it rethrows what the coroutine threw.
  asio::thread_pool pool(1);
  auto future = asio::co_spawn(pool, std::move(body), asio::use_future);
  T result = future.get();
  pool.join();
  return result;
}

TEST(ContentEdgeCollection, TakesLayoutBordersOnceAndLeavesOutTextHiddenAndTinyElements) {
  Page page;
  int table = page.tree.add(page.web, "AXTable", Rect{10, 10, 200, 100});
  int row = page.tree.add(table, "AXRow", Rect{10, 10, 200, 100});
  page.tree.add(row, "AXCell", Rect{10, 10, 200, 100});        // the row's and table's borders again
  page.tree.add(row, "AXCell", Rect{50, 20, 7, 40});           // narrower than 8 points
  int hidden = page.tree.add(row, "AXCell", Rect{60, 20, 20, 20});
  page.tree.at(hidden).hidden = true;
  int text = page.tree.add(row, "AXStaticText", Rect{90, 20, 50, 20});
  page.tree.add(text, "AXCell", Rect{90, 20, 50, 20});          // under skipped text: never read
  auto found = collect(page.tree, kListed);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->window, kListed);
  EXPECT_EQ(found->edges, (std::vector<ContentEdge>{v(10, 10, 110), v(210, 10, 110), h(10, 10, 210), h(110, 10, 210)}));
}

TEST(ContentEdgeCollection, ClipsRowsToTheVisibleAncestors) {
  // The row runs past the bottom of the page's viewport (y 300): rows do not
  // narrow the clip, but the web area does.
  Page page;
  int table = page.tree.add(page.web, "AXTable", Rect{10, 250, 200, 400});
  page.tree.add(table, "AXRow", Rect{10, 260, 200, 100});
  auto found = collect(page.tree, kListed);
  ASSERT_TRUE(found);
  // The bottoms at 650 and 360 lie beyond the clip and give no edge; the clip's own line at 300 is
  // not reported as a border.
  EXPECT_EQ(found->edges, (std::vector<ContentEdge>{v(10, 250, 300), v(210, 250, 300), h(250, 10, 210),
                                                    v(10, 260, 300), v(210, 260, 300), h(260, 10, 210)}));
}

TEST(ContentEdgeCollection, GivesNothingWithoutWebContentOrWithTooManyEdges) {
  {
    FakeTree tree;
    int app = tree.add_application(42);
    int window = tree.add(app, "AXWindow", kWindow);
    tree.add(window, "AXTable", Rect{10, 10, 200, 100});
    EXPECT_EQ(collect(tree, kListed), std::nullopt);
  }
  // Separate 10 x 10 cells give four edges each, the table four more.
  for (int cells : {127, 128}) {
    SCOPED_TRACE(cells);
    Page page;
    int table = page.tree.add(page.web, "AXTable", Rect{0, 0, 600, 300});
    // Sixteen cells to a row with gaps of 20 points, so no two cell borders coincide. 127 cells
    // give 127 * 4 + 4 = 512 edges, which is still accepted; one more gives 516 and the whole
    // result is dropped.
    for (int i = 0; i < cells; ++i)
      page.tree.add(table, "AXCell", Rect{10.0 + (i % 16) * 30, 10.0 + (i / 16) * 30, 10, 10});
    auto found = collect(page.tree, kListed);
    EXPECT_EQ(found ? found->edges.size() : 0U, cells == 127 ? 512U : 0U);
  }
  {
    Page page;
    page.tree.add(page.web, "AXTable", Rect{10, 10, 200, 100});
    WindowInfo moved = kListed;
    // Two points away from the tree's window no longer counts as the same window.
    moved.frame_points.x += 2;
    EXPECT_EQ(collect(page.tree, moved), std::nullopt);
  }
}

TEST(ContentEdgeSnapshot, ReadsTheFrontMostCandidateOnlyWhenTrusted) {
  Page page;
  page.tree.add(page.web, "AXTable", Rect{10, 10, 200, 100});
  auto runner = std::make_shared<testing::InlineRunner>(page.tree);
  auto trust = std::make_shared<Trust>();
  WindowInfo own = kListed;  // no owner: never a target
  own.id = "own";
  own.owner_pid = 0;
  own.z_index = 5;
  WindowInfo behind = kListed;
  behind.id = "behind";
  behind.owner_pid = 7;
  behind.frame_points = {700, 0, 100, 100};
  behind.z_index = 3;
  WindowInfo front = kListed;
  front.z_index = 1;
  // The expected window is last in the list and has the lowest z_index. Process 7 has no
  // application in the tree, so nothing could be read for behind.
  const std::vector<WindowInfo> windows{own, behind, front};

  auto kept = run(snapshot(runner, trust, windows));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->window, front);
  EXPECT_EQ(kept->edges.size(), 4U);

  trust->value = false;
  page.tree.calls = 0;
  EXPECT_EQ(run(snapshot(runner, trust, windows)), nullptr);
  EXPECT_EQ(page.tree.calls, 0);

  trust->value = true;
  // JOB is shared by the whole process. While it is set a snapshot gives up instead of waiting,
  // and it has to be cleared again or later snapshots in this run would be refused.
  JOB.store(true);
  EXPECT_EQ(run(snapshot(runner, trust, windows)), nullptr);
  JOB.store(false);
  EXPECT_EQ(page.tree.calls, 0);
}

}  // namespace
}  // namespace velmora::capture::accessibility::content_edges
