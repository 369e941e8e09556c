#include "capture/editor_pointer/editor_shapes.h"

#include <gtest/gtest.h>

namespace velmora::capture::editor_pointer {
namespace {

using Shape = std::optional<std::vector<PixelRect>>;

const std::string kEditor = "capture-a";
const Shape kWhole = std::nullopt;
const Shape kNothing = std::vector<PixelRect>{};
const Shape kToolbar = std::vector<PixelRect>{{0, 0, 101, 51}};

// A scrolling capture lets the pointer through its owner editor while the page
// goes on reporting: the page hides its editor layer as the capture starts and
// reports no regions, which alone would give the window its whole area back and
// swallow the wheel clicks meant for the application below.
TEST(EditorShapes, PassingThroughHoldsAgainstTheReportsAndLetsGoToTheLatest) {
  EditorShapes shapes;
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kWhole);
  ASSERT_TRUE(shapes.accept(kEditor, {{0, 0, 0.1, 0.1}}, 1));
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kToolbar);

  shapes.pass_through(kEditor, true);
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kNothing);
  ASSERT_TRUE(shapes.accept(kEditor, {}, 2));
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kNothing);
  ASSERT_TRUE(shapes.accept(kEditor, {{0, 0, 0.1, 0.1}}, 3));
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kNothing);
  EXPECT_EQ(shapes.shape("capture-b", 1000, 500), kWhole);

  shapes.pass_through(kEditor, false);
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kToolbar);
}

TEST(EditorShapes, ForgettingTheReportKeepsPassingThroughAndTheWindowGoingEndsBoth) {
  EditorShapes shapes;
  ASSERT_TRUE(shapes.accept(kEditor, {{0, 0, 0.1, 0.1}}, 5));
  shapes.pass_through(kEditor, true);

  // A shape that could not be set: the next report applies whatever its revision.
  shapes.forget_report(kEditor);
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kNothing);
  EXPECT_TRUE(shapes.accept(kEditor, {{0, 0, 0.1, 0.1}}, 1));

  shapes.forget(kEditor);
  EXPECT_FALSE(shapes.passes_through(kEditor));
  EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kWhole);
}

// A region grab reads the screen, our windows included: while the editor passes
// through it is not drawn over the region, so no frame shows any of it.
TEST(EditorShapes, TheBoundingShapeLeavesOutTheHoleClippedToTheWindow) {
  struct Case {
    const char* name;
    std::optional<PixelRect> hole;
    Shape bounding;
  };
  const Case cases[] = {
      {"no hole: the whole window", std::nullopt, kWhole},
      {"inside", PixelRect{100, 50, 600, 300},
       std::vector<PixelRect>{{0, 0, 1000, 50}, {0, 350, 1000, 150}, {0, 50, 100, 300}, {700, 50, 300, 300}}},
      {"at the top left corner", PixelRect{0, 0, 400, 200},
       std::vector<PixelRect>{{0, 200, 1000, 300}, {400, 0, 600, 200}}},
      {"past the right and bottom edges", PixelRect{900, 400, 400, 400},
       std::vector<PixelRect>{{0, 0, 1000, 400}, {0, 400, 900, 100}}},
      {"the whole window and more", PixelRect{-5, -5, 2000, 2000}, std::vector<PixelRect>{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorShapes shapes;
    shapes.pass_through(kEditor, true, c.hole);
    EXPECT_EQ(shapes.bounding(kEditor, 1000, 500), c.bounding);
    EXPECT_EQ(shapes.shape(kEditor, 1000, 500), kNothing);
    shapes.pass_through(kEditor, false);
    EXPECT_EQ(shapes.bounding(kEditor, 1000, 500), kWhole);
  }
}

}  // namespace
}  // namespace velmora::capture::editor_pointer
