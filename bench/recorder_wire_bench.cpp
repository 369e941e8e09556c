// The recorder's wire work before and during a session:
//   decoding a record request, checking it against a listing of 16 displays
//     and 500 windows (the target window last) and planning the encoder: at
//     most 1 ms median
//   encoding and writing one event line to /dev/null: at most 20 us median

#include <fcntl.h>
#include <unistd.h>

#include "bench_support.h"
#include "core/unique_fd.h"
#include "recording/recording_event_writer.h"
#include "recording/recording_plan.h"
#include "recording/recording_request.h"

namespace {

using namespace velmora;
using namespace velmora::native;

// Used for the request's id, its output folder and the event's path, so that all of them name one
// session.
constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The ids and the rectangle repeat what listing() gives for window-499 on display-15. Change both
// together, or the request no longer matches the listing and may be refused.
std::string request_text() {
  return std::string(R"({"sessionId":")") + kSession +
         R"(","kind":"window","displayId":"display-15","windowId":"window-499",)"
         R"("rectPoints":{"x":15400,"y":120,"width":800,"height":600},)"
         R"("outputDirectory":"/home/u/.local/share/com.velmora.desktop/recordings/)" + kSession + R"(",)"
         R"("settings":{"presentation":{"cameraPlacement":{"x":9000,"y":500},"cursorStyle":"dark","cursorScale":150,)"
         R"("cameraBorder":true},"microphone":true,"microphoneDeviceId":"alsa_input.usb-mic","systemAudio":true,)"
         R"("camera":true,"cameraDeviceId":"/dev/video0","cameraPreviewMirrored":true,"cameraOutputMirrored":false,)"
         R"("cameraPosition":"bottomRight","showsCursor":true,"showMouseClicks":true,"recordKeyboardShortcuts":true,)"
         R"("cursorFollow":false,"frameRate":60,"quality":"high","outputScale":"1080p","codec":"hevc"}})";
}

struct Listing {
  std::vector<models::DisplayInfo> displays;
  std::vector<models::WindowInfo> windows;
};

Listing listing() {
  Listing l;
  // The displays stand side by side, each 1000 points wide at scale 2: display-15 starts at x =
  // 15,000 and is 2000 by 1600 pixels. Only the first has the last flag set.
  for (int i = 0; i < 16; ++i)
    l.displays.push_back(models::DisplayInfo{"display-" + std::to_string(i),
                                             {i * 1000.0, 0, 1000, 800}, 2, {2000, 1600}, i == 0});
  // All windows share one display and one rectangle and differ only in their ids and numbers. As
  // the target is window-499, a front-to-back search by id passes 499 others first.
  for (int i = 0; i < 500; ++i)
    l.windows.push_back(models::WindowInfo{"window-" + std::to_string(i), "display-15", 1000 + i, "app", "title",
                                           {15400, 120, 800, 600}, 0, i, true});
  return l;
}

void BM_DecodeCheckAndPlan(benchmark::State& state) {
  // The text and the listing are made once outside the loop, so the figure holds only decoding,
  // checking and planning.
  const std::string text = request_text();
  const Listing l = listing();
  for (auto _ : state) {
    auto request = core::json::read_document<recording::RecordingRequestDTO>(text);
    auto target = recording::validated(*request, l.displays, l.windows);
    if (!target) state.SkipWithError("the request was refused");
    auto plan = recording::RecordingConfigurationBuilder::plan(*target);
    // Handing the last result to DoNotOptimize keeps the compiler from dropping the planning as
    // unused work.
    benchmark::DoNotOptimize(recording::RecordingConfigurationBuilder::stream_configuration(plan, request->settings));
  }
}
// With nine repetitions the reported median is the fifth of the sorted means, so a single
// disturbed run does not shift it much.
BENCHMARK(BM_DecodeCheckAndPlan)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WriteOneEventLine(benchmark::State& state) {
  // Declared before the writer and so destroyed after it: the writer is given only the bare
  // descriptor number, which must stay open as long as it writes.
  core::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  recording::RecordingEventWriter writer(null.get());
  // The event and its path string are built once, so the loop times the encoding and the write but
  // not the making of the event.
  const recording::RecordingEvent event = recording::event::SegmentFinalized{
      kSession, 3,
      std::string("/home/u/.local/share/com.velmora.desktop/recordings/") + kSession + "/segments/segment-0003.mp4",
      61'250, 48'211'968, 245'000};
  for (auto _ : state) {
    if (!writer.write(event)) state.SkipWithError("the line was not written");
  }
}
BENCHMARK(BM_WriteOneEventLine)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
