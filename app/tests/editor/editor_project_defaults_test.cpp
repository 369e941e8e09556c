/*
 * Checks what a new edit project starts with: clips that leave out rejected footage, the size and
 * corner of the camera bubble, and the first output version. Most tests are tables placed at the
 * borders where rounding, a cap or the 100 ms minimum changes the result. Ids are generated
 * afresh, so the tests check that they parse as UUIDs and compare the other values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/uuid.h"
#include "editor/commands/project_defaults.h"

namespace velmora::editor::commands {
namespace {

using recording::types::CameraPosition;
using recording::types::RecordingRejectedRange;

// Gives each range a valid id, so that only the times decide the outcome. The case with a bad id
// builds its range by hand.
RecordingRejectedRange range(std::uint64_t start, std::uint64_t end) {
  return {core::Uuid::v4().to_string(), start, end};
}

using Span = std::pair<std::uint64_t, std::uint64_t>;

// Keeps only the times, because the clip ids differ from run to run.
std::vector<Span> spans(const std::vector<types::VideoEditClip>& clips) {
  std::vector<Span> out;
  for (const auto& clip : clips) out.emplace_back(clip.source_start_ms, clip.source_end_ms);
  return out;
}

TEST(EditorDefaultClips, CutsAroundTheRejectedFootage) {
  struct Case {
    const char* name;
    std::uint64_t duration;
    std::vector<RecordingRejectedRange> rejected;
    std::vector<Span> clips;
  };
  // Ranges may come in any order: 900 to 2,500 and 0 to 1,000 join into 0 to 2,500, which leaves
  // one clip from 2,500. A gap between ranges needs 100 ms to become a clip, so 1,000 to 1,100 is
  // kept and 1,000 to 1,050 is dropped. At the end, 9,899 leaves 101 ms and the range counts,
  // while 9,950 leaves 50 ms and the range is ignored.
  const Case cases[] = {
      {"nothing rejected", 10'000, {}, {{0, 10'000}}},
      {"overlapping ranges merge", 10'000, {range(900, 2500), range(0, 1000)}, {{2500, 10'000}}},
      {"touching ranges merge", 10'000, {range(1000, 2000), range(2000, 3000)}, {{0, 1000}, {3000, 10'000}}},
      {"a range ending within 100 ms of the end is ignored", 10'000, {range(9950, 10'000)}, {{0, 10'000}}},
      {"even one covering everything", 10'000, {range(0, 10'000)}, {{0, 10'000}}},
      {"a 50 ms gap is no clip", 10'000, {range(0, 1000), range(1050, 2000)}, {{2000, 10'000}}},
      {"a 100 ms gap is a clip", 10'000, {range(0, 1000), range(1100, 2000)}, {{1000, 1100}, {2000, 10'000}}},
      {"a 101 ms tail stays a clip", 10'000, {range(5000, 9899)}, {{0, 5000}, {9899, 10'000}}},
      {"a nested range adds nothing", 10'000, {range(1000, 5000), range(2000, 3000)}, {{0, 1000}, {5000, 10'000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clips = default_clips_excluding_rejected(c.duration, c.rejected);
    ASSERT_TRUE(clips.has_value());
    EXPECT_EQ(spans(*clips), c.clips);
    for (const auto& clip : *clips) {
      EXPECT_TRUE(core::Uuid::parse(clip.id).has_value());
      EXPECT_EQ(clip.rate, 1);
      EXPECT_EQ(clip.volume, 1);
      EXPECT_TRUE(clip.muted_roles.empty());
    }
  }
}

TEST(EditorDefaultClips, RefusesBadMetadataAndAllRejectedFootage) {
  struct Case {
    const char* name;
    std::uint64_t duration;
    std::vector<RecordingRejectedRange> rejected;
    const char* message;
  };
  const char* invalid = "The recording contains invalid rejected-footage metadata.";
  const char* everything = "All recorded footage is rejected. Restore a segment before exporting.";
  // A null message marks the one case that succeeds. A range ending at 10,001 is refused as
  // invalid, not ignored for ending near the end. The 99 ms recording has nothing rejected, yet it
  // is too short for a single clip and so gets the message for fully rejected footage.
  const Case cases[] = {
      {"empty range", 10'000, {range(500, 500)}, invalid},
      {"reversed range", 10'000, {range(600, 500)}, invalid},
      {"past the end", 10'000, {range(500, 10'001)}, invalid},
      {"id not a UUID", 10'000, {{"segment-1", 0, 100}}, invalid},
      {"everything but a 99 ms tail", 10'000, {range(0, 9901)}, nullptr},
      {"shorter than 100 ms", 99, {}, everything},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clips = default_clips_excluding_rejected(c.duration, c.rejected);
    if (c.message == nullptr) {
      // A range that ends within 100 ms of the end has no effect at all.
      ASSERT_TRUE(clips.has_value());
      // The range 0 to 9,901 leaves 99 ms, so it is dropped as a whole and the full recording
      // comes back as one clip.
      EXPECT_EQ(spans(*clips), (std::vector<Span>{{0, 10'000}}));
      continue;
    }
    ASSERT_FALSE(clips.has_value());
    EXPECT_EQ(clips.error(),
              CommandError(velmora::bridge::PublicErrorCode::edit_project_invalid, c.message, true));
  }
}

TEST(EditorCameraBubble, SizeFollowsTheShareVideo) {
  struct Case {
    std::uint32_t width, height;
    BubblePixels bubble;
  };
  // The width is a fifth of the video's, at most 384, and the height three quarters of that, both
  // taken down to even pixels. A width of 101 gives 20, and 20 * 0.75 = 15 becomes 14. For 400x10
  // the height of 60 is cut to the video's 10, and 5x1 ends at the minimum of 2x2.
  const Case cases[] = {
      {1920, 1080, {384, 288}}, {3840, 2160, {384, 288}}, {1280, 720, {256, 192}},
      {101, 100, {20, 14}},     {400, 10, {80, 10}},      {5, 1, {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(default_bubble_pixels(c.width, c.height), c.bubble);
  }
}

TEST(EditorCameraBubble, SitsInTheChosenCornerBehindTheMargin) {
  struct Case {
    CameraPosition position;
    types::NormalizedRect rect;
  };
  // As fractions of 1920x1080: a bubble of 384x288 pixels, so w = 384 / 1920 = 0.2, and a margin
  // of 24 pixels on both axes. The margins differ as fractions because the sides do.
  const double w = 0.2, h = 288.0 / 1080, mx = 24.0 / 1920, my = 24.0 / 1080;
  const Case cases[] = {
      {CameraPosition::top_left, {mx, my, w, h}},
      {CameraPosition::top_right, {1 - mx - w, my, w, h}},
      {CameraPosition::bottom_left, {mx, 1 - my - h, w, h}},
      {CameraPosition::bottom_right, {1 - mx - w, 1 - my - h, w, h}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.position));
    const auto rect = default_camera_rect(1920, 1080, c.position);
    EXPECT_DOUBLE_EQ(rect.x, c.rect.x);
    EXPECT_DOUBLE_EQ(rect.y, c.rect.y);
    EXPECT_DOUBLE_EQ(rect.width, c.rect.width);
    EXPECT_DOUBLE_EQ(rect.height, c.rect.height);
    EXPECT_TRUE(types::rect_is_valid(rect));
  }
  // Written-out numbers guard against an error shared by the formulas above: x is 1 - 0.0125 - 0.2
  // = 0.7875, and y is 1 - 0.02222 - 0.26667 = 0.71111.
  const auto corner = default_camera_rect(1920, 1080, CameraPosition::bottom_right);
  EXPECT_NEAR(corner.x, 0.7875, 1e-4);
  EXPECT_NEAR(corner.y, 0.71111, 1e-4);
  EXPECT_NEAR(corner.height, 0.26667, 1e-4);
}

TEST(EditorOutputVersion, CanvasIsTheCroppedSizeInEvenPixels) {
  struct Case {
    std::uint32_t width, height;
    types::NormalizedCrop crop;
    std::uint32_t canvas_width, canvas_height;
  };
  // Odd sizes go down to the next even number, 1919 to 1918 and 1081 to 1080. A crop of 0.0001
  // leaves 0.192 pixels of 1920, which is raised to the minimum of 2.
  const Case cases[] = {
      {1920, 1080, {0, 0, 1, 1}, 1920, 1080},
      {1919, 1081, {0, 0, 1, 1}, 1918, 1080},
      {1920, 1080, {0.25, 0.25, 0.5, 0.5}, 960, 540},
      {1920, 1080, {0, 0, 0.0001, 0.0001}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " crop " << c.crop.width);
    types::VideoEditSource source;
    source.width_pixels = c.width;
    source.height_pixels = c.height;
    const auto version = default_output_version(source, c.crop, "Original");
    EXPECT_EQ(version.canvas.width_pixels, c.canvas_width);
    EXPECT_EQ(version.canvas.height_pixels, c.canvas_height);
  }
}

TEST(EditorOutputVersion, OriginalCarriesTheDefaultLook) {
  types::VideoEditSource source;
  source.width_pixels = 1920;
  source.height_pixels = 1080;
  // The empty braces stand for a default crop, which has to keep the full 1920x1080 for the canvas
  // check below to hold.
  auto version = default_output_version(source, {}, "Original");
  ASSERT_TRUE(core::Uuid::parse(version.id).has_value());
  types::VideoOutputVersion expected;
  // The id is new on each call, so it is copied from the result. The comparison of whole versions
  // then covers the other fields, including those left at their defaults.
  expected.id = version.id;
  expected.name = "Original";
  expected.camera_anchor = types::VideoLayerAnchor::content;
  expected.shortcut_anchor = types::VideoLayerAnchor::canvas;
  expected.canvas.width_pixels = 1920;
  expected.canvas.height_pixels = 1080;
  // The second colour and the angle of 135 are compared as well, even though the kind is solid.
  expected.canvas.background = {types::VideoCanvasBackgroundKind::solid, "#111827FF", "#334155FF", 135};
  EXPECT_EQ(version, expected);
}

}  // namespace
}  // namespace velmora::editor::commands
