// One composed 1080p output frame: a 2× zoom, a mosaic redaction and a text
// layer on one thread (target: at most 6 ms median), the same on a 1,920 × 1,080
// canvas with a blurred background, rounded corners and a shadow (at most
// 12 ms), and that canvas frame with its bands on 2 and 8 threads (frames per
// second).
#include <benchmark/benchmark.h>

#include <memory>

#include "video_edit/video_effect_compositor.h"

namespace {

using namespace velmora::native;
using namespace velmora::native::video_edit;
namespace m = video_edit_models;

image::Image source_frame() {
  image::Image img = image::Image::create(1920, 1080).value();
  for (std::int32_t y = 0; y < 1080; ++y)
    for (std::int32_t x = 0; x < 1920; ++x) {
      std::uint8_t* p = img.row(y) + std::size_t(x) * 4;
      const bool light = ((x / 24) + (y / 24)) % 2 == 0;
      p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = light ? 230 : 20, p[3] = 255;
    }
  return img;
}

VideoEffectCompositionInstruction instruction(bool canvas) {
  VideoEffectCompositionInstruction in;
  in.source_track_id = 1;
  in.required_source_track_ids = {1};
  in.content_render_size = {1920, 1080};
  in.render_size = {1920, 1080};
  m::ZoomVideoEffectDTO zoom;
  zoom.id = "zoom";
  zoom.end_ms = 60000;
  zoom.center = {0.4, 0.6};
  zoom.scale = 2;
  m::RedactionVideoEffectDTO mosaic;
  mosaic.id = "mosaic";
  mosaic.end_ms = 60000;
  mosaic.mode = m::VideoRedactionMode::mosaic;
  mosaic.rect = {0.3, 0.5, 0.25, 0.15};
  mosaic.strength = 16;
  mosaic.color = "#000000";
  m::TextVideoEffectDTO text;
  text.id = "text";
  text.end_ms = 60000;
  text.rect = {0.1, 0.1, 0.5, 0.2};
  text.text = "Open the settings and choose a folder";
  text.color = "#FFFFFF";
  text.background_color = "#000000AA";
  text.font_scale = 0.05;
  in.effects = {zoom, mosaic, text};
  if (canvas) {
    m::VideoOutputVersionDTO out;
    out.id = "out";
    out.name = "Out";
    out.canvas.width_pixels = 1920;
    out.canvas.height_pixels = 1080;
    out.canvas.padding = 0.06;
    out.canvas.background.kind = m::VideoCanvasBackgroundKindDTO::blur;
    out.canvas.corner_radius = 0.03;
    out.canvas.shadow = true;
    in.output = out;
  }
  return in;
}

// One timed frame, a function of its own so that an instruction count
// (valgrind --tool=callgrind --toggle-collect='*timed_frame*') sees only these.
[[gnu::noinline]] bool timed_frame(const VideoEffectCompositor& compositor, const VideoEffectCompositionInstruction& in,
                                   const image::Image& screen, std::int64_t t) {
  VideoCompositionRequest request{&in, recording::MediaTime::make(t, 1000), {{1, &screen}}};
  auto frame = compositor.start_request(request);
  benchmark::DoNotOptimize(frame);
  return frame.has_value();
}

void compose(benchmark::State& state, bool canvas, unsigned threads) {
  const image::Image screen = source_frame();
  const VideoEffectCompositionInstruction in = instruction(canvas);
  VideoEffectCompositor compositor(threads);
  compositor.render_context_changed(std::make_shared<VideoCompositionRenderContext>(1920, 1080));
  // The first frame draws the text layer once and fills the image pool, as
  // the first frame of an export does; the figure is for the frames after it.
  VideoCompositionRequest first{&in, recording::MediaTime::make(984, 1000), {{1, &screen}}};
  if (!compositor.start_request(first)) state.SkipWithError("frame failed");
  std::int64_t t = 1000;
  for (auto _ : state) {
    if (!timed_frame(compositor, in, screen, t)) state.SkipWithError("frame failed");
    t += 16;
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ZoomMosaicText(benchmark::State& state) { compose(state, false, 1); }
BENCHMARK(ZoomMosaicText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

void BlurredCanvasWithShadow(benchmark::State& state) { compose(state, true, unsigned(state.range(0))); }
BENCHMARK(BlurredCanvasWithShadow)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
