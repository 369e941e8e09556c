/*
 * Tests the two stages a drag origin passes through: read_origin_argument turns the JSON argument
 * into an ApplicationDragOrigin or an error text, and is_usable then judges the numbers. The
 * stages are kept apart on purpose, so an origin may be read without error and still be unusable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/current_application/drag_origin.h"

namespace velmora::shell::current_application {
namespace {

using core::json::Json;

TEST(DragOriginReader, ReadsTheObjectOrTheFiveElementArray) {
  const ApplicationDragOrigin expected{1, 10, 20, 800, 600};
  // Keys may come in any order, and coordinates may be written as 600.0 or 2e1. The array form has
  // no keys, so its order is fixed: version, x, y, width, height.
  for (const char* text : {R"({"schemaVersion":1,"x":10,"y":20,"viewportWidth":800,"viewportHeight":600})",
                           R"({"viewportHeight":600.0,"y":2e1,"x":10,"viewportWidth":800,"schemaVersion":1})",
                           R"([1,10,20,800,600])"}) {
    SCOPED_TRACE(text);
    auto origin = read_origin_argument(Json{{"origin", Json::parse(text)}}, "drag_history_item");
    ASSERT_TRUE(origin.has_value()) << origin.error();
    EXPECT_EQ(*origin, expected);
  }
  // Reading checks types only; the rule judges the values.
  auto v2 = read_origin_argument(Json{{"origin", Json::parse("[2,-1,0,0,0]")}}, "drag_history_item");
  ASSERT_TRUE(v2.has_value());
  EXPECT_FALSE(is_usable(*v2));
}

// The version is stricter than the coordinates: 1.0 and -1 are refused while reading, though 2 is
// read and left to is_usable. Keys are case-sensitive, and missing or additional members are
// errors in both forms.
TEST(DragOriginReader, RefusesAnythingElseWithTheArgumentError) {
  for (const char* text : {
           R"({"schemaVersion":1.0,"x":1,"y":1,"viewportWidth":2,"viewportHeight":2})",
           R"({"schemaVersion":1,"x":1,"y":1,"viewportWidth":2,"viewportHeight":2,"extra":0})",
           R"({"schemaVersion":1,"X":1,"y":1,"viewportWidth":2,"viewportHeight":2})",
           R"({"schemaVersion":1,"y":1,"viewportWidth":2,"viewportHeight":2})",
           R"({"schemaVersion":1,"x":"1","y":1,"viewportWidth":2,"viewportHeight":2})",
           R"({"schemaVersion":-1,"x":1,"y":1,"viewportWidth":2,"viewportHeight":2})",
           R"([1,10,20,800])",
           R"([1,10,20,800,600,1])",
           R"(null)",
           R"("origin")",
       }) {
    SCOPED_TRACE(text);
    auto origin = read_origin_argument(Json{{"origin", Json::parse(text)}}, "drag_history_items");
    ASSERT_FALSE(origin.has_value());
    // The command name comes from the caller. The text after the colon is left open, since it
    // differs with the fault.
    EXPECT_TRUE(origin.error().starts_with("invalid args `origin` for command `drag_history_items`: "));
  }
  // A missing argument is an error as well, not a default origin.
  EXPECT_FALSE(read_origin_argument(Json::object(), "drag_history_item").has_value());
}

TEST(DragOriginRule, AcceptsExactlyPointsInsideABoundedViewport) {
  const double inf = std::numeric_limits<double>::infinity();
  // Comparisons with NaN are false, so a rule that only looked for values out of range would let
  // it through. JSON has no NaN or infinity, so these origins are built directly.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ApplicationDragOrigin origin;
    bool usable;
  };
  // Both ends of the ranges count as inside: x from 0 to the width, y from 0 to the height, and
  // each side from 1 to 16384. Thus 800,600 in 800x600 is usable, while 100.001 in a width of 100
  // is not. Only version 1 passes.
  const Case cases[] = {
      {{1, 0, 0, 1, 1}, true},
      {{1, 800, 600, 800, 600}, true},
      {{1, 5, 5, 16384, 16384}, true},
      {{1, 5, 5, 10.5, 10.5}, true},
      {{1, 5, 5, 16384.5, 100}, false},
      {{1, 0, 0, 0.5, 100}, false},
      {{1, -0.5, 5, 100, 100}, false},
      {{1, 100.001, 5, 100, 100}, false},
      {{1, 5, 100.5, 100, 100}, false},
      {{2, 5, 5, 100, 100}, false},
      {{0, 5, 5, 100, 100}, false},
      {{1, nan, 5, 100, 100}, false},
      {{1, 5, 5, inf, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.origin.schema_version << " " << c.origin.x << "," << c.origin.y << " "
                                      << c.origin.viewport_width << "x" << c.origin.viewport_height);
    EXPECT_EQ(is_usable(c.origin), c.usable);
  }
}

}  // namespace
}  // namespace velmora::shell::current_application
