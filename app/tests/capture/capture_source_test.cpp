/*
 * Checks the rectangle arithmetic and the test of whether a chosen window region can still be
 * captured. Intersection and containment are compared exactly, with no rounding margin, and NaN
 * input has defined results. Validation then takes a fresh window list and accepts the source only
 * if its window is unchanged and no usable window in front overlaps the chosen rectangle.
 */
#include "capture/capture_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::capture::capture_source {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CaptureSource, Intersection) {
  struct Case {
    const char* name;
    Rect a, b;
    std::optional<Rect> expected;
  };
  // In the negative case x runs from -30 to -10 against -15 to -5 and y from -30 to -10 against
  // -20 to 20, which leaves -15 to -10 and -20 to -10, a 5x10 result. A shared edge has width 0
  // and counts as no intersection.
  const Case cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, Rect{5, 5, 5, 5}},
      {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, Rect{2, 3, 4, 5}},
      {"shared edge only", {0, 0, 10, 10}, {10, 0, 10, 10}, std::nullopt},
      {"apart", {0, 0, 10, 10}, {20, 20, 1, 1}, std::nullopt},
      {"negative origin", {-30, -30, 20, 20}, {-15, -20, 10, 40}, Rect{-15, -20, 5, 10}},
      // A NaN in a takes b's value, for the origin and the far edge alike.
      {"NaN origin in a", {kNaN, kNaN, 10, 10}, {1, 2, 5, 5}, Rect{1, 2, 5, 5}},
      {"NaN in both", {kNaN, 0, 10, 10}, {kNaN, 0, 5, 5}, std::nullopt},
      {"NaN width in a", {0, 0, kNaN, 10}, {0, 0, 5, 5}, Rect{0, 0, 5, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intersection(c.a, c.b), c.expected);
  }
}

TEST(CaptureSource, ContainsHasNoTolerance) {
  const Rect outer{10, 10, 100, 50};
  struct Case {
    const char* name;
    Rect inner;
    bool expected;
  };
  // The outer rectangle ends at x = 110. Doubles near 100 and 110 have the same spacing, so one
  // step more width survives the addition and is seen at the far edge.
  const Case cases[] = {
      {"itself", outer, true},
      {"inside", {20, 20, 10, 10}, true},
      {"one ulp left", {std::nextafter(10.0, 0.0), 10, 100, 50}, false},
      {"one ulp wider", {10, 10, std::nextafter(100.0, 200.0), 50}, false},
      {"empty", {20, 20, 0, 10}, false},
      {"NaN", {kNaN, 20, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contains(outer, c.inner), c.expected);
  }
  // An empty rectangle is not contained even in an identical one.
  EXPECT_FALSE(contains({0, 0, 0, 0}, {0, 0, 0, 0}));
}

WindowInfo window(std::string id, Rect frame, std::uint64_t z, std::int32_t layer = 0) {
  return {id, "D", 42, "Editor", "notes.txt", frame, layer, z, true};
}

TEST(CaptureSource, ValidateChecksIdentityFrameAndOcclusion) {
  // The rectangle spans 50 to 150 on both axes. A front window at 100 overlaps it, one at 200 is
  // clear, and one starting at x = 150 merely touches it, which is allowed.
  const CaptureSource source{window("w", {0, 0, 400, 300}, 5), {50, 50, 100, 100}};
  auto changed = [](auto edit) {
    auto w = window("w", {0, 0, 400, 300}, 5);
    edit(w);
    return w;
  };
  struct Case {
    const char* name;
    std::vector<WindowInfo> windows;
    bool valid;
  };
  // Front windows have both the smaller z and the earlier place in the list; keep the two in step
  // when adding cases. The layer 25 window lies exactly where the refused one does, so its layer
  // alone makes it ignored.
  const Case cases[] = {
      {"unchanged", {window("w", {0, 0, 400, 300}, 5)}, true},
      {"empty list", {}, false},
      {"title changed", {changed([](auto& w) { w.title = "other.txt"; })}, false},
      {"moved a little", {changed([](auto& w) { w.frame_points.x = 0.0000001; })}, false},
      {"other process", {changed([](auto& w) { w.owner_pid = 43; })}, false},
      {"off screen", {changed([](auto& w) { w.is_on_screen = false; })}, false},
      {"front window outside the rectangle", {window("f", {200, 200, 100, 100}, 1), window("w", {0, 0, 400, 300}, 5)},
       true},
      {"front window over the rectangle", {window("f", {100, 100, 100, 100}, 1), window("w", {0, 0, 400, 300}, 5)},
       false},
      {"unusable front window (layer 25)",
       {window("f", {100, 100, 100, 100}, 1, 25), window("w", {0, 0, 400, 300}, 5)}, true},
      {"window behind over the rectangle", {window("w", {0, 0, 400, 300}, 5), window("b", {0, 0, 400, 300}, 9)}, true},
      {"front window touching the rectangle's edge",
       {window("f", {150, 50, 10, 10}, 1), window("w", {0, 0, 400, 300}, 5)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(source.validate(c.windows), c.valid);
  }
}

}  // namespace
}  // namespace velmora::capture::capture_source
