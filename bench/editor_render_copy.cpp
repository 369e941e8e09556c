// The reuse path of an editor export: an unchanged project's render copied to
// the user's destination. Target: at most 1.2x the time of `cp` of the same
// render to the same folder, measured in the same run. The first export's
// render itself is the helper's and is timed by its own benchmark.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "editor/commands/render_copy.h"

namespace {

namespace fs = std::filesystem;

// A 256 MiB render in a scratch folder, made once and removed at exit with the
// folder.
const fs::path& render_file() {
  static const velmora::bench::Scratch folder;
  static const fs::path path = [] {
    const fs::path file = folder.path() / "render.mp4";
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    for (int i = 0; i < 256; ++i) out << block;
    return file;
  }();
  return path;
}

void BM_CopyRenderAtomically(benchmark::State& state) {
  const fs::path destination = render_file().parent_path() / "export.mp4";
  for (auto _ : state) {
    auto copied = velmora::editor::commands::blocking::copy_render_atomically(render_file(), destination);
    if (!copied) state.SkipWithError("the copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(render_file())));
}

void BM_CpOfTheRender(benchmark::State& state) {
  velmora::bench::time_program(state, {"cp", render_file().string(), (render_file().parent_path() / "cp.mp4").string()});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(render_file())));
}

// Not the target's yardstick: the safe copy also flushes the file to the disk,
// which plain `cp` leaves to the kernel, so this shows what the flush costs.
void BM_CpThenSyncOfTheRender(benchmark::State& state) {
  const std::string copy = (render_file().parent_path() / "cp-sync.mp4").string();
  velmora::bench::time_program(state, {"sh", "-c", "cp '" + render_file().string() + "' '" + copy + "' && sync '" + copy + "'"});
}

BENCHMARK(BM_CopyRenderAtomically)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpOfTheRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpThenSyncOfTheRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
