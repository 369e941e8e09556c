/*
 * Exercises the life of a content edge, a vertical or horizontal line with a position and a span.
 * Edges are read strictly from JSON, clipped to a rectangle, then converted into fractions of the
 * captured area by for_raster. Separately, stable compares two snapshots and the current window
 * listing before it lets the edges be used. Refusals show up as nullopt, an empty list or a null
 * pointer, depending on the step.
 */
#include "capture/content_edges.h"

#include <gtest/gtest.h>

namespace velmora::capture::content_edges {
namespace {

using core::json::Json;
using platform::types::WindowInfo;

// The position comes first and the span after it: v(10, 5, 20) runs down x = 10 from y = 5 to y =
// 20, while h(10, 5, 20) runs along y = 10 from x = 5 to x = 20.
ContentEdge v(double x, double y0, double y1) { return {EdgeAxis::vertical, x, y0, y1}; }
ContentEdge h(double y, double x0, double x1) { return {EdgeAxis::horizontal, y, x0, x1}; }

TEST(ContentEdgeRecord, ReadsTheObjectAndArrayFormsStrictly) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<ContentEdge> expected;
  };
  const Case cases[] = {
      {"object", R"({"axis":"vertical","position":0.1,"start":0.2,"end":0.3})", v(0.1, 0.2, 0.3)},
      {"array", R"(["vertical",0.1,0.2,0.3])", v(0.1, 0.2, 0.3)},
      {"axis as an object", R"({"axis":{"horizontal":null},"position":1,"start":0,"end":1})", h(1, 0, 1)},
      {"a fifth array value", R"(["vertical",0.1,0.2,0.3,0.4])", std::nullopt},
      {"a fifth key", R"({"axis":"vertical","position":0.1,"start":0.2,"end":0.3,"extra":1})", std::nullopt},
      {"a missing key", R"({"axis":"vertical","position":0.1,"start":0.2})", std::nullopt},
      {"an unknown axis", R"({"axis":"diagonal","position":0.1,"start":0.2,"end":0.3})", std::nullopt},
      {"an axis object with a value", R"({"axis":{"vertical":1},"position":0.1,"start":0.2,"end":0.3})",
       std::nullopt},
      {"an axis object with two keys",
       R"({"axis":{"vertical":null,"horizontal":null},"position":0.1,"start":0.2,"end":0.3})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = core::json::parse_strict(c.text);
    // Stops if the text is not valid JSON, so that a nullopt below comes from the rules of
    // from_json.
    ASSERT_TRUE(parsed);
    auto read = ContentEdge::from_json(*parsed, "edge");
    EXPECT_EQ(read ? std::optional<ContentEdge>(*read) : std::nullopt, c.expected);
  }
  EXPECT_EQ(core::json::write(v(0.5, 0, 1).to_json()).value(), R"({"axis":"vertical","position":0.5,"start":0,"end":1})");
}

TEST(ContentEdgeClip, LimitsTheSpanAndKeepsBorderPositions) {
  const Rect r{0, 0, 100, 50};
  struct Case {
    const char* name;
    ContentEdge edge;
    Rect rect;
    std::optional<ContentEdge> expected;
  };
  // Both ends of the rectangle count for the position, but the clipped span must keep some length:
  // h(50, 100, 120) lies on the bottom border, yet its span shrinks to 100..100 and the edge is
  // dropped.
  const Case cases[] = {
      {"inside", v(10, 5, 20), r, v(10, 5, 20)},
      {"span cut at both ends", v(10, -5, 80), r, v(10, 0, 50)},
      {"on the right border", v(100, 5, 20), r, v(100, 5, 20)},
      {"beyond the right border", v(100.5, 5, 20), r, std::nullopt},
      {"touching only at a corner", h(50, 100, 120), r, std::nullopt},
      {"horizontal cut", h(25, -10, 200), r, h(25, 0, 100)},
      {"zero-width rectangle", v(0, 5, 20), {0, 0, 0, 50}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clip_edge(c.edge, c.rect), c.expected);
  }
}

// With the left half captured, x = 150 becomes (150 - 100) / 100 = 0.5, and the span 120..280 is
// cut to 120..200, giving 0.2..1. The verticals at 250 and 300 fall outside.
TEST(ContentEdgeRaster, NormalisesToTheCapturedRectangle) {
  // A window at (100, 100) of 200 x 100 with a table border grid.
  Snapshot s{{}, {v(100, 100, 200), v(150, 100, 200), v(250, 100, 200), v(300, 100, 200), h(100, 100, 300),
                  h(150, 120, 280)}};
  // The left half only.
  EXPECT_EQ(for_raster(s, {100, 100, 100, 100}),
            (std::vector<ContentEdge>{v(0, 0, 1), v(0.5, 0, 1), h(0, 0, 1), h(0.5, 0.2, 1)}));
  // The whole window: the right border keeps position 1.
  auto whole = for_raster(s, {100, 100, 200, 100});
  ASSERT_EQ(whole.size(), 6U);
  EXPECT_EQ(whole[3], v(1, 0, 1));
  EXPECT_EQ(for_raster(s, {100, 100, 0, 100}), std::vector<ContentEdge>{});

  Snapshot many{{}, {}};
  // The bound is inclusive, so this makes 513 edges, the last at x = 228 and still inside the
  // rectangle. One edge over 512 empties the result instead of shortening it.
  for (int i = 0; i <= 512; ++i) many.edges.push_back(v(100 + i * 0.25, 100, 200));
  EXPECT_EQ(for_raster(many, {100, 100, 200, 100}), std::vector<ContentEdge>{});
  many.edges.pop_back();
  EXPECT_EQ(for_raster(many, {100, 100, 200, 100}).size(), 512U);
}

TEST(ContentEdgeStability, KeepsTheFirstSnapshotOnlyWhenBothAgree) {
  const WindowInfo window{"w", "D", 42, "Browser", "page", {0, 0, 600, 400}, 0, 0, true};
  const std::vector<WindowInfo> listing{window};
  auto first = std::make_shared<const Snapshot>(Snapshot{window, {v(10, 0, 100)}});
  // Shared pointers compare by address, so this proves that the first snapshot itself comes back,
  // although the second is an equal copy in its own allocation.
  EXPECT_EQ(stable(first, std::make_shared<const Snapshot>(*first), listing), first);
  EXPECT_EQ(stable(first, nullptr, listing), nullptr);

  WindowInfo moved = window;
  moved.frame_points.x += 2;
  EXPECT_EQ(stable(first, std::make_shared<const Snapshot>(Snapshot{moved, first->edges}), listing), nullptr);
  EXPECT_EQ(stable(first, std::make_shared<const Snapshot>(Snapshot{window, {v(11, 0, 100)}}), listing), nullptr);
  // Both agree, but the window has since moved in the listing.
  EXPECT_EQ(stable(first, std::make_shared<const Snapshot>(*first), std::vector<WindowInfo>{moved}), nullptr);
  // Two equal snapshots without edges still give null, so a caller need not handle a stable but
  // empty result.
  auto empty = std::make_shared<const Snapshot>(Snapshot{window, {}});
  EXPECT_EQ(stable(empty, std::make_shared<const Snapshot>(*empty), listing), nullptr);
}

}  // namespace
}  // namespace velmora::capture::content_edges
