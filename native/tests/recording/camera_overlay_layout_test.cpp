// The camera bubble's arithmetic: its first rectangle, moves clamped to the
// capture area, and the position log's limits.

#include <gtest/gtest.h>

#include "recording/camera_overlay_layout.h"
#include "recording/camera_position_log.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::NormalizedVideoRectDTO;
using video_edit_models::VideoCameraPositionDTO;

TEST(CameraOverlayLayout, FirstRectangleByCanvasCornerAndPlacement) {
  struct Case {
    models::Size canvas;
    CameraPosition position;
    std::optional<RecordingCameraPlacementDTO> placement;
    models::Rect expected;
  };
  // The bubble is a fifth of the canvas width and three quarters as tall, rounded down to even:
  // 1920 gives 384 x 288, and 100 gives 20 x 14 rather than 15. The margin is 24, but no more than
  // half the free space: on 100 x 60 that is (60 - 14) / 2 = 23, so top and bottom corners
  // coincide. A placement replaces corner and margin with ten-thousandths of the free space: 5000
  // gives (1920 - 384) / 2 = 768.
  const Case cases[] = {
      {{1920, 1080}, CameraPosition::topLeft, std::nullopt, {24, 24, 384, 288}},
      {{1920, 1080}, CameraPosition::bottomRight, std::nullopt, {1512, 768, 384, 288}},
      {{1280, 720}, CameraPosition::bottomRight, std::nullopt, {1000, 504, 256, 192}},
      {{640, 480}, CameraPosition::topRight, std::nullopt, {488, 24, 128, 96}},
      {{100, 60}, CameraPosition::bottomLeft, std::nullopt, {23, 23, 20, 14}},
      {{100, 60}, CameraPosition::topLeft, std::nullopt, {23, 23, 20, 14}},
      {{1920, 1080}, CameraPosition::topLeft, RecordingCameraPlacementDTO{5000, 5000}, {768, 396, 384, 288}},
      {{1920, 1080}, CameraPosition::topLeft, RecordingCameraPlacementDTO{10000, 0}, {1536, 0, 384, 288}},
      // A degenerate canvas still gives the smallest even bubble.
      {{1, 1}, CameraPosition::topLeft, std::nullopt, {0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvas.width) + "x" + std::to_string(c.canvas.height) + " " +
                 std::string(word(c.position)));
    EXPECT_EQ(CameraOverlayLayout::rect(c.canvas, c.position, c.placement), c.expected);
  }
}

// Each side is divided by its own canvas side: x is 1512 / 1920 = 0.7875 and width 384 / 1920 =
// 0.2.
TEST(CameraOverlayLayout, NormalisedOver1080pBottomRight) {
  const auto r = CameraOverlayLayout::normalized(
      CameraOverlayLayout::rect({1920, 1080}, CameraPosition::bottomRight, std::nullopt), {1920, 1080});
  EXPECT_DOUBLE_EQ(r.x, 0.7875);
  EXPECT_DOUBLE_EQ(r.y, 768.0 / 1080);
  EXPECT_DOUBLE_EQ(r.width, 0.2);
  EXPECT_DOUBLE_EQ(r.height, 288.0 / 1080);
}

TEST(CameraOverlayLayout, PanelFrameKeepsItsShareOfTheCaptureArea) {
  const models::Rect capture{100, 50, 1000, 500};
  // The capture origin is added after scaling: x = 100 + 0.5 * 1000 = 600 and y = 50 + 0.2 * 500 =
  // 150. Width and height scale by different sides, so shares of 0.2 and 0.4 both become 200.
  EXPECT_EQ(CameraOverlayLayout::panel_frame({0.5, 0.2, 0.2, 0.4}, capture), (models::Rect{600, 150, 200, 200}));
}

