/*
 * Draws single annotation effects into transparent layers and checks pixels whose colour can be
 * worked out by hand. Positions are fractions of the layer size; line widths and type sizes are
 * fractions that come out against its shorter side. Colours are premultiplied, so a
 * half-transparent full channel reads 128, not 255. A successful drawing may still give no layer,
 * which is why most tests first check the pointer.
 */
#include "video_edit/video_effect_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "video_edit/effect_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using testing::arrow;
using testing::freeze;
using testing::highlight;
using testing::number;
using testing::shape;
using testing::text;
using testing::zoom;
using image::Bgra;
using models::VideoEditEffectDTO;

// Null stands for an effect without a layer. A failure also ends as null but is recorded first, so
// the two cannot be mistaken for each other.
AnnotationLayer draw(const VideoEditEffectDTO& effect, RenderSize size) {
  auto layer = rasterize_effect(effect, size);
  EXPECT_TRUE(layer.has_value());
  return layer.value_or(nullptr);
}

// Within 2 per channel of the expected premultiplied pixel.
void expect_pixel(const image::Image& layer, int x, int y, Bgra expected) {
  SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
  const Bgra p = layer.pixel(x, y);
  EXPECT_NEAR(p.r, expected.r, 2);
  EXPECT_NEAR(p.g, expected.g, 2);
  EXPECT_NEAR(p.b, expected.b, 2);
  EXPECT_NEAR(p.a, expected.a, 2);
}

constexpr Bgra kClear{0, 0, 0, 0};

// 100.5 goes up to 101 and 100.49 down to 100. Whatever rounds to less than 2, negative sizes
// included, becomes 2.
TEST(LayerSize, RoundsHalvesUpAndKeepsTwoPixels) {
  const std::pair<RenderSize, LayerSize> cases[] = {
      {{1.4, 0.6}, {2, 2}}, {{100.5, 50.5}, {101, 51}}, {{100.49, 50.49}, {100, 50}}, {{1920, 1080}, {1920, 1080}},
      {{-5, 0}, {2, 2}},
  };
  for (const auto& [size, expected] : cases) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    EXPECT_EQ(layer_size(size), expected);
  }
}

TEST(LayerSize, SizesThatCannotBeDrawnFailTheFrame) {
  const double inf = std::numeric_limits<double>::infinity();
  // Besides infinity and NaN there are finite sizes that are too large: 1e19 exceeds a signed
  // 64-bit integer, and 3e9 × 3e9 pixels at four bytes each come to 3.6e19, more than 64 bits can
  // count.
  const RenderSize cases[] = {{inf, 100}, {100, std::nan("")}, {1e19, 10}, {3e9, 3e9}};
  for (const auto& size : cases) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    EXPECT_EQ(layer_size(size), std::unexpected(protocol::VideoEditExportError::exportFailed));
    // The drawing passes on the same error as the size check, with no layer and no fallback size.
    EXPECT_EQ(rasterize_effect(number("n", {0.5, 0.5}, 1), size),
              std::unexpected(protocol::VideoEditExportError::exportFailed));
  }
}

TEST(Rasterize, EffectsWithoutALayerGiveNone) {
  auto interaction = models::InteractionVideoEffectDTO{};
  auto redaction = models::RedactionVideoEffectDTO{};
  const VideoEditEffectDTO cases[] = {zoom("z", 0, 1000, 2), freeze("f", 0, 1000, 0), interaction, redaction};
  for (const auto& effect : cases) EXPECT_EQ(draw(effect, {64, 64}), nullptr);
}

TEST(Rasterize, RectangleFillsAndStrokesCentredOnItsOutline) {
  // Box (20,20)-(80,80) on 100×100, line 4 px: the stroke spans 18..22.
  const auto layer = draw(shape("r", models::VideoEditEffectKind::rectangle, {0.2, 0.2, 0.6, 0.6}, "#FF0000",
                                "#0000FF80", 0.04),
                          {100, 100});
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->width(), 100);
  // Blue with alpha 0x80 = 128 is stored premultiplied, so its blue channel is 128 as well.
  expect_pixel(*layer, 50, 50, {128, 0, 0, 128});   // half-transparent blue inside
  expect_pixel(*layer, 50, 19, {0, 0, 255, 255});   // stroke, outside half
  expect_pixel(*layer, 21, 50, {0, 0, 255, 255});   // stroke, inside half
  expect_pixel(*layer, 50, 10, kClear);
  expect_pixel(*layer, 10, 10, kClear);
}

