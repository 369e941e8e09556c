// velmora-native on one 1920x1080 Xvfb screen, each command end to end as the
// application runs it (process start, listing, grab, PNG written):
//   prepare-capture  target: at most 60 ms median
//   capture (region) target: at most 40 ms median
//   list             target: at most 5 ms median
// Beside them, in the same run, the same screen saved by maim and by
// ImageMagick's `import -window root`.

#include <cstdio>

#include "bench_support.h"
#include "core/base64.h"
#include "core/json.h"
#include "core/uuid.h"

namespace {

using velmora::bench::native_helper;
using velmora::bench::Scratch;
using velmora::core::json::Json;

// Base64 turns the JSON into one plain argument without quotes or spaces.
std::string request_text(const Json& request) { return velmora::core::base64::encode(request.dump()); }

Scratch& scratch() {
  static Scratch folder;
  return folder;
}

// Asks the helper for its displays once and keeps the first one's id. A failed run or unreadable
// listing gives an empty string, which is kept as well, so main() checks it before any benchmark
// runs.
std::string display_id() {
  static std::string id = [] {
    const std::string out = scratch().file("list.json");
    if (!velmora::bench::run({native_helper(), "list"}, out)) return std::string();
    auto listing = velmora::core::json::parse_strict(velmora::bench::read_file(out));
    if (!listing) return std::string();
    return (*listing)["data"]["displays"][0]["id"].get<std::string>();
  }();
  return id;
}

void BM_List(benchmark::State& state) { velmora::bench::time_program(state, {native_helper(), "list"}); }
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every iteration gets a new session id and its own empty folder, made and removed with the clock
// paused, so only the helper's run is timed and the files do not pile up.
void BM_PrepareCapture(benchmark::State& state) {
  double total_cpu_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string session = velmora::core::Uuid::v4().to_string();
    const std::string folder = scratch().file(session);
    std::filesystem::create_directory(folder);
    const std::string request =
        request_text({{"schemaVersion", 1}, {"sessionId", session}, {"directory", folder}});
    state.ResumeTiming();
    // The helper is a separate process, so its CPU time does not show in this process's own figure
    // and is collected here run by run.
    double cpu_ms = 0;
    if (!velmora::bench::run({native_helper(), "prepare-capture", "--request-json", request}, "/dev/null",
                             "/dev/null", &cpu_ms)) {
      state.SkipWithError("prepare-capture failed");
      break;
    }
    state.PauseTiming();
    total_cpu_ms += cpu_ms;
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  // kAvgIterations divides the sum by the iteration count: runs of 10, 12 and 14 ms add up to 36
  // and are reported as 12.
  state.counters["child_cpu_ms"] = benchmark::Counter(total_cpu_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrepareCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RegionCapture(benchmark::State& state) {
  // The request is built once, outside the timing. The rectangle runs from 100,100 to 900,700,
  // well inside the 1920x1080 screen, and each run writes to the same output path.
  const Json request{{"kind", "region"},
                     {"displayId", display_id()},
                     {"rectPoints", {{"x", 100}, {"y", 100}, {"width", 800}, {"height", 600}}},
                     {"outputPath", scratch().file("region.png")}};
  velmora::bench::time_program(state, {native_helper(), "capture", "--request-json", request_text(request)});
}
BENCHMARK(BM_RegionCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaimRootWindow(benchmark::State& state) {
  // Saves the whole screen, so it compares with prepare-capture rather than with the 800x600
  // region.
  velmora::bench::time_program(state, {"maim", scratch().file("maim.png")});
}
BENCHMARK(BM_MaimRootWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportRootWindow(benchmark::State& state) {
  velmora::bench::time_program(state, {"import", "-window", "root", scratch().file("import.png")});
}
BENCHMARK(BM_ImportRootWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The display must be up first: the list command behind display_id() needs it, and so does every
  // program the benchmarks start.
  if (!velmora::bench::start_xvfb("1920x1080x24")) {
    std::fputs("x11_capture_bench: Xvfb did not start\n", stderr);
    return 1;
  }
  // This first call also fills the cached id, so the region benchmark does not have to start the
  // helper for it.
  if (display_id().empty()) {
    std::fputs("x11_capture_bench: velmora-native list failed\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
