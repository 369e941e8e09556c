// The camera bubble's refresh: one 1280x720 camera frame drawn into the
// 384x288 bubble (mirrored, rounded, with its ring), as every 1/30 s tick
// does. Target: at most 3 ms median a refresh, and at 30 refreshes a second
// at most 5 % of one core (about 1.7 ms a refresh). The X upload of the
// picture (one PutImage of 442 KB) comes on top and is not measured here.
#include <benchmark/benchmark.h>

#include <memory>

#include "recording/camera_presentation_renderer.h"

namespace {

using namespace velmora::native;

recording::CameraFrame camera_frame() {
  recording::CameraFrame f;
  f.width = 1280;
  f.height = 720;
  f.stride = f.width * 4;
  f.bgra.resize(static_cast<std::size_t>(f.stride) * static_cast<std::size_t>(f.height));
  for (std::size_t i = 0; i < f.bgra.size(); ++i) f.bgra[i] = static_cast<std::uint8_t>(i * 31 % 251);
  return f;
}

void BubbleRefresh(benchmark::State& state) {
  const recording::CameraFrame frame = camera_frame();
  video_edit_models::VideoCameraLayerDTO layer;
  layer.visible = true;
  layer.rect = {0, 0, 1, 1};
  layer.shape = video_edit_models::VideoCameraShapeDTO::rounded;
  layer.mirrored = true;
  layer.border_visible = true;
  for (auto _ : state) {
    auto picture = recording::CameraPresentationRenderer::image(frame, layer, 384, 288);
    benchmark::DoNotOptimize(picture->data());
  }
}
BENCHMARK(BubbleRefresh)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