TEST(Rasterize, AStrokeWidthOfZeroStillOutlinesOnePixel) {
  // The fill is fully transparent, so any alpha found near the edge has to come from the line,
  // which is widened from 0 to one pixel.
  const auto layer = draw(shape("r", models::VideoEditEffectKind::rectangle, {0.2, 0.2, 0.6, 0.6}, "#FF0000",
                                "#00000000", 0),
                          {100, 100});
  ASSERT_NE(layer, nullptr);
  // A 1 px line centred on x = 20 covers half of columns 19 and 20.
  EXPECT_GT(layer->pixel(20, 50).a + layer->pixel(19, 50).a, 200);
  expect_pixel(*layer, 50, 50, kClear);  // a transparent fill leaves the inside clear
}

TEST(Rasterize, EllipseFillsOnlyInsideItsBox) {
  const auto layer = draw(shape("e", models::VideoEditEffectKind::ellipse, {0.1, 0.1, 0.8, 0.8}, "#00FF00",
                                "#FFFF00", 0.02),
                          {100, 100});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 50, 50, {0, 255, 255, 255});
  // Pixel (12, 12) lies about 37.5 px from the centre on both axes. With radii of 40 that gives 2
  // × 0.9375² = 1.76, well above 1, so it is outside the curve though inside the box.
  expect_pixel(*layer, 12, 12, kClear);  // box corner, outside the ellipse
  expect_pixel(*layer, 50, 10, {0, 255, 0, 255});
}

TEST(Rasterize, HighlightTakesItsOpacityInsteadOfTheColoursAlpha) {
  // The colour's own alpha is 0x10 = 16. Were it used, alone or multiplied by the opacity, the
  // pixel would be far fainter than 128.
  const auto layer = draw(highlight("h", {0, 0, 0.5, 1}, "#FFFF0010", 0.5), {100, 40});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 25, 20, {0, 128, 128, 128});
  expect_pixel(*layer, 75, 20, kClear);
}

TEST(Rasterize, GeometryIsMeasuredFromTheTop) {
  // A highlight on the top quarter lands on the top rows of the layer.
  const auto layer = draw(highlight("h", {0, 0, 1, 0.25}, "#FFFFFF", 1), {40, 40});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 20, 5, {255, 255, 255, 255});
  expect_pixel(*layer, 20, 35, kClear);
}

TEST(Rasterize, ArrowRunsToItsTipWithAHeadAboutTheShaft) {
  // Left to right through the middle of 200×100, line 2 px: head 10 px long.
  const auto layer = draw(arrow("a", {0.1, 0.5}, {0.9, 0.5}, 0.02), {200, 100});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 100, 50, {0, 255, 0, 255});
  // The shaft covers rows 49 and 50; 6.5 px behind the tip the head reaches
  // 3.75 px either side of the centre line.
  expect_pixel(*layer, 173, 47, {0, 255, 0, 255});
  // The centres of rows 47 and 52 are 2.5 px from the line at y = 50: past the shaft, which
  // reaches 1 px, but within the head.
  expect_pixel(*layer, 173, 52, {0, 255, 0, 255});
  expect_pixel(*layer, 100, 45, kClear);
  expect_pixel(*layer, 190, 50, kClear);
}

TEST(Rasterize, ArrowOfZeroLengthPointsTowardIncreasingX) {
  // Start and tip share the point (100, 50), so there is no direction to take. The angle falls
  // back to 0 and the 10 px head covers x 90 to 100.
  const auto layer = draw(arrow("a", {0.5, 0.5}, {0.5, 0.5}, 0.02), {200, 100});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 94, 50, {0, 255, 0, 255});  // the head lies behind the tip
  expect_pixel(*layer, 106, 50, kClear);
}

TEST(Rasterize, NumberBadgeIsAtLeast28PixelsWithAWhiteLabel) {
  // 0.08 × 200 is 16 and is raised to 28; 0.08 × 1080 = 86.4 is above the minimum and stays as it
  // is.
  EXPECT_EQ(number_diameter({200, 200}), 28);
  EXPECT_EQ(number_diameter({1920, 1080}), 0.08 * 1080);
  const auto layer = draw(number("n", {0.5, 0.5}, 8, "#0000FF"), {200, 200});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 100 - 12, 100, {255, 0, 0, 255});  // inside the 14 px radius
  expect_pixel(*layer, 100 - 16, 100, kClear);
  expect_pixel(*layer, 100, 100 + 16, kClear);
  // The badge is pure blue with no red in it, so a high red value can only come from the white
  // label.
  int white = 0;
  for (int y = 90; y < 110; ++y)
    for (int x = 90; x < 110; ++x) white += layer->pixel(x, y).r > 200;
  EXPECT_GT(white, 10);
}

// Counts exact matches, so a pixel blended by antialiasing is left out.
int count_of(const image::Image& layer, image::Bgra colour) {
  int n = 0;
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) n += layer.pixel(x, y) == colour;
  return n;
}

