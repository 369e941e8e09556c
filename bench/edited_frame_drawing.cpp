// The drawing of edited frames at 1080p: annotation layers laid from the cache
// (targets: one text, one arrow and one number at most 1 ms median per frame),
// the interaction overlay with a pointer, a click ring and a shortcut badge
// (at most 2 ms median), and the cursor-follow plan of 128 zooms over
// 7,200,000 ms (at most 200 ms to build).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "video_edit/cursor_follow_plan.h"
#include "video_edit/interaction_overlay_rasterizer.h"
#include "video_edit/video_annotation_cache.h"

namespace {

using namespace velmora::native;
using namespace velmora::native::video_edit;
namespace m = video_edit_models;

constexpr RenderSize k1080p{1920, 1080};

// Three effects of different kinds with distinct ids, all ending at 10,000 ms. Both annotation
// benchmarks use this same set, so their figures can be compared directly.
std::vector<m::VideoEditEffectDTO> annotations() {
  m::TextVideoEffectDTO text;
  text.id = "text";
  text.end_ms = 10000;
  text.rect = {0.1, 0.1, 0.5, 0.2};
  text.text = "Open the settings and choose a folder";
  text.color = "#FFFFFF";
  text.background_color = "#000000AA";
  text.font_scale = 0.05;
  m::ArrowVideoEffectDTO arrow;
  arrow.id = "arrow";
  arrow.end_ms = 10000;
  arrow.start = {0.2, 0.8};
  arrow.end = {0.6, 0.5};
  arrow.color = "#FF3B30";
  arrow.stroke_width = 0.008;
  m::NumberVideoEffectDTO number;
  number.id = "number";
  number.end_ms = 10000;
  number.center = {0.8, 0.3};
  number.value = 3;
  number.color = "#0A84FF";
  return {text, arrow, number};
}

void CachedAnnotationLayers(benchmark::State& state) {
  const auto effects = annotations();
  VideoAnnotationCache cache;
  // Requests every layer once before timing starts, so the loop below measures repeated requests
  // for the same effects and size and not the first drawing.
  for (const auto& e : effects) benchmark::DoNotOptimize(cache.image(e, k1080p));
  for (auto _ : state) {
    for (const auto& e : effects) benchmark::DoNotOptimize(cache.image(e, k1080p));
  }
}
BENCHMARK(CachedAnnotationLayers)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Calls the rasterizer directly, with no cache in between, so every iteration draws all three
// layers again. The gap to the cached figure is what the cache saves per frame.
void DrawAnnotationLayersOnce(benchmark::State& state) {
  const auto effects = annotations();
  for (auto _ : state) {
    for (const auto& e : effects) benchmark::DoNotOptimize(rasterize_effect(e, k1080p));
  }
}
BENCHMARK(DrawAnnotationLayersOnce)->Unit(benchmark::kMillisecond);

void InteractionOverlayFrame(benchmark::State& state) {
  using namespace recording;
  // Ten seconds of input: 625 cursor samples 16 ms apart, 20 clicks 500 ms apart and 10 shortcuts
  // 1000 ms apart.
  std::vector<InteractionEventDTO> events;
  for (std::int64_t t = 0; t < 10000; t += 16)
    events.push_back({InteractionCursorEvent{t, 0.3 + t * 1e-5, 0.4, InteractionCoordinateSpace::captureTopLeft, {}}});
  for (std::int64_t t = 0; t < 10000; t += 500)
    events.push_back({InteractionClickEvent{t, 0.3 + t * 1e-5, 0.4, InteractionMouseButton::left,
                                            InteractionCoordinateSpace::captureTopLeft}});
  for (std::int64_t t = 0; t < 10000; t += 1000) events.push_back({InteractionShortcutEvent{t, {"Control", "S"}}});
  // The events were appended kind by kind, so time jumps back to 0 twice; sorting merges them
  // before the index is built. The stable sort keeps the append order for equal times, so at 0 ms
  // the cursor comes first, then the click, then the shortcut.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.timestamp_ms() < b.timestamp_ms(); });
  const InteractionEventIndex index(events);
  m::InteractionVideoEffectDTO effect;
  effect.end_ms = 10000;
  effect.visible = effect.cursor_visible = effect.click_visible = effect.shortcut_visible = true;
  effect.cursor_color = "#FFFFFF";
  effect.cursor_shadow = true;
  effect.click_color = "#0A84FF";
  effect.dwell_threshold_ms = 1000;
  // Built once outside the loop, so its setup is not timed and all frames share one image pool.
  const InteractionOverlayRasterizer rasterizer(image::ImagePool::create());
  std::int64_t t = 0;
  for (auto _ : state) {
    // Frame times stay between 100 and 499 ms, after the click and shortcut at 0 and before the
    // next click at 500. They go 100, 133, 166 and so on to 496, then wrap to 129, so successive
    // frames differ in time.
    auto frame = rasterizer.image(index, effect, 100 + (t % 400), {0, 0, 1, 1}, nullptr, k1080p, std::nullopt);
    benchmark::DoNotOptimize(frame);
    t += 33;
  }
}
BENCHMARK(InteractionOverlayFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BuildFollowPlan(benchmark::State& state) {
  constexpr std::int64_t kTotal = 7'200'000;
  constexpr int kZooms = 128;
  // Divides without remainder: 7,200,000 / 128 = 56,250 ms. The zooms therefore touch end to start
  // and the last ends exactly at the total.
  constexpr std::int64_t kLength = kTotal / kZooms;
  std::vector<m::VideoEditEffectDTO> effects;
  for (int i = 0; i < kZooms; ++i) {
    m::ZoomVideoEffectDTO z;
    z.follow_cursor = true;
    z.id = "zoom-" + std::to_string(i);
    z.start_ms = i * kLength;
    z.end_ms = (i + 1) * kLength;
    z.center = {0.5, 0.5};
    z.scale = 2;
    effects.push_back(z);
  }
  m::VideoEditClipDTO clip;
  clip.source_end_ms = kTotal;
  const std::vector clips{clip};
  std::vector<recording::InteractionEventDTO> events;
  // 144,000 samples, already in time order. The integer division makes x switch between 0.5 and
  // 0.9 every 3 s: t = 2950 gives 0.5, t = 3000 gives 0.9 and t = 6000 gives 0.5 again. Each zoom
  // thus has many jumps to follow.
  for (std::int64_t t = 0; t < kTotal; t += 50)
    events.push_back({recording::InteractionCursorEvent{t, 0.5 + 0.4 * ((t / 3000) % 2), 0.5,
                                                        recording::InteractionCoordinateSpace::captureTopLeft, {}}});
  for (auto _ : state) {
    // The plan is constructed anew in each iteration because construction is what is measured; the
    // clips, zooms and events are prepared outside the loop.
    CursorFollowPlan plan(clips, effects, {0, 0, 1, 1}, events);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BuildFollowPlan)->Unit(benchmark::kMillisecond);

}  // namespace
