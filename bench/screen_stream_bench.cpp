// The recording screen stream on a busy 1920x1080 Xvfb screen (a full-screen
// terminal printing without pause) into an output that drops every frame:
//   stream CPU per second   target: at most 0.8x ffmpeg's x11grab at 30 fps,
//                           measured beside it in the same run
//   with a 384x288 overlay left out of the picture: the extra CPU per frame is
//   the repair's cost, target at most 1 ms median per frame.

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <xcb/xcb.h>

#include "bench_support.h"
#include "linux/pulse_audio_sources.h"
#include "linux/screen_stream.h"

namespace {

using namespace std::chrono_literals;
using velmora::native::linux_platform::ScreenStream;
namespace recording = velmora::native::recording;

class DroppingOutput final : public recording::StreamOutput {
 public:
  void did_output_screen(recording::ScreenSample) override { ++frames; }
  void did_output_audio(recording::AudioBufferPtr) override {}
  std::atomic<std::int64_t> frames{0};
};

double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

bool busy_screen() {
  static const bool ready = [] {
    if (!velmora::bench::start_xvfb("1920x1080x24")) return false;
    // Kept for the process's life: a terminal over the whole screen that never stops printing.
    std::thread([] {
      velmora::bench::run({"xterm", "-geometry", "320x83+0+0", "-e", "sh", "-c", "while :; do ls -l /usr/bin; done"});
    }).detach();
    std::this_thread::sleep_for(2s);
    return true;
  }();
  return ready;
}

// An override-redirect panel of our own, registered as an overlay.
std::uint32_t overlay_panel() {
  static const std::uint32_t window = [] {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);  // kept open: the panel lives as long as it
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t id = xcb_generate_id(c);
    const std::uint32_t values[] = {0x00FF00, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 1512, 768, 384, 288, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c, id);
    xcb_flush(c);
    std::this_thread::sleep_for(200ms);
    return id;
  }();
  return window;
}

void stream_for(benchmark::State& state, bool with_overlay) {
  if (!busy_screen()) return state.SkipWithError("Xvfb did not start");
  auto overlays = std::make_shared<recording::OverlayWindowRegistry>();
  if (with_overlay) overlays->add(overlay_panel());
  recording::StreamConfiguration configuration;
  configuration.source_rect = {0, 0, 1920, 1080};
  configuration.width = 1920;
  configuration.height = 1080;
  configuration.minimum_frame_interval = recording::MediaTime::make(1, 30);
  configuration.queue_depth = 5;
  double cpu_ms = 0, seconds = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    DroppingOutput output;
    ScreenStream stream(recording::DisplayContentFilter{"screen", {}}, configuration, nullptr, overlays,
                        std::make_shared<velmora::native::linux_platform::PulseAudioSources>());
    (void)stream.add_output(recording::StreamOutputType::screen, &output);
    std::promise<bool> started;
    stream.start([&](auto result) { started.set_value(result.has_value()); });
    if (!started.get_future().get()) return state.SkipWithError("the stream did not start");
    const double before = process_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    cpu_ms += process_cpu_ms() - before;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frames += output.frames;
    std::promise<void> stopped;
    stream.stop([&](auto) { stopped.set_value(); });
    stopped.get_future().wait();
  }
  state.counters["cpu_ms_per_s"] = cpu_ms / seconds;
  state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
  state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu_ms / static_cast<double>(frames) : 0;
}

void BM_StreamBusyScreen(benchmark::State& state) { stream_for(state, false); }
BENCHMARK(BM_StreamBusyScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StreamBusyScreenWithOverlay(benchmark::State& state) { stream_for(state, true); }
BENCHMARK(BM_StreamBusyScreenWithOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegX11Grab(benchmark::State& state) {
  if (!busy_screen()) return state.SkipWithError("Xvfb did not start");
  if (!velmora::bench::have_program("ffmpeg")) return state.SkipWithError("ffmpeg is not installed");
  double cpu_ms = 0, seconds = 0;
  for (auto _ : state) {
    double used = 0;
    velmora::bench::run({"ffmpeg", "-loglevel", "quiet", "-f", "x11grab", "-framerate", "30", "-video_size",
                         "1920x1080", "-i", std::getenv("DISPLAY"), "-t", "3", "-f", "rawvideo", "-pix_fmt", "bgr0",
                         "-y", "/dev/null"},
                        "/dev/null", "/dev/null", &used);
    cpu_ms += used;
    seconds += 3;
  }
  state.counters["cpu_ms_per_s"] = cpu_ms / seconds;
}
BENCHMARK(BM_FfmpegX11Grab)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
