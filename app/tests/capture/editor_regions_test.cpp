/*
 * Tests the regions in which a screenshot editor takes pointer input, given as fractions of its
 * window. A report is read from JSON and checked for version, revision and bounds; input_shape
 * turns its regions into whole pixels, and EditorEntries keeps the latest accepted regions for
 * each label. The revision orders the reports, so a late one cannot replace newer regions.
 */
#include "capture/editor_pointer/editor_regions.h"

#include <gtest/gtest.h>

#include <limits>

#include "capture/arguments/capture_arguments.h"

namespace velmora::capture::editor_pointer {
namespace {

using platform::types::Rect;

TEST(EditorRegions, ValidatesReports) {
  const Rect centre{0.4, 0.4, 0.2, 0.2};
  struct Case {
    const char* name;
    HitRegions report;
    bool valid;
  };
  // The far edge may pass 1 by a small rounding error: 0.5 + 0.5000009 is accepted, 0.5 + 0.500002
  // is not. The 64 rectangles are identical, so overlap is no reason for refusal.
  const Case cases[] = {
      {"one region", {1, 1, {centre}}, true},
      {"empty list", {1, 1, {}}, true},
      {"ends at the right edge", {1, 1, {{0.5, 0, 0.5, 1}}}, true},
      {"ends within the tolerance", {1, kMaxRevision, {{0.5, 0, 0.5000009, 1}}}, true},
      {"64 rectangles", {1, 1, std::vector<Rect>(64, centre)}, true},
      {"65 rectangles", {1, 1, std::vector<Rect>(65, centre)}, false},
      {"version 2", {2, 1, {centre}}, false},
      {"revision 0", {1, 0, {centre}}, false},
      {"revision 2^53", {1, kMaxRevision + 1, {centre}}, false},
      {"width 0", {1, 1, {{0.1, 0.1, 0, 0.1}}}, false},
      {"negative origin", {1, 1, {{-0.1, 0.1, 0.2, 0.1}}}, false},
      {"past the right edge", {1, 1, {{0.5, 0, 0.500002, 1}}}, false},
      {"NaN", {1, 1, {{std::numeric_limits<double>::quiet_NaN(), 0, 0.1, 0.1}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid(c.report), c.valid);
  }
}

TEST(EditorRegions, TheReportReadsFromAnObjectOrAnArray) {
  auto object = core::json::read_document<capture::arguments::EditorHitRegions>(
      R"({"version":1,"revision":2,"regions":[{"x":0.4,"y":0.4,"width":0.2,"height":0.2}]})");
  ASSERT_TRUE(object);
  // The array form goes by position: version, revision, regions. It must have all three values,
  // and the object form takes no extra key.
  EXPECT_EQ(core::json::read_document<capture::arguments::EditorHitRegions>(R"([1,2,[{"x":0.4,"y":0.4,"width":0.2,"height":0.2}]])"),
            object);
  EXPECT_FALSE(core::json::read_document<capture::arguments::EditorHitRegions>(R"([1,2])"));
  EXPECT_FALSE(core::json::read_document<capture::arguments::EditorHitRegions>(R"({"version":1,"revision":2,"regions":[],"x":1})"));
}

TEST(EditorRegions, InputShapeGrowsOutwardsAndKeepsEdgesInside) {
  struct Case {
    const char* name;
    std::vector<Rect> regions;
    std::optional<std::vector<PixelRect>> shape;
  };
  // An end that falls exactly on a pixel boundary still takes in the next pixel: 0.1 of 1000 ends
  // at 100 and gives a width of 101. The window limits this growth, so a region from 900 to 1000
  // stays 100 wide. No regions means no shape at all, which differs from an empty shape.
  const Case cases[] = {
      {"empty: the whole window", {}, std::nullopt},
      {"centre of 1000x500", {{0.4, 0.4, 0.2, 0.2}}, std::vector<PixelRect>{{400, 200, 201, 101}}},
      {"partial pixels", {{0.0005, 0.001, 0.001, 0.001}}, std::vector<PixelRect>{{0, 0, 2, 2}}},
      {"the whole window", {{0, 0, 1, 1}}, std::vector<PixelRect>{{0, 0, 1000, 500}}},
      {"two regions", {{0, 0, 0.1, 0.1}, {0.9, 0.9, 0.1, 0.1}},
       std::vector<PixelRect>{{0, 0, 101, 51}, {900, 450, 100, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_shape(c.regions, 1000, 500), c.shape);
  }
}

TEST(EditorRegions, AnOlderOrEqualRevisionIsIgnored) {
  EditorEntries entries;
  EXPECT_TRUE(entries.accept("capture-a", {{0, 0, 1, 1}}, 2));
  EXPECT_FALSE(entries.accept("capture-a", {}, 2));
  EXPECT_FALSE(entries.accept("capture-a", {}, 1));
  EXPECT_EQ(entries.find("capture-a")->regions.size(), 1u);
  EXPECT_TRUE(entries.accept("capture-b", {}, 1));
  EXPECT_TRUE(entries.accept("capture-a", {}, 3));
  EXPECT_TRUE(entries.find("capture-a")->regions.empty());
  EXPECT_TRUE(entries.forget("capture-a"));
  EXPECT_FALSE(entries.forget("capture-a"));
  // Forgetting also drops the stored revision, so a label that is used again can start from 1.
  EXPECT_TRUE(entries.accept("capture-a", {}, 1));
}

}  // namespace
}  // namespace velmora::capture::editor_pointer
