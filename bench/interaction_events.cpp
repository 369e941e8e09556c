// The interaction events: reading a full 32 MiB file against jq on the same
// file in the same run, and the recorder's processor share while the pointer
// moves all the time (a child process keeps moving it on a private Xvfb).

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "bench_support.h"
#include "recording/interaction_event_file.h"
#include "recording/interaction_event_recorder.h"

namespace {

using namespace velmora;
using native::recording::InteractionEventRecorder;

const bench::Scratch& scratch() {
  static const bench::Scratch folder;
  return folder;
}

// Cursor lines up to the file's size limit, times rising.
const std::string& full_file() {
  static const std::string path = [] {
    std::string text;
    for (std::int64_t t = 0; t < native::recording::kMostInteractionEvents; ++t) {
      std::string line = "{\"kind\":\"cursor\",\"timestampMs\":" + std::to_string(t * 33) + ",\"x\":0." +
                         std::to_string(100000 + t % 899999) + ",\"y\":0." + std::to_string(900000 - t % 799999) +
                         ",\"coordinateSpace\":\"captureTopLeft\"}\n";
      if (text.size() + line.size() > native::recording::kLargestInteractionFile) break;
      text += line;
    }
    const std::string file = scratch().file("interaction-events.jsonl");
    bench::write_file(file, text);
    return file;
  }();
  return path;
}

void BM_LoadFullInteractionFile(benchmark::State& state) {
  const std::string& path = full_file();  // made before the clock starts
  for (auto _ : state) {
    auto events = native::recording::blocking::load_interaction_events(path);
    if (!events) {
      state.SkipWithError("the file did not load");
      break;
    }
    benchmark::DoNotOptimize(events->data());
  }
}
BENCHMARK(BM_LoadFullInteractionFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JqOnTheSameFile(benchmark::State& state) {
  if (!bench::have_program("jq")) {
    state.SkipWithError("jq is not installed");
    return;
  }
  bench::time_program(state, {"jq", "-c", ".", full_file()});
}
BENCHMARK(BM_JqOnTheSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// `cpu_share` is the recorder's processor time over the wall time: at most
// 0.01 (1 % of one core) is the target.
void BM_RecorderWhileThePointerMoves(benchmark::State& state) {
  if (!bench::start_xvfb("1920x1080x24") || !bench::have_program("xdotool")) {
    state.SkipWithError("needs Xvfb and xdotool");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    bench::Scratch folder;
    auto recorder = InteractionEventRecorder::create(
        {folder.path().string(), {0, 0, 1920, 1080}, true, true, true, false, {}},
        native::recording::default_interaction_recorder_parts());
    if (!recorder || !(*recorder)->start_observing()) {
      state.SkipWithError("the recorder did not start");
      break;
    }
    (*recorder)->start_segment(0, std::nullopt);
    pid_t mover = ::fork();
    if (mover == 0) {
      ::execlp("sh", "sh", "-c",
               "while :; do xdotool mousemove 200 200 sleep 0.01 mousemove 900 700 sleep 0.01; done",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const double cpu_before = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    cpu += process_cpu_seconds() - cpu_before;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(mover, SIGKILL);
    ::waitpid(mover, nullptr, 0);
    (void)(*recorder)->finish();
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_RecorderWhileThePointerMoves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
