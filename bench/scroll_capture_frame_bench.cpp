// One frame of a scrolling capture as the controller asks for it:
// capture_scrolling_frame for an 800x600 region on a private 1920x1080 Xvfb,
// through the app's command (frame session folder, frame lease, the capture
// slot, velmora-native's `capture` with our windows left out, the reply checks
// and the PNG's colour space), beside `maim -g 800x600+0+0` saving the same
// rectangle in the same run. Target: at most 1.5x maim.
//
// Each runs on two screens, so both encode a PNG of real content: /0 a page of
// text beside a coloured block (a document), /1 a fractal texture (a photo,
// hard to compress). The settle that frees each frame for the next is not
// timed.

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "capture/live_capture/provider_backend.h"
#include "capture/scrolling/commands.h"
#include "capture/scrolling/controller.h"
#include "commands/app_state.h"
#include "core/uuid.h"
#include "platform/linux/capture_provider.h"
#include "platform/linux/media_devices.h"

namespace {

namespace scroll = velmora::capture::scrolling;
using velmora::bench::run;

const std::string kController(scroll::kControllerLabel);

struct Fixture {
  const velmora::bench::Scratch& root = velmora::bench::scratch_removed_at_exit();
  std::string pictures[2];
  asio::thread_pool tasks{2};
  asio::thread_pool blocking{2};
  std::shared_ptr<velmora::commands::AppState> state;
  std::string scroll_session;
  std::string error;
};

std::string display_id(const velmora::bench::Scratch& root) {
  const std::string out = root.file("list.json");
  if (!run({velmora::bench::native_helper(), "list"}, out)) return {};
  auto listing = velmora::core::json::parse_strict(velmora::bench::read_file(out));
  if (!listing) return {};
  return (*listing)["data"]["displays"][0]["id"].get<std::string>();
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    ::setenv("XDG_CACHE_HOME", made->root.file("cache").c_str(), 1);
    std::string text;
    for (int line = 1; line <= 60; ++line)
      text += "Line " + std::to_string(line) + ": a scrolled page of text wraps its words, " +
              std::string(static_cast<std::size_t>(line % 7) * 6, ' ') + "and shows what the next frames add.\n";
    made->pictures[0] = made->root.file("document.png");
    made->pictures[1] = made->root.file("texture.png");
    if (!run({"convert", "-size", "1920x1080", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "14", "-fill", "black",
              "-annotate", "+20+24", text, "-fill", "#3465a4", "-draw", "rectangle 1200,100 1800,500",
              made->pictures[0]}) ||
        !run({"convert", "-seed", "7", "-size", "1920x1080", "plasma:fractal", made->pictures[1]})) {
      made->error = "the screen pictures could not be made";
      return made;
    }
    const std::string display = display_id(made->root);
    if (display.empty()) {
      made->error = "velmora-native list failed";
      return made;
    }
    made->state = std::make_shared<velmora::commands::AppState>();
    auto provider = velmora::platform::linux::LinuxCaptureProvider::create(
        made->tasks.get_executor(), velmora::bench::native_helper(), velmora::platform::linux::make_device_node_probe());
    made->state->live_capture = std::make_shared<velmora::capture::live_capture::ProviderBackend>(provider, nullptr);

    // The session as begin_scrolling_capture leaves it once the controller is
    // up: a live region, no copy of an earlier screenshot to hand out first.
    velmora::platform::types::CaptureRequest request;
    request.kind = velmora::platform::types::CaptureKind::region;
    request.display_id = display;
    request.rect_points = {0, 0, 800, 600};
    auto output = made->state->sessions.create_image(velmora::capture::session::OutputFormat::png);
    if (!output) {
      made->error = "no output session";
      return made;
    }
    made->scroll_session = velmora::core::Uuid::v4().to_string();
    auto begun = made->state->scroll_capture.begin(scroll::new_session(made->scroll_session, "capture-bench", request,
                                                                       *output, std::nullopt, 1, {}, std::nullopt));
    if (!begun) made->error = "the scrolling session did not begin";
    return made;
  }();
  return *f;
}

// Puts picture `index` on the screen: `display` sets the root window's
// background and leaves; its exit status says nothing about that on a screen
// without a window manager.
bool show(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return false;
  }
  (void)run({"display", "-window", "root", f.pictures[state.range(0)]});
  return true;
}

void BM_CaptureScrollingFrame(benchmark::State& state) {
  if (!show(state)) return;
  Fixture& f = fixture();
  const double children_before = velmora::bench::reaped_children_cpu_ms();
  for (auto _ : state) {
    auto frame = asio::co_spawn(
                     f.tasks,
                     scroll::capture_scrolling_frame({kController}, f.state, f.blocking.get_executor(), f.scroll_session),
                     asio::use_future)
                     .get();
    state.PauseTiming();
    if (!frame || (*frame)["widthPixels"].get<int>() != 800 || (*frame)["heightPixels"].get<int>() != 600) {
      state.SkipWithError(frame ? "the frame is not 800x600" : frame.error().message.c_str());
      break;
    }
    auto settled = scroll::blocking::settle_scrolling_frame({kController}, f.state, f.scroll_session,
                                                            (*frame)["sessionId"].get<std::string>(), true);
    if (!settled) {
      state.SkipWithError(settled.error().message.c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(velmora::bench::reaped_children_cpu_ms() - children_before,
                                                      benchmark::Counter::kAvgIterations);
}

void BM_MaimRegion(benchmark::State& state) {
  if (!show(state)) return;
  velmora::bench::time_program(state, {"maim", "-g", "800x600+0+0", fixture().root.file("maim.png")});
}
// Each screen's pair back to back, so a change in the machine's load falls on both;
// a fixed count, as the run of every benchmark asks for 0.2 s, one or two runs here.
BENCHMARK(BM_CaptureScrollingFrame)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaimRegion)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureScrollingFrame)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaimRegion)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!velmora::bench::start_xvfb("1920x1080x24")) {
    std::fputs("scroll_capture_frame_bench: Xvfb did not start\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
