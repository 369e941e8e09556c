// The capture stores on the paths a confirmed screenshot takes.
// Targets: capture_frozen_target of a 1000x600-point region of a 1080p frozen
// frame, command to answer, at most 40 ms median; the commit of two prepared
// displays at most 2 ms; one tracker pass (pointer read, context copy, two
// event payloads) at most 0.5 ms median. The pointer here is a fixed reader:
// the X server round trip of xcb_query_pointer comes on top.

#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <filesystem>
#include <vector>

#include "capture/capture_preparation.h"
#include "capture/display_tracker/tracker_pass.h"
#include "capture/frozen_capture/target.h"
#include "commands/app_state.h"
#include "core/uuid.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

// mkdtemp replaces the X characters in place, which is why it gets a writable string. The caller
// owns the folder and removes it at the end.
fs::path scratch() {
  std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

// A frame like a desktop: mostly flat areas with some detail, written at zlib
// level 1 as the helper writes frozen frames.
void write_frame(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row buffer serves the whole picture, at 4 bytes a pixel: 7680 bytes for a width of 1920.
  std::vector<png_byte> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Splits the picture into tiles of 64x32 pixels and fills one in five with detail. The tile
      // at 0,0 has sum 0 and is detailed, the one at 64,0 has sum 1 and is flat, and the one at
      // 256,32 has 4 + 1 = 5 and is detailed again.
      bool detail = (x / 64 + y / 32) % 5 == 0;
      // The cast keeps the low byte, so the values wrap: at x 330, y 10 red is 2320, stored as 16,
      // and blue is 320, stored as 64.
      row[x * 4] = static_cast<png_byte>(detail ? x * 7 + y : 240);
      row[x * 4 + 1] = static_cast<png_byte>(detail ? y * 3 : 242);
      row[x * 4 + 2] = static_cast<png_byte>(detail ? x ^ y : 245);
      row[x * 4 + 3] = 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Scale 1 makes points and pixels the same size. Displays are placed by x alone: one at 0 ends at
// 1920, where the next begins, and only the one at 0 gets the closing flag.
platform::types::DisplayInfo display(std::string id, double x) {
  return {std::move(id), {x, 0, 1920, 1080}, 1, {1920, 1080}, x == 0};
}

void BM_CaptureFrozenTarget(benchmark::State& state) {
  auto root = scratch();
  ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
  auto app = std::make_shared<commands::AppState>();
  (void)app->sessions.purge_stale();
  // This session owns the frozen picture that every round crops from, so it stays alive for the
  // whole loop.
  auto frame_session = app->sessions.create_image(session::OutputFormat::png).value();
  write_frame(frame_session.source, 1920, 1080);
  const std::string capture = core::Uuid::v4().to_string();
  (void)app->frozen_captures.insert(capture, {frame_session.id, frame_session.source.string(), 1920, 1080, 1, "srgb",
                                              display("D", 0), nullptr});
  asio::thread_pool tasks(2);
  asio::thread_pool blocking(2);
  // The label carries the same capture id and display id as the stored frozen frame and the
  // request; the three have to agree.
  const std::string label = "capture-" + capture + "-D";
  // The region ends at 1400,800, inside the 1920x1080 frame, and at scale 1 it is 1000x600 pixels.
  platform::types::CaptureRequest request{platform::types::CaptureKind::region, "D", std::nullopt, {400, 200, 1000, 600}};
  for (auto _ : state) {
    auto answer = asio::co_spawn(tasks,
                                 capture::frozen_capture::capture_frozen_target(
                                     {label}, app, blocking.get_executor(), capture, request, core::Uuid::v4().to_string()),
                                 asio::use_future)
                      .get();
    // Leaves the loop at once, because the cleanup below reads the session id out of the answer.
    if (!answer) {
      state.SkipWithError("the crop failed");
      break;
    }
    // Each round's answer names a session of its own. It is removed with the clock stopped, so
    // sessions neither pile up on disk nor count as crop time.
    state.PauseTiming();
    (void)app->sessions.cleanup((*answer)["sessionId"].get<std::string>());
    state.ResumeTiming();
  }
  // The pool that runs the coroutines is joined first, as they may still hand work to the blocking
  // one. The folder goes last, when no thread can be using its files.
  tasks.join();
  blocking.join();
  fs::remove_all(root);
}
BENCHMARK(BM_CaptureFrozenTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommitTwoDisplays(benchmark::State& state) {
  auto root = scratch();
  session::SessionStore sessions(root / "sessions");
  capture::frozen_capture::FrozenCaptureStore frozen;
  auto templates = root / "frames";
  fs::create_directories(templates);
  // The picture is encoded once; the rounds only copy it, and do so outside the timed part.
  write_frame(templates / "frame.png", 64, 36);
  capture::capture_preparation::PreparedPayload payload;
  payload.context.displays = {display("A", 0), display("B", 1920)};
  for (auto _ : state) {
    state.PauseTiming();
    auto preparation = sessions.create_image(session::OutputFormat::png).value();
    // The payload is reused between rounds; without the clear, the second round would commit four
    // captures instead of two.
    payload.captures.clear();
    for (int k = 0; k < 2; ++k) {
      auto path = preparation.directory / (std::to_string(k) + ".png");
      fs::copy_file(templates / "frame.png", path);
      payload.captures.push_back({k == 0 ? "A" : "B", {path.string(), 1920, 1080, 1}});
    }
    const std::string capture = core::Uuid::v4().to_string();
    // The timed part covers building the batch as well as committing it. The payload is passed
    // without a move because the next round fills it again.
    state.ResumeTiming();
    auto committed = capture::capture_preparation::PreparedBatch::commit(
        capture::capture_preparation::PreparedBatch(sessions, frozen, preparation, payload, nullptr), capture);
    benchmark::DoNotOptimize(committed);
    state.PauseTiming();
    // Drops the group under the id it was just committed with, so the store holds no captures of
    // earlier rounds when the next commit is timed.
    frozen.cleanup_group(capture, sessions);
    state.ResumeTiming();
  }
  fs::remove_all(root);
}
BENCHMARK(BM_CommitTwoDisplays)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TrackerPass(benchmark::State& state) {
  commands::AppState app;
  platform::types::CaptureContextPayload context;
  context.displays = {display("A", 0), display("B", 1920)};
  // Forty windows on display A, each shifted by 10,5 from the one before, so the last lies at
  // 390,195.
  for (int w = 0; w < 40; ++w)
    context.windows.push_back({"w" + std::to_string(w), "A", 100 + w, "App", "Title", {w * 10.0, w * 5.0, 800, 600}, 0,
                               static_cast<std::uint64_t>(w), true});
  (void)app.capture_session.prepare(core::Uuid::v4().to_string(), context, "A");
  std::atomic<std::uint64_t> latest{0};
  capture::display_tracker::TrackerPass pass(capture::display_tracker::Clock::now());
  double x = 100;
  for (auto _ : state) {
    // Fetched anew in every round because this copy is part of the cost being measured. value()
    // relies on the session prepared before the loop.
    auto live = app.active_context().value();
    auto session = app.capture_session.id();
    // Runs from 101 up to 1801, then restarts at 100, so the pointer stays on display A, which
    // ends at 1920.
    x = x > 1800 ? 100 : x + 1;  // a moving pointer: reported on every pass
    auto out = pass.run(capture::display_tracker::Clock::now(), capture::display_tracker::Point{x, 300}, live,
                        session ? std::optional<std::string>(*session) : std::nullopt, latest);
    // Turning each report into JSON text is timed too, and only the payloads that the pass
    // produced are written.
    if (out.pointer_report) benchmark::DoNotOptimize(core::json::write(out.pointer_report->to_json()));
    if (out.no_element) benchmark::DoNotOptimize(core::json::write(out.no_element->to_json()));
  }
}
BENCHMARK(BM_TrackerPass)->Unit(benchmark::kMicrosecond);

}  // namespace
