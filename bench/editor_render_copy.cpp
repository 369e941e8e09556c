// The reuse path of an editor export: an unchanged project's render copied to
// the user's destination. Target: at most 1.2x the time of `cp` of the same
// render to the same folder, measured in the same run. The first export's
// render itself is the helper's and is timed by its own benchmark.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/commands/render_copy.h"

namespace {

namespace fs = std::filesystem;

// A 256 MiB render in a scratch folder, made once.
const fs::path& render_file() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-render-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const fs::path file = folder / "render.mp4";
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    for (int i = 0; i < 256; ++i) out << block;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(render_file().parent_path(), ignored);
    });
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
  const std::string command =
      "cp '" + render_file().string() + "' '" + (render_file().parent_path() / "cp.mp4").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(render_file())));
}

BENCHMARK(BM_CopyRenderAtomically)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpOfTheRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
