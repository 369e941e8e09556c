// The camera bubble's refresh: one 1280x720 camera frame drawn into the
// 384x288 bubble (mirrored, rounded, with its ring), as every 1/30 s tick
// does. Target: at most 3 ms median a refresh, and at 30 refreshes a second
// at most 5 % of one core (about 1.7 ms a refresh). BubbleRefreshShown adds
// the X upload of the picture into an overlay window and waits for the server
// to have handled it; it needs $DISPLAY (run it under scripts/test-env).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <future>
#include <memory>

#include "linux/overlay_window/xcb_overlay_loop.h"
#include "recording/camera_presentation_renderer.h"
#include "recording/overlay_window.h"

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

video_edit_models::VideoCameraLayerDTO bubble_layer() {
  video_edit_models::VideoCameraLayerDTO layer;
  layer.visible = true;
  layer.rect = {0, 0, 1, 1};
  layer.shape = video_edit_models::VideoCameraShapeDTO::rounded;
  layer.mirrored = true;
  layer.border_visible = true;
  return layer;
}

// Runs `task` on the overlay loop's thread and waits for it.
template <class F>
void on_loop(recording::OverlayLoop& loop, F task) {
  std::promise<void> done;
  loop.post([&] {
    task();
    done.set_value();
  });
  done.get_future().get();
}

class NoEvents final : public recording::OverlayWindowEvents {
 public:
  void pointer_pressed(recording::OverlayPoint) override {}
  void pointer_dragged(recording::OverlayPoint) override {}
  void pointer_released(recording::OverlayPoint) override {}
  void key_pressed(recording::OverlayKey) override {}
};

void BubbleRefresh(benchmark::State& state) {
  const recording::CameraFrame frame = camera_frame();
  const auto layer = bubble_layer();
  for (auto _ : state) {
    auto picture = recording::CameraPresentationRenderer::image(frame, layer, 384, 288);
    benchmark::DoNotOptimize(picture->data());
  }
}
BENCHMARK(BubbleRefresh)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What one tick costs the helper: the picture drawn on the calling thread,
// then shown on the loop thread, the way the bubble's timer does it.
void BubbleRefreshShown(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display");
    return;
  }
  auto started = linux_platform::start_xcb_overlay_loop();
  if (!started) {
    state.SkipWithError("the overlay loop could not start");
    return;
  }
  std::shared_ptr<recording::OverlayLoop> loop = *started;
  NoEvents events;
  std::unique_ptr<recording::OverlayWindow> window;
  on_loop(*loop, [&] {
    window = loop->create_window({}, &events);
    window->set_frame({0, 0, 384, 288});
  });
  const recording::CameraFrame frame = camera_frame();
  const auto layer = bubble_layer();
  for (auto _ : state) {
    auto picture = recording::CameraPresentationRenderer::image(frame, layer, 384, 288);
    on_loop(*loop, [&] {
      window->show(&*picture);
      window->sync();
    });
  }
  on_loop(*loop, [&] { window.reset(); });
}
BENCHMARK(BubbleRefreshShown)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace
