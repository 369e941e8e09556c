// Text and QR recognition of a capture through the app's commands, end to end
// (ownership check, helper run, reply checks, store), each beside the Debian
// tool doing the same work in the same run:
//   recognize_capture_text on a 1080p screenshot of text: at most 1.2x
//     `tesseract source.png - -l chi_sim+chi_tra+eng`; the same again with
//     OMP_THREAD_LIMIT=1, which the 8 s bound after the first recognition needs
//     on a loaded machine
//   recognize_capture_qr on a 1080p image holding one code: at most 1.2x
//     `zbarimg -q --raw source.png`

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>

#include "bench_support.h"
#include "capture/qr/commands.h"
#include "capture/text/commands.h"
#include "commands/app_state.h"

namespace {

using velmora::bench::run;

// Both sessions are created under this label and the commands are called with the same one; a
// different label on either side would fail the ownership check.
const std::string kLabel = "capture-0b0e2c47-3b7c-4f5c-9d1e-2a9f0c1d2e3f-DP-1";

// Inputs and app state shared by the benchmarks below. The folder is held by reference and is not
// this object's to delete; it goes away at exit.
struct Fixture {
  const velmora::bench::Scratch& root = velmora::bench::scratch_removed_at_exit();
  std::string text_source;
  std::string qr_source;
  std::shared_ptr<velmora::commands::AppState> state;
  std::string text_session;
  std::string qr_session;
  asio::thread_pool pool{2};
};

Fixture& fixture() {
  // Built once, by whichever benchmark runs first, and never deleted, so the pool threads and the
  // stores are not torn down at exit.
  static Fixture* f = [] {
    auto* made = new Fixture;
    ::setenv("XDG_CACHE_HOME", made->root.file("cache").c_str(), 1);
    made->text_source = made->root.file("text.png");
    made->qr_source = made->root.file("qr.png");
    // The result of these runs is not looked at here: a picture that was not made shows up below,
    // where copy_file throws because its source does not exist.
    run({"convert", "-size", "1920x1080", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "28", "-fill", "black",
         "-annotate", "+40+80",
         "Velmora keeps every screenshot and recording on this computer.\n"
         "Select a region, a window or a whole display, then annotate,\n"
         "copy, save or share the result. Text in screenshots can be\n"
         "recognised and translated offline, and QR codes are read too.",
         made->text_source});
    const std::string code = made->root.file("code.png");
    // The 37-byte text gives a code 29 modules wide at the tool's default settings. With a margin
    // of 2 on each side and 6 pixels per module that is (29 + 4) * 6 = 198 pixels, so pasted at
    // 800,400 it lies well inside the 1920x1080 page.
    run({"qrencode", "-s", "6", "-m", "2", "-o", code, "https://example.com/velmora/benchmark"});
    run({"convert", "-size", "1920x1080", "xc:white", code, "-geometry", "+800+400", "-composite", made->qr_source});

    // Made after XDG_CACHE_HOME is set, so that a cache path derived from that variable falls
    // inside the scratch folder.
    made->state = std::make_shared<velmora::commands::AppState>();
    made->state->helper.set_for_testing(velmora::bench::native_helper());
    // Each pair holds a pointer to the id to fill in and a copy of the picture's path, so writing
    // through the pointer sets the member of the fixture.
    for (auto [session, source] : {std::pair{&made->text_session, made->text_source},
                                   std::pair{&made->qr_session, made->qr_source}}) {
      auto paths = made->state->sessions.create_owned(kLabel);
      // Without a session there is nothing to recognise in any round, so the whole program stops.
      if (!paths) std::abort();
      std::filesystem::copy_file(source, paths->source);
      *session = paths->id;
    }
    return made;
  }();
  return *f;
}

void BM_RecognizeCaptureText(benchmark::State& state) {
  Fixture& f = fixture();
  // Read after fixture() has returned, so the convert and qrencode children of a first call are
  // not charged to this benchmark.
  const double children_before = velmora::bench::reaped_children_cpu_ms();
  for (auto _ : state) {
    // The coroutine runs on the pool while this thread blocks on the future, so one round is one
    // complete request.
    auto done = asio::co_spawn(
        f.pool, velmora::capture::text::recognize_capture_text({kLabel}, f.state, f.text_session), asio::use_future);
    if (!done.get()) state.SkipWithError("recognition failed");
  }
  // The total is divided by the number of rounds: 6000 ms over 3 rounds is reported as 2000.
  state.counters["child_cpu_ms"] = benchmark::Counter(
      velmora::bench::reaped_children_cpu_ms() - children_before, benchmark::Counter::kAvgIterations);
}
// Wall time is what counts, since this thread mostly waits; its own processor time would leave out
// the pool and the child processes.
BENCHMARK(BM_RecognizeCaptureText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TesseractCli(benchmark::State& state) {
  // fixture() is evaluated as an argument, before the timed loop starts, so making the pictures is
  // not part of the result.
  velmora::bench::time_program(state, {"tesseract", fixture().text_source, "-", "-l", "chi_sim+chi_tra+eng"});
}
BENCHMARK(BM_TesseractCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The limit is set in this process's environment for the length of the loop and removed
// afterwards, so that later benchmarks do not run under it.
void BM_RecognizeCaptureTextOneThread(benchmark::State& state) {
  Fixture& f = fixture();
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  const double children_before = velmora::bench::reaped_children_cpu_ms();
  for (auto _ : state) {
    auto done = asio::co_spawn(
        f.pool, velmora::capture::text::recognize_capture_text({kLabel}, f.state, f.text_session), asio::use_future);
    if (!done.get()) state.SkipWithError("recognition failed");
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(
      velmora::bench::reaped_children_cpu_ms() - children_before, benchmark::Counter::kAvgIterations);
  ::unsetenv("OMP_THREAD_LIMIT");
}
BENCHMARK(BM_RecognizeCaptureTextOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TesseractCliOneThread(benchmark::State& state) {
  // Here env sets the limit for the one child only, and this process's environment stays as it
  // was.
  velmora::bench::time_program(
      state, {"env", "OMP_THREAD_LIMIT=1", "tesseract", fixture().text_source, "-", "-l", "chi_sim+chi_tra+eng"});
}
BENCHMARK(BM_TesseractCliOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RecognizeCaptureQr(benchmark::State& state) {
  Fixture& f = fixture();
  const double children_before = velmora::bench::reaped_children_cpu_ms();
  for (auto _ : state) {
    // Results are kept per session and window: forget them, so each round runs
    // the helper as a first request does.
    f.state->qr_links.remove(f.qr_session);
    auto done = asio::co_spawn(f.pool, velmora::capture::qr::recognize_capture_qr({kLabel}, f.state, f.qr_session),
                               asio::use_future);
    auto results = done.get();
    // The picture holds exactly one code, so an empty answer fails the run just as an extra code
    // does. The error test comes first because size() needs a result.
    if (!results || results->size() != 1) state.SkipWithError("no code found");
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(
      velmora::bench::reaped_children_cpu_ms() - children_before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecognizeCaptureQr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZbarimgCli(benchmark::State& state) {
  velmora::bench::time_program(state, {"zbarimg", "-q", "--raw", fixture().qr_source});
}
BENCHMARK(BM_ZbarimgCli)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