TEST(Rasterize, TextDrawsItsBackgroundAndCentredGlyphsInside) {
  // The box spans x 20 to 180 and y 25 to 75. With 20 px type the text keeps 6 px from the sides
  // and 4 px from the top and bottom, which gives the limits 26, 174, 29 and 71 checked below.
  const auto layer = draw(text("t", {0.1, 0.25, 0.8, 0.5}, "Hi", "#FFFFFF", "#FF0000", 0.2), {200, 100});
  ASSERT_NE(layer, nullptr);
  expect_pixel(*layer, 21, 26, {0, 0, 255, 255});
  expect_pixel(*layer, 10, 10, kClear);
  // White glyph pixels lie around the box centre, none in the insets.
  int left = 0, right = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const auto p = layer->pixel(x, y);
      // The background has no green, so a high green value marks a glyph pixel.
      if (p.g < 200) continue;
      EXPECT_TRUE(x >= 26 && x < 174 && y >= 29 && y < 71) << x << "," << y;
      (x < 100 ? left : right)++;
    }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST(Rasterize, TextInATooNarrowBoxShowsOnlyItsBackground) {
  // 12 px wide: the inner box has no width.
  const auto layer = draw(text("t", {0.1, 0.1, 0.12, 0.8}, "Hello", "#FFFFFF", "#FF0000", 0.2), {100, 100});
  ASSERT_NE(layer, nullptr);
  // The two 6 px insets use up the whole width. The exact count shows that the background still
  // fills its box and that no glyph has replaced any of its pixels.
  EXPECT_EQ(count_of(*layer, {0, 0, 255, 255}), 12 * 80);
}

// Rows holding glyph ink, as runs of consecutive rows.
std::vector<std::pair<int, int>> ink_rows(const image::Image& layer, std::uint8_t min_green) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < layer.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < layer.width() && !ink; ++x) ink = layer.pixel(x, y).g >= min_green;
    if (!ink) continue;
    // A row directly below the last run extends it; a gap of even one row starts a new run.
    if (!runs.empty() && runs.back().second == y - 1) runs.back().second = y;
    else runs.push_back({y, y});
  }
  return runs;
}

TEST(Rasterize, LongTextWrapsIntoLinesOfFixedHeightCentredInTheBox) {
  // 20 px type, lines 23 px apart, in a 200 × 160 box with a 100 px wide inner box.
  const auto layer = draw(text("t", {0, 0, 112.0 / 200, 1}, "one two three four", "#FFFFFF", "#000000", 0.125),
                          {200, 160});
  ASSERT_NE(layer, nullptr);
  const auto lines = ink_rows(*layer, 128);
  // How many lines there are depends on the widths of the font in use, so the test asks for at
  // least two, which the checks below need.
  ASSERT_GE(lines.size(), 2u);
  const int top_gap = lines.front().first, bottom_gap = 159 - lines.back().second;
  EXPECT_NEAR(top_gap, bottom_gap, 8);  // the block sits in the middle (descenders aside)
  // Runs begin at the top of the tallest letter in a line, not at the line itself, so the 23 px
  // spacing is met to within 3 px.
  EXPECT_NEAR(lines[1].first - lines[0].first, 23, 3);
}

TEST(Rasterize, LayersMayBeDrawnOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<AnnotationLayer> layers(4);
  // Each thread fills its own element, and the layers are read after the joins.
  for (std::size_t i = 0; i < layers.size(); ++i)
    threads.emplace_back([&, i] {
      layers[i] = *rasterize_effect(text("t", {0, 0, 1, 1}, "Same words", "#FFFFFF", "#000000", 0.2), {160, 90});
    });
  for (auto& t : threads) t.join();
  for (const auto& layer : layers) {
    ASSERT_NE(layer, nullptr);
    // Compares whole rows, stride included, so all four layers must agree in every byte and not
    // just look alike.
    EXPECT_EQ(std::memcmp(layer->data(), layers[0]->data(), std::size_t(layer->stride()) * layer->height()), 0);
  }
}

TEST(Rasterize, CjkTextFindsGlyphs) {
  const auto layer = draw(text("t", {0, 0, 1, 1}, "\xE6\xBC\xA2\xE5\xAD\x97", "#FFFFFF", "#00000000", 0.3),
                          {200, 100});
  ASSERT_NE(layer, nullptr);
  // The background is fully transparent, so alpha above 128 comes from glyph ink alone.
  int ink = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ink += layer->pixel(x, y).a > 128;
  EXPECT_GT(ink, 200);
}

}  // namespace
}  // namespace velmora::native::video_edit
