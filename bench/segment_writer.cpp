// The segment writer at 1080p, 30 frames per second, without audio: CPU
// seconds per second of recording and the peak resident size, as counters.
// Frames are synthetic and busy (a moving gradient with changing text-like
// noise), fed at the writer's own pace; run it on 2 cores (taskset -c 0,1) to
// compare with `ffmpeg -f x11grab ... -c:v libx264 -preset veryfast -bf 0 -g 30`
// on the same machine (target: at most 0.8x its CPU and 0.5x its peak RSS).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "linux/media_writer/ffmpeg_media_writer.h"
#include "recording/camera_composite_recorder.h"

namespace {

using namespace velmora::native::recording;

class Stream final : public ScreenCaptureStream {
 public:
  velmora::native::protocol::NativeResult<void> add_output(StreamOutputType type, StreamOutput* output) override {
    if (type == StreamOutputType::screen) screen = output;
    return {};
  }
  velmora::native::protocol::NativeResult<void> remove_output(StreamOutputType, StreamOutput*) override {
    screen = nullptr;
    return {};
  }
  StreamOutput* screen = nullptr;
};

class HeldClock final : public HostClock {
 public:
  std::optional<std::uint64_t> now_nanoseconds() const override { return 1'000'000'000; }
};

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Record1080p(benchmark::State& state) {
  constexpr int kFrames = 300;
  const std::string path = (std::filesystem::temp_directory_path() / "velmora-bench-segment.mp4").string();
  std::mt19937 noise(7);
  for (auto _ : state) {
    std::filesystem::remove(path);
    MediaWriter* writer = nullptr;
    auto made = CameraCompositeRecorder::create(
        path, {1920, 1080, 12'000'000}, {.frame_rate = 30}, {},
        [&](const std::string& p) {
          auto w = velmora::native::linux_platform::open_ffmpeg_media_writer(p);
          if (w) writer = w->get();
          return w;
        },
        std::make_shared<HeldClock>());
    if (!made) {
      state.SkipWithError("the writer did not open");
      return;
    }
    auto recorder = std::move(*made);
    Stream stream;
    (void)recorder->attach(stream);
    // A second of distinct busy frames, made before the clock starts and cycled.
    std::vector<std::shared_ptr<const ScreenFrame>> frames;
    for (int i = 0; i < 30; ++i) {
      auto frame = std::make_shared<ScreenFrame>();
      frame->width = 1920;
      frame->height = 1080;
      frame->stride = 1920 * 4;
      frame->bgrx.resize(static_cast<std::size_t>(frame->stride) * 1080);
      for (int y = 0; y < 1080; ++y) {
        std::uint8_t* row = frame->bgrx.data() + static_cast<std::size_t>(y) * frame->stride;
        for (int x = 0; x < 1920; ++x) {
          row[4 * x] = static_cast<std::uint8_t>(x + i * 4);
          row[4 * x + 1] = static_cast<std::uint8_t>(y + i * 2);
          row[4 * x + 2] = (y / 16 + i) % 3 == 0 ? static_cast<std::uint8_t>(noise()) : 0x20;
        }
      }
      frames.push_back(std::move(frame));
    }
    const double cpu_before = cpu_seconds();
    for (int i = 0; i < kFrames; ++i) {
      const auto& frame = frames[static_cast<std::size_t>(i) % frames.size()];
      while (i > 0 && !writer->is_ready(0)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      stream.screen->did_output_screen({frame, MediaTime::make(1'000'000'000 + i * 1'000'000'000ll / 30, 1'000'000'000)});
    }
    recorder->detach(stream);
    if (!recorder->finish()) state.SkipWithError("the segment did not finish");
    state.counters["cpu_s_per_recorded_s"] = (cpu_seconds() - cpu_before) / (kFrames / 30.0);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_Record1080p)->Unit(benchmark::kMillisecond)->Iterations(1);
