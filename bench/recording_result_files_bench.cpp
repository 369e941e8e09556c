// Finished recording files: the safe copy of a 1 GiB share video against `cp`
// followed by `sync` of the copy, and the verified copy of 1 GiB across three
// files (the capture folder export's per-file work) against `cp`, `sync` and
// `sha256sum` of both the sources and the copies, on the same files in the
// same run. Compare the figures by hand: each target is at most 1.5 times its
// baseline.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "recording/commands/atomic_copy.h"
#include "recording/commands/capture_file_copy.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Removed at exit with everything written into it.
const fs::path& scratch() {
  static const velmora::bench::Scratch folder;
  return folder.path();
}

// Incompressible bytes, written once per name.
fs::path source_file(const std::string& name, std::uint64_t size) {
  fs::path path = scratch() / name;
  if (fs::exists(path) && fs::file_size(path) == size) return path;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(size);
  std::vector<std::uint64_t> block(1 << 16);
  for (std::uint64_t written = 0; written < size;) {
    for (auto& word : block) word = random();
    std::uint64_t n = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
  return path;
}

const std::vector<std::pair<fs::path, std::uint64_t>>& export_sources() {
  static const std::vector<std::pair<fs::path, std::uint64_t>> files = {
      {source_file("screen.mp4", kGiB / 2), kGiB / 2},
      {source_file("microphone.m4a", kGiB / 8), kGiB / 8},
      {source_file("recording.mp4", kGiB - kGiB / 2 - kGiB / 8), kGiB - kGiB / 2 - kGiB / 8},
  };
  return files;
}

void BM_SaveRecording(benchmark::State& state) {
  const fs::path source = source_file("share.mp4", kGiB);
  const fs::path destination = scratch() / "saved.mp4";
  for (auto _ : state) {
    auto copied = recording::commands::blocking::copy_atomically(source, destination);
    if (!copied) state.SkipWithError(copied.error().message.c_str());
  }
}

void BM_CopyThenSync(benchmark::State& state) {
  const fs::path source = source_file("share.mp4", kGiB);
  const std::string destination = (scratch() / "cp.mp4").string();
  bench::time_program(state, {"sh", "-c", "cp '" + source.string() + "' '" + destination + "' && sync '" +
                                              destination + "'"});
}

void BM_ExportFiles(benchmark::State& state) {
  const fs::path folder = scratch() / "export";
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directory(folder);
    for (const auto& [source, size] : export_sources()) {
      auto digest = recording::commands::blocking::copy_capture_file(source, folder / source.filename(), size);
      if (!digest) state.SkipWithError("export copy failed");
    }
  }
}

void BM_CopySyncAndHashBoth(benchmark::State& state) {
  std::string sources, copies;
  for (const auto& [source, size] : export_sources()) {
    sources += " '" + source.string() + "'";
    copies += " '" + (scratch() / "cp-export" / source.filename()).string() + "'";
  }
  const std::string folder = (scratch() / "cp-export").string();
  bench::time_program(state, {"sh", "-c", "rm -rf '" + folder + "' && mkdir '" + folder + "' && cp" + sources +
                                              " '" + folder + "' && sync" + copies + " && sha256sum" + sources +
                                              copies + " > /dev/null"});
}

BENCHMARK(BM_SaveRecording)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyThenSync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopySyncAndHashBoth)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
