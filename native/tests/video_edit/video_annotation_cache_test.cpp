/*
 * Drives the annotation cache through a raster that counts its drawings, so a hit leaves the count
 * alone and a miss adds one. The byte figures follow the size asked for, width × height × 4, not
 * the tiny images handed back. One test uses a default-constructed cache instead, to see what
 * happens to a null layer and to a failed drawing.
 */
#include "video_edit/video_annotation_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "video_edit/effect_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using testing::number;
using testing::zoom;

// Counts drawings; each layer is a tiny image, the cost comes from the size asked.
struct CountingRaster {
  // Copies of the raster share this counter, so the test reads the right count even if the cache
  // holds a copy of its own.
  std::shared_ptr<std::atomic<int>> drawn = std::make_shared<std::atomic<int>>(0);
  std::expected<AnnotationLayer, protocol::VideoEditExportError> operator()(const models::VideoEditEffectDTO& effect,
                                                                  RenderSize) const {
    // A null layer is a success, not an error, and is left out of the count.
    if (effect.kind() == models::VideoEditEffectKind::zoom) return AnnotationLayer{};
    ++*drawn;
    return std::make_shared<const image::Image>(std::move(*image::Image::create(2, 2)));
  }
};

models::VideoEditEffectDTO effect(int i) { return number("n" + std::to_string(i), {0.5, 0.5}, i); }

TEST(AnnotationCache, TheNinthIdEmptiesTheCacheFirst) {
  CountingRaster raster;
  VideoAnnotationCache cache(raster);
  // Each layer counts 10 × 10 × 4 = 400 bytes. Eight ids are held together; the ninth clears them
  // all before it is stored, which leaves one layer and 400 bytes.
  for (int i = 0; i < 9; ++i) ASSERT_NE(*cache.image(effect(i), {10, 10}), nullptr);
  EXPECT_EQ(cache.layer_count(), 1u);
  EXPECT_EQ(cache.byte_count(), 400);
  // Only the ninth is still held.
  ASSERT_TRUE(cache.image(effect(8), {10, 10}).has_value());
  EXPECT_EQ(*raster.drawn, 9);
  // Id n0 went with the other seven, so asking again draws a tenth time.
  ASSERT_TRUE(cache.image(effect(0), {10, 10}).has_value());
  EXPECT_EQ(*raster.drawn, 10);
}

TEST(AnnotationCache, KeepsLayersWithinItsByteBudget) {
  CountingRaster raster;
  VideoAnnotationCache cache(raster);
  // 7,680×4,320 counts 132,710,400 bytes: returned, never kept.
  ASSERT_NE(*cache.image(effect(0), {7680, 4320}), nullptr);
  ASSERT_NE(*cache.image(effect(0), {7680, 4320}), nullptr);
  EXPECT_EQ(*raster.drawn, 2);
  EXPECT_EQ(cache.layer_count(), 0u);
  // Two 4K layers fit (33,177,600 bytes each); the third empties the cache.
  ASSERT_TRUE(cache.image(effect(1), {3840, 2160}).has_value());
  ASSERT_TRUE(cache.image(effect(2), {3840, 2160}).has_value());
  EXPECT_EQ(cache.byte_count(), 2 * 33'177'600);
  // Three such layers would come to 99,532,800 bytes, over the budget, while two at 66,355,200 are
  // within it.
  ASSERT_TRUE(cache.image(effect(3), {3840, 2160}).has_value());
  EXPECT_EQ(cache.layer_count(), 1u);
  EXPECT_EQ(cache.byte_count(), 33'177'600);
}

TEST(AnnotationCache, AHeldIdIsReturnedWhateverTheSize) {
  CountingRaster raster;
  VideoAnnotationCache cache(raster);
  const auto first = *cache.image(effect(0), {100, 100});
  // The lookup goes by id, so the layer drawn for 100 × 100 comes back unscaled, as the same
  // pointer.
  const auto again = *cache.image(effect(0), {400, 300});
  EXPECT_EQ(first, again);
  EXPECT_EQ(*raster.drawn, 1);
}

TEST(AnnotationCache, EffectsWithoutALayerAndFailuresAreNotKept) {
  VideoAnnotationCache cache;
  EXPECT_EQ(*cache.image(zoom("z", 0, 1000, 2), {100, 100}), nullptr);
  EXPECT_EQ(cache.image(effect(0), {std::nan(""), 100}), std::unexpected(protocol::VideoEditExportError::exportFailed));
  EXPECT_EQ(cache.layer_count(), 0u);
  EXPECT_EQ(cache.byte_count(), 0);
}

TEST(AnnotationCache, FramesAskingTogetherDrawALayerOnce) {
  CountingRaster raster;
  VideoAnnotationCache cache(raster);
  std::vector<std::thread> frames;
  std::vector<AnnotationLayer> seen(8);
  // Eight threads share two ids, so six of them must get a layer that another thread draws. Each
  // writes its own element of seen, which is read after the joins, so no lock is needed.
  for (std::size_t i = 0; i < seen.size(); ++i)
    frames.emplace_back([&, i] { seen[i] = *cache.image(effect(i % 2), {64, 64}); });
  for (auto& f : frames) f.join();
  EXPECT_EQ(*raster.drawn, 2);
  for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i % 2]);
}

}  // namespace
}  // namespace velmora::native::video_edit