TEST(CameraOverlayLayout, MovesStopAtTheEdgesOfTheCaptureArea) {
  const models::Rect capture{0, 0, 1000, 500};
  const NormalizedVideoRectDTO start{0.5, 0.5, 0.2, 0.2};
  struct Case {
    const char* name;
    double dx, dy;
    std::optional<NormalizedVideoRectDTO> expected;
  };
  // Movement is given in capture units and divided by the capture side, so 100 of 1000 adds 0.1
  // and -50 of 500 takes 0.1 away. The far limit is 1 - 0.2 = 0.8, which keeps the whole bubble
  // inside. An unchanged place gives nullopt, and a NaN movement lands its own axis on 0 without
  // touching the other.
  const Case cases[] = {
      {"inside", 100, -50, NormalizedVideoRectDTO{0.6, 0.4, 0.2, 0.2}},
      {"past right and bottom", 5000, 5000, NormalizedVideoRectDTO{0.8, 0.8, 0.2, 0.2}},
      {"past left and top", -5000, -5000, NormalizedVideoRectDTO{0, 0, 0.2, 0.2}},
      {"no movement", 0, 0, std::nullopt},
      {"not a number", std::nan(""), 0, NormalizedVideoRectDTO{0, 0.5, 0.2, 0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CameraOverlayLayout::moved(start, c.dx, c.dy, capture), c.expected);
  }
  // Already at the edge: pushing further changes nothing.
  EXPECT_EQ(CameraOverlayLayout::moved({0.8, 0.8, 0.2, 0.2}, 10, 10, capture), std::nullopt);
}

// Entries differ only in x, so a wrong x in the log shows which append was kept.
NormalizedVideoRectDTO at_x(double x) { return {x, 0, 0.1, 0.1}; }

TEST(CameraPositionLog, CoalescesCloseTimesAndNeverGoesBack) {
  struct Step {
    std::int64_t t;
    double x;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<VideoCameraPositionDTO> expected;
  };
  // The threshold lies between 32 and 33 ms: 532 merges into the entry at 500, while 533 starts a
  // new one. A merge keeps the entry's old time and takes the new place. A time that runs
  // backwards is first raised to the last one, so 400 after 900 becomes 900 and then merges there.
  const Case cases[] = {
      {"same millisecond: the later wins", {{0, 0.1}, {500, 0.2}, {500, 0.3}}, {{0, at_x(0.1)}, {500, at_x(0.3)}}},
      {"within one frame: the entry takes the newer place",
       {{0, 0.1}, {500, 0.2}, {520, 0.3}, {532, 0.4}},
       {{0, at_x(0.1)}, {500, at_x(0.4)}}},
      {"a frame apart: a new entry", {{0, 0.1}, {500, 0.2}, {533, 0.3}}, {{0, at_x(0.1)}, {500, at_x(0.2)}, {533, at_x(0.3)}}},
      {"earlier than the last: clamped to it", {{0, 0.1}, {900, 0.2}, {400, 0.3}, {1000, 0.4}},
       {{0, at_x(0.1)}, {900, at_x(0.3)}, {1000, at_x(0.4)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VideoCameraPositionDTO> log;
    for (const Step& s : c.steps) CameraPositionLog::append(log, s.t, at_x(s.x));
    EXPECT_EQ(log, c.expected);
  }
}

TEST(CameraPositionLog, AFullLogIsThinnedAndKeepsGoing) {
  std::vector<VideoCameraPositionDTO> log;
  // Steps of 100 ms are far above the merge threshold, so every append adds an entry.
  for (std::int64_t i = 0; i < 8192; ++i) CameraPositionLog::append(log, i * 100, at_x(0.0001 * i));
  ASSERT_EQ(log.size(), 8192u);
  CameraPositionLog::append(log, 8192 * 100, at_x(0.9));
  // Thinning keeps the even indexes, 4096 of 8192, and the new entry makes 4097. That is why index
  // 1 now holds 200 ms and index 4095 holds the former index 8190.
  ASSERT_EQ(log.size(), 4097u);
  EXPECT_EQ(log[0].source_time_ms, 0);
  EXPECT_EQ(log[1].source_time_ms, 200);
  EXPECT_EQ(log[4095].source_time_ms, 8190 * 100);
  EXPECT_EQ(log.back(), (VideoCameraPositionDTO{8192 * 100, at_x(0.9)}));
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LT(log[i - 1].source_time_ms, log[i].source_time_ms);
}

TEST(CameraPositionLog, TrimKeepsThePositionAtTheFinalDuration) {
  std::vector<VideoCameraPositionDTO> log{{0, at_x(0)}, {5000, at_x(0.1)}, {5001, at_x(0.2)}};
  // The limit is inclusive: the entry at exactly 5000 stays and the one at 5001 goes.
  CameraPositionLog::trim(log, 5000);
  EXPECT_EQ(log, (std::vector<VideoCameraPositionDTO>{{0, at_x(0)}, {5000, at_x(0.1)}}));
}

}  // namespace
}  // namespace velmora::native::recording
