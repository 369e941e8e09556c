// Screenshot delivery: save_result of a 25 MiB image (Base64 in, two synced
// files out) against the shell's `base64 -d | dd conv=fsync` done twice on the
// same input, and the pixel colour copy (normalise, main-thread hop, answer)
// with the clipboard itself stubbed. Compare the two save figures by hand:
// the target is at most 1.5 times the baseline.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "bridge/image_bytes.h"
#include "commands/app_state.h"
#include "core/base64.h"
#include "results/delivery/delivery_commands.h"
#include "shell/desktop_shell.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;

constexpr std::size_t kImageBytes = 25u * 1024 * 1024;

// Removed at exit with everything written into it.
const fs::path& scratch() {
  static const velmora::bench::Scratch folder;
  return folder.path();
}

// A PNG signature and header for 4000x1600, then incompressible filler: the
// command only reads the header, and the bytes must be written in full.
std::string big_png() {
  std::string bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x0f\xa0\x00\x00\x06\x40\x08\x06\x00\x00\x00\x00\x00\x00\x00",
                    33);
  std::mt19937 random(7);
  bytes.reserve(kImageBytes);
  while (bytes.size() < kImageBytes) bytes.push_back(static_cast<char>(random()));
  return bytes;
}

const std::string& encoded() {
  static const std::string text = core::base64::encode(big_png());
  return text;
}

void BM_SaveResult(benchmark::State& bench) {
  ::setenv("XDG_CACHE_HOME", (scratch() / "cache").c_str(), 1);
  auto state = std::make_shared<commands::AppState>();
  const fs::path destination = scratch() / "saved.png";
  for (auto _ : bench) {
    // A session delivers once: each save needs a fresh one.
    bench.PauseTiming();
    auto session = state->sessions.create_owned("editor").value();
    bench.ResumeTiming();
    // Decoding the page's Base64 is part of the command's cost.
    auto bytes = velmora::bridge::read_image_bytes(core::json::Json(encoded())).value();
    auto saved = results::delivery::save_result({"editor"}, state, session.id, std::move(bytes), "png", destination,
                                              std::nullopt);
    if (!saved) bench.SkipWithError(saved.error().message.c_str());
  }
}
BENCHMARK(BM_SaveResult)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Base64DdTwiceBaseline(benchmark::State& bench) {
  const fs::path input = scratch() / "input.b64";
  std::ofstream(input, std::ios::binary) << encoded();
  const std::string command = "base64 -d '" + input.string() + "' | dd of='" + (scratch() / "a.png").string() +
                              "' conv=fsync status=none && base64 -d '" + input.string() + "' | dd of='" +
                              (scratch() / "b.png").string() + "' conv=fsync status=none";
  // The pipeline's own processor time is reported beside the wall time.
  velmora::bench::time_program(bench, {"sh", "-c", command});
}
BENCHMARK(BM_Base64DdTwiceBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

class InlineShell final : public shell::DesktopShell {
 public:
  void emit(const std::string&, const core::json::Json&) override {}
  std::vector<std::string> window_labels() override { return {}; }
  void request_restart() override {}
  bool run_on_main(std::function<void()> task) override {
    task();
    return true;
  }
  bool is_tracked_capture_editor(const std::string&) override { return false; }
  bool build_interactive_window(const shell::InteractiveWindowSpec&) override { return false; }
  bool fit_new_interactive_window(const std::string&, shell::LogicalSize, shell::LogicalSize) override { return false; }
  bool present_interactive_window(const std::string&) override { return false; }
  void destroy_window(const std::string&) override {}
  std::string editor_window_title() override { return {}; }
  void show_error_dialog(const std::string&, const std::string&) override {}
};

void BM_CopyPixelColor(benchmark::State& bench) {
  results::delivery::set_clipboard_text_writer_for_testing(+[](const std::string&) { return true; });
  auto state = std::make_shared<commands::AppState>();
  state->shell.set(std::make_shared<InlineShell>());
  asio::io_context io;
  for (auto _ : bench) {
    auto done = asio::co_spawn(io, results::delivery::copy_pixel_color(state, " #a1b2c3 "), asio::use_future);
    io.restart();
    io.run();
    if (!done.get()) bench.SkipWithError("the copy failed");
  }
  results::delivery::set_clipboard_text_writer_for_testing(nullptr);
}
BENCHMARK(BM_CopyPixelColor)->Unit(benchmark::kMicrosecond)->ComputeStatistics("median", [](const std::vector<double>& v) {
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
})->Repetitions(5);

}  // namespace
