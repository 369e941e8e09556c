// Validating a 10-minute 1080p30 segment with one AAC track, against
// `ffprobe -v error -show_entries packet=pts,dts -of csv seg.mp4 > /dev/null`
// on the same file in the same run (target: at most 0.5x its time). The
// validation reads the file once and decodes nothing. SEGMENT_BENCH_SECONDS
// makes a shorter segment for trying the benchmark itself. The file is read
// once before either is timed, so neither pays for the disk.
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "linux/media/av_encoded_samples.h"
#include "recording/media_validator.h"

namespace {

using namespace velmora::native::recording;

const velmora::bench::Scratch& scratch() {
  static const velmora::bench::Scratch folder;
  return folder;
}

// Made once per run; empty when ffmpeg is missing or failed.
const std::string& segment() {
  static const std::string path = [] {
    const char* seconds = std::getenv("SEGMENT_BENCH_SECONDS");
    const std::string length = seconds != nullptr ? seconds : "600";
    const std::string out = scratch().file("segment-0000.mp4");
    const bool made = velmora::bench::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30", "-f", "lavfi",
         "-i", "sine=f=440", "-t", length, "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
         "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", "-ac", "2", "-movflags",
         "+frag_keyframe+empty_moov+default_base_moof", out});
    // Both sides then read it from the page cache, whichever runs first.
    if (made) (void)velmora::bench::run({"cat", out});
    return made ? out : std::string();
  }();
  return path;
}

void BM_ValidateSegment(benchmark::State& state) {
  if (segment().empty()) {
    state.SkipWithError("ffmpeg could not make the segment");
    return;
  }
  const velmora::native::linux_platform::media::AvEncodedSampleReader reader;
  for (auto _ : state) {
    auto result = validate_recording(reader, segment(), MediaTime::invalid(), 1, 1, 30);
    if (!result) {
      state.SkipWithError("the segment did not validate");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ValidateSegment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfprobePackets(benchmark::State& state) {
  if (segment().empty() || !velmora::bench::have_program("ffprobe")) {
    state.SkipWithError("no segment or no ffprobe");
    return;
  }
  velmora::bench::time_program(state, {"ffprobe", "-v", "error", "-show_entries", "packet=pts,dts", "-of", "csv",
                                       segment()});
}
BENCHMARK(BM_FfprobePackets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
