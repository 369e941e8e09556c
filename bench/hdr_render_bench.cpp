// HDR folders:
//   render-hdr of a 1920x1080 picture with a half-covering mask: at most 400 ms
//     median for png and 600 ms for jpeg (in-process, outputs removed between runs)
//   copy-hdr of a 64x64 folder, the whole helper run (reported, no target)

#include "bench_support.h"
#include "core/uuid.h"
#include "screenshot/hdr/hdr_renderer.h"

namespace {

using namespace velmora::native::screenshot;

struct Folder {
  velmora::bench::Scratch root;
  std::string path = (root.path() / ("hdr-" + velmora::core::Uuid::v4().to_string())).string();
};

// A picture with detail everywhere and a mask over its left half, made with
// ImageMagick once per size.
bool make_inputs(const std::string& folder, const std::string& size) {
  std::filesystem::create_directories(folder);
  return velmora::bench::run({"convert", "-size", size, "plasma:fractal", folder + "/sdr.png"}) &&
         velmora::bench::run({"convert", "-size", size, "xc:black", "-fill", "white", "-draw", "rectangle 0,0 959,1079",
                              folder + "/mask.png"});
}

void render_bench(benchmark::State& state, HdrImageFormat format, const char* image) {
  Folder folder;
  if (!make_inputs(folder.path, "1920x1080")) {
    state.SkipWithError("convert could not make the inputs");
    return;
  }
  hdr::ColorManagedHdrImageRenderer renderer;
  for (auto _ : state) {
    if (!renderer.render(folder.path, format)) {
      state.SkipWithError("the render failed");
      break;
    }
    state.PauseTiming();
    for (const char* name : {image, "preview.png", "fallback.png"}) std::filesystem::remove(folder.path + "/" + name);
    state.ResumeTiming();
  }
}

void BM_RenderHdrPng(benchmark::State& state) { render_bench(state, HdrImageFormat::png, "image.png"); }
BENCHMARK(BM_RenderHdrPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderHdrJpeg(benchmark::State& state) { render_bench(state, HdrImageFormat::jpeg, "image.jpg"); }
BENCHMARK(BM_RenderHdrJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyHdrSmallFolder(benchmark::State& state) {
  static const bool display = velmora::bench::start_xvfb("1280x800x24");
  if (!display) {
    state.SkipWithError("no X server for the clipboard");
    return;
  }
  Folder folder;
  if (!make_inputs(folder.path, "64x64") || !hdr::ColorManagedHdrImageRenderer{}.render(folder.path, HdrImageFormat::png) ||
      !velmora::bench::run({"convert", folder.path + "/fallback.png", folder.path + "/image.heic"})) {
    state.SkipWithError("the folder could not be prepared");
    return;
  }
  velmora::bench::time_program(state, {velmora::bench::native_helper(), "copy-hdr", "--directory", folder.path});
}
BENCHMARK(BM_CopyHdrSmallFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
