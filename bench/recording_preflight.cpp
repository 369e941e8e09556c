// The preflight commands end to end, process start included. Targets:
// recording-input-devices at most 1.5x `pactl list short sources` in the same
// run, and sample-recording-system-audio at most 0.55 s median. Needs a sound
// server (PULSE_SERVER or the user's) and an X display for the sampling; a
// benchmark whose service is missing reports an error instead of a figure.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base64.h"

extern char** environ;

namespace {

std::string helper_path() {
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "velmora-native";
  return (std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path().parent_path() / "bin" /
          "velmora-native")
      .string();
}

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PactlListShortSources(benchmark::State& state) {
  for (auto _ : state) {
    if (run({"pactl", "list", "short", "sources"}) != 0) state.SkipWithError("no sound server");
  }
}

void BM_RecordingInputDevices(benchmark::State& state) {
  const std::string helper = helper_path();
  for (auto _ : state) {
    if (run({helper, "recording-input-devices"}) != 0) state.SkipWithError("the helper failed");
  }
}

void BM_SampleRecordingSystemAudio(benchmark::State& state) {
  const char* display = std::getenv("VELMORA_BENCH_DISPLAY_ID");
  const std::string id = display != nullptr ? display : "screen";
  const std::string json = R"({"displayId":")" + id + R"("})";
  const std::string request = velmora::core::base64::encode(std::vector<std::uint8_t>(json.begin(), json.end()));
  const std::string helper = helper_path();
  for (auto _ : state) {
    if (run({helper, "sample-recording-system-audio", "--request-json", request}) != 0)
      state.SkipWithError("no display or sound server (set VELMORA_BENCH_DISPLAY_ID to a listed display)");
  }
}

}  // namespace

BENCHMARK(BM_PactlListShortSources)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordingInputDevices)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SampleRecordingSystemAudio)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
