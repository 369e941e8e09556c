// Clipboard and thumbnails, end to end as the application runs them:
//   copy of a 1080p screenshot PNG, start to exit: at most 80 ms median; the
//     paste (`xclip -o -t image/png`) at most 15 ms
//   thumbnail of a 4000x3000 JPEG at 256: at most the time of `convert a.jpg
//     -auto-orient -thumbnail 256x256 -quality 82 t.jpg`
//   the frame at 5 s of a 10 s 1080p H.264 clip: at most the time of
//     `ffmpeg -ss 5 -i v.mp4 -frames:v 1 -vf scale=256:-2 t.jpg`
// Runs on its own Xvfb display; each copy leaves a detached clipboard owner,
// which the next copy replaces and the display's end stops.

#include <cstdio>

#include "bench_support.h"
#include "core/base64.h"
#include "core/json.h"

namespace {

using velmora::bench::native_helper;
using velmora::bench::run;

struct Fixture {
  const velmora::bench::Scratch& folder = velmora::bench::scratch_removed_at_exit();
  std::string screenshot = folder.file("screenshot.png");
  std::string photo = folder.file("photo.jpg");
  std::string clip = folder.file("clip.mp4");
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    // What a capture writes: 8-bit RGBA of screen-like content (bars,
    // gradients, text). ImageMagick's plasma noise would be a 16-bit, 11 MB
    // file no screenshot resembles.
    run({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", "-pix_fmt",
         "rgba", "-y", made->screenshot});
    run({"convert", "-size", "4000x3000", "plasma:", "-quality", "90", made->photo});
    run({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=duration=10:size=1920x1080:rate=30", "-c:v",
         "libx264", "-pix_fmt", "yuv420p", "-y", made->clip});
    return made;
  }();
  return *f;
}

std::string thumbnail_request(const std::string& source, std::optional<int> time_ms) {
  // A frame time needs the second version of the request.
  velmora::core::json::Json request{{"schemaVersion", time_ms ? 2 : 1},
                                    {"sourcePath", source},
                                    {"outputPath", fixture().folder.file("thumb.jpg")},
                                    {"maxPixelSize", 256}};
  if (time_ms) request["timeMs"] = *time_ms;
  return velmora::core::base64::encode(request.dump());
}

void BM_CopyScreenshot(benchmark::State& state) {
  velmora::bench::time_program(state, {native_helper(), "copy", "--path", fixture().screenshot});
}
BENCHMARK(BM_CopyScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteScreenshot(benchmark::State& state) {
  if (!run({native_helper(), "copy", "--path", fixture().screenshot})) {
    state.SkipWithError("copy failed");
    return;
  }
  velmora::bench::time_program(state, {"xclip", "-selection", "clipboard", "-o", "-t", "image/png"});
}
BENCHMARK(BM_PasteScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhotoThumbnail(benchmark::State& state) {
  velmora::bench::time_program(state,
                               {native_helper(), "thumbnail", "--request-json", thumbnail_request(fixture().photo, {})});
}
BENCHMARK(BM_PhotoThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertThumbnail(benchmark::State& state) {
  velmora::bench::time_program(state, {"convert", fixture().photo, "-auto-orient", "-thumbnail", "256x256", "-quality",
                                       "82", fixture().folder.file("convert.jpg")});
}
BENCHMARK(BM_ConvertThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameThumbnail(benchmark::State& state) {
  velmora::bench::time_program(state,
                               {native_helper(), "thumbnail", "--request-json", thumbnail_request(fixture().clip, 5000)});
}
BENCHMARK(BM_VideoFrameThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegFrame(benchmark::State& state) {
  velmora::bench::time_program(state, {"ffmpeg", "-loglevel", "error", "-ss", "5", "-i", fixture().clip, "-frames:v",
                                       "1", "-vf", "scale=256:-2", "-y", fixture().folder.file("ffmpeg.jpg")});
}
BENCHMARK(BM_FfmpegFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!velmora::bench::start_xvfb("1920x1080x24")) {
    std::fputs("clipboard_bench: Xvfb did not start\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
