// A pause of the active recording, from the call to the written control line
// and the announced snapshot, with the fake recorder on tmpfs: at most 3 ms
// median. Each pause is followed, untimed, by a resume and the recorder's
// answer to it.

#include <thread>

#include <asio/thread_pool.hpp>

#include "bench_support.h"
#include "commands/app_state.h"
#include "recording/linux/recording_provider.h"

namespace {

using namespace velmora;
using recording::types::RecordingPhase;
using recording::protocol::RecordingControlAction;

// Counts the snapshots announced to the windows.
class CountingShell final : public shell::DesktopShell {
 public:
  // Atomic because the provider works on a thread pool, so a snapshot may be announced from
  // another thread than the one reading the count.
  std::atomic<int> announced{0};
  void emit(const std::string&, const core::json::Json&) override { ++announced; }
  std::vector<std::string> window_labels() override { return {}; }
  void request_restart() override {}
  // The function is dropped without being run, and false tells the caller so. The shell has no
  // main loop to run it on.
  bool run_on_main(std::function<void()>) override { return false; }
  bool is_tracked_capture_editor(const std::string&) override { return false; }
  bool build_interactive_window(const shell::InteractiveWindowSpec&) override { return false; }
  bool fit_new_interactive_window(const std::string&, shell::LogicalSize, shell::LogicalSize) override {
    return false;
  }
  bool present_interactive_window(const std::string&) override { return false; }
  void destroy_window(const std::string&) override {}
  std::string editor_window_title() override { return {}; }
  void show_error_dialog(const std::string&, const std::string&) override {}
};

RecordingPhase phase(const recording::linux::LinuxRecordingProvider& provider) {
  // A failed status call and an absent session both read as idle, so waiting for idle also ends
  // once the provider has no session left.
  auto status = provider.status();
  return status && *status ? (*status)->phase : RecordingPhase::idle;
}

bool wait_for(const recording::linux::LinuxRecordingProvider& provider, RecordingPhase wanted) {
  // 5,000 tries with 200 microseconds between them give the recorder at least one second to reach
  // the phase, and somewhat more in practice, as sleeps overrun.
  for (int i = 0; i < 5000; ++i) {
    if (phase(provider) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

void BM_PauseRecording(benchmark::State& state) {
  // /dev/shm is held in memory, which keeps disk latency out of the figure. Where it does not
  // exist, the ordinary temporary folder is used and the figure may include the disk.
  bench::Scratch folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path());
  ::setenv("VELMORA_FAKE_RECORDER_SCENARIO", "interactive", 1);
  auto shell = std::make_shared<CountingShell>();
  auto app = std::make_shared<commands::AppState>();
  app->shell.set(shell);
  app->helper.set_for_testing(VELMORA_SOURCE_DIR "/app/tests/fakes/velmora-native-recorder");
  // The provider posts its work to this pool, so the pool is declared first and outlives it.
  asio::thread_pool pool(2);
  auto store = std::make_shared<recording::session::RecordingSessionStore>(folder.file("recordings"));
  recording::linux::ProviderHost host;
  host.state = app;
  host.executor = pool.get_executor();
  auto provider = recording::linux::LinuxRecordingProvider::create(std::move(host), store);
  platform::types::CaptureRequest target;
  target.display_id = "1";
  target.rect_points = {0, 0, 1920, 1080};
  auto started = provider->start_session(target, {});
  // A successful start is not enough: the first pause may only be sent once the recorder has
  // reported that it is recording.
  if (!started || !wait_for(*provider, RecordingPhase::recording)) {
    state.SkipWithError("the fake recorder did not start");
    return;
  }
  const std::string id = started->session_id;
  for (auto _ : state) {
    // The count is taken just before the call and must have risen when send returns, so the
    // announcement belongs to the timed part.
    const int before = shell->announced.load();
    auto paused = provider->send(id, RecordingControlAction::pause, RecordingPhase::pausing);
    if (!paused || shell->announced.load() == before) {
      state.SkipWithError("the pause was not sent");
      break;
    }
    // The clock stands still while the recorder confirms the pause, is resumed and reports
    // recording again. Each wait is needed, because the next command relies on the phase the
    // previous one leads to.
    state.PauseTiming();
    bool answered = wait_for(*provider, RecordingPhase::paused) &&
                    provider->send(id, RecordingControlAction::resume, RecordingPhase::resuming) &&
                    wait_for(*provider, RecordingPhase::recording);
    state.ResumeTiming();
    // Checked after ResumeTiming, so the clock is running again on the error path as well.
    if (!answered) {
      state.SkipWithError("the fake recorder did not answer");
      break;
    }
  }
  (void)provider->send(id, RecordingControlAction::cancel, RecordingPhase::cancelling);
  // The cancelled session is given time to end before join, which blocks until the pool has no
  // work left.
  wait_for(*provider, RecordingPhase::idle);
  pool.join();
}
// Wall time, because a pause is partly waiting and work on other threads, which this thread's
// processor time would not show.
BENCHMARK(BM_PauseRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
