/*
 * Exercises the checks on a capture request and the geometry helpers. validated takes a request
 * and the display list and gives either an error or the chosen display, a source rectangle widened
 * to whole pixels and the output size; validate_current_window compares a window request with the
 * window as listed now. The first case tables share kDisplays and the request builder, so a row
 * names just what it varies. JSON decoding, layer eligibility and the assignment of windows to
 * displays are tested after that.
 */
#include "models/capture_request.h"

#include <gtest/gtest.h>

#include <limits>

#include "models/capture_geometry.h"

namespace velmora::native::models {
namespace {

using E = protocol::CaptureRequestError;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Derives the pixel size from the frame, rounding up: 100 by 100 points at scale 2 gives 200 by
// 200 pixels. The display is never marked primary.
DisplayInfo display(std::string id, Rect frame, double scale) {
  return DisplayInfo{std::move(id), frame, scale,
                     Size{static_cast<std::int64_t>(std::ceil(frame.width * scale)),
                          static_cast<std::int64_t>(std::ceil(frame.height * scale))},
                     false};
}

const std::vector<DisplayInfo> kDisplays = {
    display("1", Rect{0, 0, 100, 100}, 2),
    display("2", Rect{100, 0, 50, 40}, 1),
    display("1", Rect{500, 500, 10, 10}, 1),  // a later duplicate id never wins
};

// The default display and output path pass validation; a window request must still be given a
// window_id.
NativeCaptureRequest request(CaptureKind kind, Rect rect, std::string display_id = "1",
                             std::optional<std::string> window_id = std::nullopt,
                             std::string output = "/tmp/shot.png") {
  return NativeCaptureRequest{kind, std::move(display_id), std::move(window_id), rect, std::move(output), false};
}

TEST(CaptureRequest, RefusalsInCheckOrder) {
  struct Case {
    const char* name;
    NativeCaptureRequest request;
    E error;
  };
  // Rows with two faults fix the order: a zero width with rel.png reports the geometry. On display
  // 1, x 50 plus width 50.001 ends at 100.001, past 100. In the last row 4.7e18 points at scale 2
  // make 9.4e18 pixels, above 2^63, which is about 9.22e18.
  const Case cases[] = {
      {"zero width", request(CaptureKind::region, {0, 0, 0, 5}), E::invalidGeometry},
      {"NaN member, even for a display", request(CaptureKind::display, {kNaN, 0, 5, 5}), E::invalidGeometry},
      {"infinite height", request(CaptureKind::window, {0, 0, 5, kInf}, "1", "7"), E::invalidGeometry},
      {"geometry before output path", request(CaptureKind::region, {0, 0, 0, 5}, "1", {}, "rel.png"),
       E::invalidGeometry},
      {"relative output", request(CaptureKind::region, {0, 0, 5, 5}, "1", {}, "shot.png"), E::invalidOutputPath},
      {"jpg output", request(CaptureKind::region, {0, 0, 5, 5}, "1", {}, "/tmp/shot.jpg"), E::invalidOutputPath},
      {"dot-dot before a png name", request(CaptureKind::region, {0, 0, 5, 5}, "1", {}, "/tmp/../shot.png"),
       E::invalidOutputPath},
      {"no extension", request(CaptureKind::region, {0, 0, 5, 5}, "1", {}, "/tmp/png"), E::invalidOutputPath},
      {"unknown display", request(CaptureKind::region, {0, 0, 5, 5}, "9"), E::displayNotFound},
      {"0.001 past the right edge", request(CaptureKind::region, {50, 0, 50.001, 5}), E::regionOutsideDisplay},
      {"left of the display", request(CaptureKind::region, {99, 0, 5, 5}, "2"), E::regionOutsideDisplay},
      {"window without id", request(CaptureKind::window, {0, 0, 5, 5}), E::windowIDRequired},
      {"window with empty id", request(CaptureKind::window, {0, 0, 5, 5}, "1", ""), E::windowIDRequired},
      // The pixel size of this window would not fit 64 bits.
      {"huge window", request(CaptureKind::window, {0, 0, 1e300, 10}, "1", "7"), E::invalidGeometry},
      {"window beyond 2^63 pixels", request(CaptureKind::window, {0, 0, 4.7e18, 10}, "1", "7"), E::invalidGeometry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = validated(c.request, kDisplays);
    // ASSERT leaves the test here, since error() may not be read from a result that holds a value.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(CaptureRequest, SnapsOutwardsToThePixelGrid) {
  struct Case {
    const char* name;
    NativeCaptureRequest request;
    Rect source;
    Size size;
  };
  // Edges are rounded, not the width: 10.3 to 15.8 at scale 2 is 20.6 to 31.6 pixels, widened to
  // 20 and 32, which gives x 10, width 6 and 12 pixels. Region rectangles come in coordinates
  // shared by the displays and leave relative to their own, so 110.2 on display 2 becomes 10.2 and
  // snaps to 10. An overshoot of 0.0000005 is tolerated, unlike 0.001 above, but still widens the
  // result to 201 pixels.
  const Case cases[] = {
      {"region at scale 2", request(CaptureKind::region, {10.3, 4, 5.5, 3}), {10, 4, 6, 3}, {12, 6}},
      {"region on the grid is unchanged", request(CaptureKind::region, {10.5, 4, 5.5, 3}), {10.5, 4, 5.5, 3}, {11, 6}},
      {"region equal to the display", request(CaptureKind::region, {0, 0, 100, 100}), {0, 0, 100, 100}, {200, 200}},
      {"region 0.0000005 past the edge", request(CaptureKind::region, {0, 0, 100.0000005, 100}),
       {0, 0, 100.5, 100}, {201, 200}},
      {"region on a display with an origin", request(CaptureKind::region, {110.2, 5, 10, 10}, "2"),
       {10, 5, 11, 10}, {11, 10}},
      {"window reaching past its display", request(CaptureKind::window, {90, -5, 30, 10}, "1", "7"),
       {90, -5, 30, 10}, {60, 20}},
      {"display ignores its rectangle", request(CaptureKind::display, {3, 3, 1, 1}, "2"), {0, 0, 50, 40}, {50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = validated(c.request, kDisplays);
    ASSERT_TRUE(got.has_value()) << static_cast<int>(got.error());
    EXPECT_EQ(got->request, c.request);
    // The rows use only ids 1 and 2; for 1 the first entry is expected, not the later duplicate.
    EXPECT_EQ(got->display, c.request.display_id == "1" ? kDisplays[0] : kDisplays[1]);
    EXPECT_EQ(got->source_rect_points, c.source);
    EXPECT_EQ(got->output_pixel_size, c.size);
  }
}

TEST(CaptureRequest, OutputExtensionComparesWithoutCase) {
  EXPECT_TRUE(validated(request(CaptureKind::region, {0, 0, 5, 5}, "1", {}, "/tmp/SHOT.PNG"), kDisplays));
}

TEST(CaptureRequest, CurrentWindowCheck) {
  const NativeCaptureRequest asked = request(CaptureKind::window, {10, 10, 200, 100}, "1", "7");
  const WindowInfo live{"7", "1", 42, "Editor", "Notes", Rect{10, 10, 200, 100}, 0, 3, true};
  // Both offsets are in points; 0.5 is exact in binary, so the limit itself can be tested without
  // rounding error.
  auto moved = [&](double dx, double dw) {
    WindowInfo w = live;
    w.frame_points.x += dx;
    w.frame_points.width += dw;
    return w;
  };
  auto with = [&](auto change) {
    WindowInfo w = live;
    change(w);
    return w;
  };
  struct Case {
    const char* name;
    std::optional<WindowInfo> window;
    bool passes;
  };
  // The NaN row matters because ordered comparisons with NaN are false, so a test for a difference
  // above 0.5 would let it through.
  const Case cases[] = {
      {"unchanged", live, true},
      {"moved by exactly 0.5", moved(0.5, 0), true},
      {"resized by -0.5", moved(0, -0.5), true},
      {"moved by 0.6", moved(0.6, 0), false},
      {"missing from the listing", std::nullopt, false},
      {"another id", with([](WindowInfo& w) { w.id = "8"; }), false},
      {"on another display", with([](WindowInfo& w) { w.display_id = "2"; }), false},
      {"off screen", with([](WindowInfo& w) { w.is_on_screen = false; }), false},
      {"ineligible layer", with([](WindowInfo& w) { w.layer = 24; }), false},
      {"NaN frame", with([](WindowInfo& w) { w.frame_points.y = kNaN; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = validate_current_window(asked, c.window);
    EXPECT_EQ(got.has_value(), c.passes);
    if (!got) {
      EXPECT_EQ(got.error(), E::windowChanged);
    }
  }
  EXPECT_TRUE(validate_current_window(request(CaptureKind::region, {0, 0, 1, 1}), std::nullopt))
      << "other kinds are not checked";
}

TEST(CaptureRequest, DecodingKeepsOptionalMembersApart) {
  // A null windowId reads as absent and an unknown key is ignored; the missing
  // excludeParentApplication becomes false.
  auto decoded = core::json::read_document<NativeCaptureRequest>(
      R"({"kind":"window","displayId":"1","windowId":null,"rectPoints":{"x":1,"y":2,"width":3,"height":4},)"
      R"("outputPath":"/tmp/a.png","extra":true})");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, request(CaptureKind::window, {1, 2, 3, 4}, "1", std::nullopt, "/tmp/a.png"));
  // write is used here, not write_sorted, so the expected keys are not in alphabetical order. The
  // absent windowId is left out, while the defaulted flag is written.
  EXPECT_EQ(core::json::write(decoded->to_json()).value(),
            R"({"kind":"window","displayId":"1","rectPoints":{"x":1,"y":2,"width":3,"height":4},)"
            R"("outputPath":"/tmp/a.png","excludeParentApplication":false})");
  for (const char* bad : {R"({})", R"({"kind":"Region","displayId":"1","rectPoints":{"x":1,"y":2,"width":3,"height":4},"outputPath":"/a.png"})",
                          R"({"kind":"region","displayId":1,"rectPoints":{"x":1,"y":2,"width":3,"height":4},"outputPath":"/a.png"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(core::json::read_document<NativeCaptureRequest>(bad).has_value());
  }
}

TEST(CaptureGeometry, LayerEligibility) {
  struct Case {
    std::int64_t layer;
    Rect frame;
    bool eligible;
  };
  // The size limit depends on the layer: 1 by 1 passes on layer 0, but on layer 3 a width of 7.9
  // fails and 8 by 8 passes. The two large values sit on either side of the upper bound, and an
  // infinite width fails even on layer 0.
  const Case cases[] = {
      {0, {0, 0, 1, 1}, true},        {3, {0, 0, 7.9, 100}, false},  {3, {0, 0, 8, 8}, true},
      {20, {0, 0, 100, 100}, false},  {24, {0, 0, 100, 100}, false}, {25, {0, 0, 100, 100}, false},
      {-1, {0, 0, 100, 100}, false},  {2147483629, {0, 0, 8, 8}, true}, {2147483630, {0, 0, 8, 8}, false},
      {0, {0, 0, kInf, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(is_eligible_window(c.layer, c.frame), c.eligible);
  }
}

TEST(CaptureGeometry, IntersectionAndDisplayAssignment) {
  EXPECT_EQ(intersection({0, 0, 10, 10}, {5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  EXPECT_EQ(intersection({0, 0, 10, 10}, {10, 0, 10, 10}), std::nullopt) << "touching edges";

  const std::vector<DisplayInfo> side_by_side = {display("left", {0, 0, 100, 100}, 1),
                                                 display("right", {100, 0, 100, 100}, 1),
                                                 display("below", {-50, 100, 300, 100}, 1)};
  struct Case {
    const char* name;
    Rect window;
    std::optional<std::string> id;
  };
  // The first window covers x 50 to 150, so left and right each get 50 by 10 points and list order
  // decides. Moved to 60, it overlaps left by 40 and right by 60.
  const Case cases[] = {
      {"equal overlap goes to the earlier", {50, 10, 100, 10}, "left"},
      {"larger overlap wins", {60, 10, 100, 10}, "right"},
      {"only touching is not overlapping", {200, 0, 10, 10}, std::nullopt},
      {"overlapping no display", {1000, 1000, 10, 10}, std::nullopt},
      {"negative origin", {-40, 150, 10, 10}, "below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display_id_for(c.window, side_by_side), c.id);
  }
}

}  // namespace
}  // namespace velmora::native::models
