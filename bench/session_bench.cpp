// Screenshot sessions, each beside its yardstick in the same run:
//   ImageBytes of a 25 MiB PNG sent as Base64: decoding at least as fast as
//     `base64 -d` of the same text to /dev/null
//   atomic_write of those 25 MiB: at most 1.3 times `dd bs=1M conv=fsync` into
//     the same folder
//   available_file_path with 1,000 names taken: at most 5 ms median

#include <cstring>
#include <random>

#include "bench_support.h"
#include "bridge/image_bytes.h"
#include "capture/session/atomic_write.h"
#include "capture/session/output_naming.h"
#include "core/base64.h"

namespace {

using namespace velmora;

constexpr std::size_t kImageBytes = 25 * 1024 * 1024;

// Incompressible bytes behind a PNG signature: the decoder does not look
// further, and the disk sees what a real screenshot costs it.
const std::string& image() {
  static const std::string bytes = [] {
    std::string out(kImageBytes, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(out.data() + i, &word, 8);
    }
    std::memcpy(out.data(), "\x89PNG\r\n\x1a\n", 8);
    return out;
  }();
  return bytes;
}

bench::Scratch& scratch() {
  static bench::Scratch folder;
  return folder;
}

void BM_ImageBytesFromBase64(benchmark::State& state) {
  const core::json::Json text(core::base64::encode(image()));
  for (auto _ : state) {
    auto bytes = velmora::bridge::read_image_bytes(text);
    if (!bytes || bytes->bytes.size() != kImageBytes) {
      state.SkipWithError("the payload did not decode");
      break;
    }
    benchmark::DoNotOptimize(bytes->bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}
BENCHMARK(BM_ImageBytesFromBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64DecodeCli(benchmark::State& state) {
  const std::string text = scratch().file("image.b64");
  bench::write_file(text, core::base64::encode(image()));
  bench::time_program(state, {"base64", "-d"}, "/dev/null", text);
}
BENCHMARK(BM_Base64DecodeCli)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AtomicWrite(benchmark::State& state) {
  const std::filesystem::path target = scratch().path() / "written.png";
  const std::string& bytes = image();  // made before the clock runs
  for (auto _ : state) {
    if (!capture::session::blocking::atomic_write(target, bytes)) {
      state.SkipWithError("atomic_write failed");
      break;
    }
  }
}
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DdWithFsync(benchmark::State& state) {
  const std::string source = scratch().file("source.png");
  bench::write_file(source, image());
  bench::time_program(state, {"dd", "if=" + source, "of=" + scratch().file("dd.png"), "bs=1M", "conv=fsync",
                              "status=none"});
}
BENCHMARK(BM_DdWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvailableFilePathPastThousandNames(benchmark::State& state) {
  bench::Scratch folder;
  bench::write_file(folder.file("shot.png"), "");
  for (int n = 2; n <= 1000; ++n) bench::write_file(folder.file("shot-" + std::to_string(n) + ".png"), "");
  const capture::session::LocalDateTime when{2026, 12, 15, 22, 0, 0, 0};
  for (auto _ : state) {
    auto path = capture::session::blocking::available_file_path(folder.path(), "shot", when, "png");
    if (!path || path->filename() != "shot-1001.png") {
      state.SkipWithError("the free name was not shot-1001.png");
      break;
    }
  }
}
BENCHMARK(BM_AvailableFilePathPastThousandNames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
