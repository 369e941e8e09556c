#pragma once
// A LinuxRecordingProvider over a private recordings folder, the fake recorder
// script in place of velmora-native, a recording shell fake, a steady clock the
// test moves, and the provider's diagnostic lines.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <asio/thread_pool.hpp>

#include "../delivery/delivery_test_support.h"
#include "commands/app_state.h"
#include "core/json.h"
#include "core/uuid.h"
#include "recording/linux/recording_provider.h"

namespace velmora::recording::linux::testing {

namespace fs = std::filesystem;
using core::json::Json;
using types::RecordingPhase;

inline const char* kFakeRecorder = VELMORA_FIXTURE_DIR "/../../app/tests/fakes/velmora-native-recorder";

// Moved only by the test; counts reads so a test can wait until the event loop
// has looked at a new time.
class ManualClock {
 public:
  Clock::time_point now() {
    reads_.fetch_add(1);
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  std::uint64_t reads() const { return reads_.load(); }

 private:
  std::mutex mutex_;
  Clock::time_point now_{std::chrono::hours(1000)};
  std::atomic<std::uint64_t> reads_{0};
};

// Waits for something the recorder's task makes true; the bound only keeps a
// broken build from hanging.
template <class F>
bool eventually(F&& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RecordingProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-provider-" + core::Uuid::v4().to_string());
    fs::create_directories(root_);
    log_ = root_ / "recorder.log";
    ::setenv("VELMORA_FAKE_RECORDER_LOG", log_.c_str(), 1);
    state_ = std::make_shared<commands::AppState>();
    state_->shell.set(shell_);
    state_->helper.set_for_testing(kFakeRecorder);
    store_ = std::make_shared<session::RecordingSessionStore>((root_ / "recordings").string());
    ProviderHost host;
    host.state = state_;
    host.executor = pool_.get_executor();
    host.now = [this] { return clock_.now(); };
    host.diagnostic = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      diagnostics_.emplace_back(line);
    };
    provider_ = LinuxRecordingProvider::create(std::move(host), store_);
  }
  void TearDown() override {
    ::unsetenv("VELMORA_FAKE_RECORDER_SCENARIO");
    ::unsetenv("VELMORA_FAKE_RECORDER_STDERR_BYTES");
    ::unsetenv("VELMORA_FAKE_RECORDER_LOG");
    ::unsetenv("VELMORA_FAKE_RECORDER_STOP_GATE");
    ::unsetenv("VELMORA_FAKE_RECORDER_PAUSE_MS");
    // A recorder a test left running goes, and its loop ends, before the folder.
    provider_->locked([](RecordingRuntime& runtime) {
      if (runtime.active && runtime.active->child) runtime.active->child->kill();
      return true;
    });
    eventually([&] { return !provider_->live_session(); });
    pool_.stop();
    pool_.join();
    fs::remove_all(root_);
  }

  static platform::types::CaptureRequest region() {
    platform::types::CaptureRequest target;
    target.display_id = "1";
    target.rect_points = {10, 20, 640, 360};
    return target;
  }

  types::RecordingSnapshot start(const char* scenario, types::RecordingSettings settings = {}) {
    ::setenv("VELMORA_FAKE_RECORDER_SCENARIO", scenario, 1);
    auto started = provider_->start_session(region(), settings);
    EXPECT_TRUE(started) << (started ? "" : std::string(name(started.error())));
    return started ? *started : types::RecordingSnapshot{};
  }

  types::RecordingSnapshot snapshot() const {
    auto status = provider_->status();
    if (!status || !*status) return {};
    return **status;
  }
  RecordingPhase phase() const { return snapshot().phase; }
  // The recorder is gone and the recording has reached its final phase: a
  // killed recorder's handle goes before process_ended fails the recording.
  bool ended() const { return !provider_->live_session() && types::is_settled(phase()); }

  std::vector<std::string> diagnostics() {
    std::lock_guard lock(mutex_);
    return diagnostics_;
  }
  bool has_diagnostic(std::string_view line) {
    auto lines = diagnostics();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Event names with the phase of their snapshot: "recording-state-changed recording".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const std::string& e : shell_->events()) {
      auto colon = e.find(':');
      auto payload = core::json::parse_strict(std::string_view(e).substr(colon + 1));
      out.push_back(e.substr(0, colon) + " " + (payload ? (*payload)["phase"].get<std::string>() : "?"));
    }
    return out;
  }
  // The pid the fake recorder logged last.
  pid_t recorder_pid() const {
    const std::string log = read_file(log_);
    auto at = log.rfind("pid ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(log.substr(at + 4)));
  }
  fs::path session_dir(const types::RecordingSnapshot& s) const { return root_ / "recordings" / s.session_id; }

  asio::thread_pool pool_{2};
  fs::path root_;
  fs::path log_;
  ManualClock clock_;
  std::shared_ptr<delivery_testing::FakeShell> shell_ = std::make_shared<delivery_testing::FakeShell>();
  std::shared_ptr<commands::AppState> state_;
  std::shared_ptr<session::RecordingSessionStore> store_;
  std::shared_ptr<LinuxRecordingProvider> provider_;
  std::mutex mutex_;
  std::vector<std::string> diagnostics_;  // guarded by mutex_
};

}  // namespace velmora::recording::linux::testing
