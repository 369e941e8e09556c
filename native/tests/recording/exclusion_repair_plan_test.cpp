// The repair plan, drawn: every pixel of a small frame shows which step painted
// it last ('.' none, 'b' the root background, else the window's letter), so a
// case reads as the picture it must produce.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/exclusion_repair_plan.h"

namespace velmora::native::recording {
namespace {

struct Window {
  char name;
  PixelRegion shape;
  bool excluded = false;
  bool translucent = false;
};

std::string painted(const std::vector<Window>& bottom_to_top, const PixelRect& frame) {
  std::vector<StackedWindow> stack;
  for (const Window& w : bottom_to_top)
    stack.push_back({static_cast<std::uint32_t>(w.name), w.shape, w.excluded, w.translucent});
  std::string picture(static_cast<std::size_t>(frame.width * frame.height), '.');
  for (const RepairStep& step : plan_exclusion_repair(stack, frame)) {
    const char mark = step.window ? static_cast<char>(*step.window) : 'b';
    for (const PixelRect& r : step.area) {
      for (std::int64_t y = r.y; y < r.y + r.height; ++y)
        for (std::int64_t x = r.x; x < r.x + r.width; ++x) {
          EXPECT_TRUE(x >= frame.x && y >= frame.y && x < frame.x + frame.width && y < frame.y + frame.height)
              << "painted outside the frame at " << x << "," << y;
          char& at = picture[static_cast<std::size_t>((y - frame.y) * frame.width + (x - frame.x))];
          // Within one step every pixel is painted once.
          if (at == mark && !step.blend) ADD_FAILURE() << "painted twice by one step at " << x << "," << y;
          at = mark;
        }
    }
  }
  std::string rows;
  for (std::int64_t y = 0; y < frame.height; ++y)
    rows += picture.substr(static_cast<std::size_t>(y * frame.width), static_cast<std::size_t>(frame.width)) + "\n";
  return rows;
}

TEST(ExclusionRepairPlan, PaintsWhatShowsOfExcludedWindowsFromTheWindowsBeneath) {
  const PixelRect frame{0, 0, 6, 4};
  struct Case {
    const char* name;
    std::vector<Window> stack;
    PixelRect frame;
    std::string picture;
  };
  const Case cases[] = {
      {"nothing excluded", {{'a', {{0, 0, 6, 4}}}, {'o', {{1, 1, 2, 2}}}}, frame, "......\n......\n......\n......\n"},
      {"an overlay over one window and the bare root",
       {{'a', {{0, 0, 3, 4}}}, {'o', {{2, 1, 3, 2}}, true}},
       frame,
       "......\n..abb.\n..abb.\n......\n"},
      {"a window above the overlay keeps its own pixels",
       {{'a', {{0, 0, 6, 4}}}, {'o', {{1, 0, 4, 4}}, true}, {'c', {{3, 1, 3, 2}}}},
       frame,
       ".aaaa.\n.aa...\n.aa...\n.aaaa.\n"},
      {"only the ring of a shaped border is painted",
       {{'a', {{0, 0, 6, 4}}}, {'o', {{0, 0, 6, 1}, {0, 3, 6, 1}, {0, 1, 1, 2}, {5, 1, 1, 2}}, true}},
       frame,
       "aaaaaa\na....a\na....a\naaaaaa\n"},
      {"an excluded window beneath an opaque one is not painted",
       {{'o', {{0, 0, 6, 4}}, true}, {'a', {{0, 0, 6, 4}}}},
       frame,
       "......\n......\n......\n......\n"},
      {"a translucent window lets the one beneath paint first",
       {{'a', {{0, 0, 6, 4}}}, {'o', {{0, 0, 4, 2}}, true}, {'t', {{2, 0, 4, 4}}, false, true}},
       frame,
       "aatt..\naatt..\n......\n......\n"},
      {"two overlays, one over the other, skip each other",
       {{'a', {{0, 0, 6, 4}}}, {'o', {{0, 0, 3, 3}}, true}, {'p', {{2, 1, 3, 3}}, true}},
       frame,
       "aaa...\naaaaa.\naaaaa.\n..aaa.\n"},
      {"clipped to the frame, in root pixels",
       {{'a', {{0, 0, 100, 100}}}, {'o', {{8, 8, 10, 10}}, true}},
       PixelRect{10, 10, 4, 3},
       "aaaa\naaaa\naaaa\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(painted(c.stack, c.frame), c.picture);
  }
}

TEST(ExclusionRepairPlan, RegionsStayDisjointWhenTheirPiecesOverlap) {
  // Window shapes may list overlapping rectangles; the plan must not count
  // a pixel twice.
  const PixelRect overlapping[] = {{0, 0, 4, 4}, {2, 2, 4, 4}, {1, 1, 2, 2}};
  const PixelRect everything[] = {{-10, -10, 100, 100}};
  const PixelRegion inside = intersect(everything, overlapping);
  std::int64_t area = 0;
  for (const PixelRect& r : inside) area += r.width * r.height;
  EXPECT_EQ(area, 16 + 16 - 4);
  EXPECT_EQ(subtract(everything, everything), PixelRegion{});
  EXPECT_EQ(bounding_box(overlapping), (PixelRect{0, 0, 6, 6}));
}

// A tile of 4 x 3 repeated from the root's origin, as X lays a background
// pixmap: every pixel of an area must read the tile pixel (x mod 4, y mod 3),
// left of and above the origin too, and every pixel exactly once.
TEST(ExclusionRepairPlan, TilePiecesMapEveryPixelOntoTheRootsTile) {
  const PixelRect areas[] = {{0, 0, 4, 3}, {1, 1, 2, 1}, {3, 2, 6, 5}, {-5, -2, 3, 4}, {100, 7, 9, 1}};
  for (const PixelRect& area : areas) {
    SCOPED_TRACE(std::to_string(area.x) + "," + std::to_string(area.y));
    std::vector<int> seen(static_cast<std::size_t>(area.width * area.height), 0);
    for (const TilePiece& piece : tile_pieces(area, 4, 3)) {
      EXPECT_LE(piece.tile_x + piece.area.width, 4);
      EXPECT_LE(piece.tile_y + piece.area.height, 3);
      for (std::int64_t y = 0; y < piece.area.height; ++y)
        for (std::int64_t x = 0; x < piece.area.width; ++x) {
          const std::int64_t rx = piece.area.x + x, ry = piece.area.y + y;
          ASSERT_TRUE(rx >= area.x && ry >= area.y && rx < area.x + area.width && ry < area.y + area.height);
          EXPECT_EQ(piece.tile_x + x, ((rx % 4) + 4) % 4);
          EXPECT_EQ(piece.tile_y + y, ((ry % 3) + 3) % 3);
          ++seen[static_cast<std::size_t>((ry - area.y) * area.width + (rx - area.x))];
        }
    }
    EXPECT_EQ(seen, std::vector<int>(seen.size(), 1));
  }
  // A tile as large as the screen leaves a rectangle whole.
  EXPECT_EQ(tile_pieces({10, 20, 30, 40}, 1920, 1080), (std::vector<TilePiece>{{{10, 20, 30, 40}, 10, 20}}));
  EXPECT_EQ(tile_pieces({0, 0, 3, 3}, 0, 5), std::vector<TilePiece>{});
}

}  // namespace
}  // namespace velmora::native::recording
