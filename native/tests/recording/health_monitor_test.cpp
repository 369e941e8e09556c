// The health monitor on a clock the test moves: which lines go out at which
// second, and which silence ends the recording.
#include "recording/health_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "core/unique_fd.h"
#include "recording/recording_errors.h"
#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::TempFolder;

constexpr const char* kId = "6a1f4c2e-93b7-4d0a-8e5f-1b2c3d4e5f60";
constexpr std::int64_t kGiB = 1'073'741'824;

// Time moves only when the test says; settle() returns once the monitor waits
// for a moment still to come.
class FakeHealthClock final : public HealthClock {
 public:
  double now_seconds() const override {
    const std::lock_guard lock(mutex_);
    return now_;
  }

  // Publishes which mutex, condition variable and deadline the monitor waits on, then waits
  // without a timeout: the deadline alone wakes nobody, so a notification has to. The lock passed
  // in is the monitor's own, and wake.wait() releases it. mutex_ is let go before the wait, or
  // advance() and now_seconds() would block for as long as the monitor sleeps.
  void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double deadline) const override {
    {
      const std::lock_guard guard(mutex_);
      waiter_mutex_ = lock.mutex();
      waiter_ = &wake;
      waiting_for_ = deadline;
      settled_.notify_all();
    }
    wake.wait(lock);
    const std::lock_guard guard(mutex_);
    // From here the old deadline no longer describes a wait, and settle() must not take it for
    // one.
    waiting_for_.reset();
  }

  // Moves the time, wakes the monitor and returns when it waits for a later moment again, so a
  // test can look at the results of a tick without sleeping. Moving by 0.9 from 1000 leaves a
  // deadline of 1001 ahead, and the monitor simply waits for it again.
  void advance(double seconds) {
    std::mutex* waiter_mutex;
    std::condition_variable* waiter;
    {
      const std::lock_guard lock(mutex_);
      now_ += seconds;
      // The waiter wakes below; settle() waits for its next wait.
      waiting_for_.reset();
      // Copied out so mutex_ is free before the monitor's mutex is taken. wait_until() takes
      // mutex_ while the monitor's lock is held; holding them here in the opposite order could
      // deadlock.
      waiter_mutex = waiter_mutex_;
      waiter = waiter_;
    }
    // Under the monitor's own lock, so the wake-up cannot fall between its
    // look at the clock and its wait.
    if (waiter_mutex != nullptr) {
      const std::lock_guard lock(*waiter_mutex);
      waiter->notify_all();
    }
    settle();
  }

  // A deadline at or before now_ means that a tick is still due, so it does not count as settled.
  // With the time at 1001, a recorded 1001 keeps this waiting and 1002 lets it return.
  void settle() const {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return waiting_for_ && *waiting_for_ > now_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  double now_ = 1000;
  // Null until the first wait_until(), when there is nobody to wake. These fields are mutable
  // because wait_until() is const and still has to record its caller.
  mutable std::mutex* waiter_mutex_ = nullptr;
  mutable std::condition_variable* waiter_ = nullptr;
  // Empty while no wait is known to be current: before the first one, after a wake-up, and from
  // the moment advance() moves the time.
  mutable std::optional<double> waiting_for_;
};

// Joins a session folder, a fake clock, an adjustable amount of free space and an event file to
// one monitor. The order of the members matters: the monitor is declared last and so destroyed
// first, while the clock, writer and counters it refers to still exist.
class HealthMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder.path / "segments");
    // The monitor already exists here. Waiting for its first wait makes sure that a later
    // advance() finds a waiter to wake.
    clock->settle();
  }

  void start(MonitoredSources sources = {}, CameraFrameTime camera = {}) {
    monitor.start(PeriodicHealthMonitor::Session{sources, std::move(camera), folder.path, kId, &events,
                                                 [this] { ++failures; }});
  }
  // Moves the clock a whole second at a time, so every tick runs.
  void run_for(int seconds) {
    for (int i = 0; i < seconds; ++i) clock->advance(1);
  }
  std::string lines() const { return read_file(folder.file("events.jsonl")); }
  // The whole text is compared, so the order of the keys and the schema version are part of what
  // the tests hold fixed.
  static std::string line(const std::string& health) {
    return "{\"event\":\"healthChanged\",\"health\":" + health + ",\"schemaVersion\":2,\"sessionId\":\"" + kId +
           "\"}\n";
  }

  TempFolder folder;
  std::shared_ptr<FakeHealthClock> clock = std::make_shared<FakeHealthClock>();
  // Atomic, as a test changes it while the monitor may be reading it through the lambda below.
  std::atomic<std::int64_t> free_bytes = 10 * kGiB;
  core::UniqueFd events_fd{::open(folder.file("events.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600)};
  RecordingEventWriter events{events_fd.get()};
  std::atomic<int> failures = 0;
  PeriodicHealthMonitor monitor{clock, [this](const fs::path&) { return std::optional<std::int64_t>(free_bytes); }};
};

TEST_F(HealthMonitorTest, AScreenWithoutFramesStallsAtThreeSecondsAndEndsAtEight) {
  start();
  clock->settle();
  clock->advance(0.9);
  EXPECT_EQ(lines(), "");  // the first check comes after a whole second
  clock->advance(0.1);
  EXPECT_EQ(lines(), line(R"({"screen":"healthy","storage":"healthy"})"));
  run_for(1);
  EXPECT_EQ(lines(), line(R"({"screen":"healthy","storage":"healthy"})"));  // nothing changed, nothing sent
  run_for(1);
  EXPECT_EQ(lines(), line(R"({"screen":"healthy","storage":"healthy"})") +
                         line(R"({"screen":"stalled","storage":"healthy"})"));
  // Brings the time to second 7, the last one without a failure; the next second is the eighth.
  run_for(4);
  EXPECT_EQ(failures, 0);
  run_for(1);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(monitor.terminal_error(), screen_stalled());

  // Once the monitor has ended a recording, another start() changes nothing: no line, no second
  // failure call, and the first error stays.
  const std::string before = lines();
  start();
  run_for(10);
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(monitor.terminal_error(), screen_stalled());
}

TEST_F(HealthMonitorTest, FramesBeforeAPauseDoNotCountAfterTheResume) {
  start();
  clock->settle();
  for (int i = 0; i < 5; ++i) {
    monitor.wrote_screen_frame();
    run_for(1);
  }
  monitor.stop();
  clock->settle();
  run_for(20);
  start();
  run_for(2);
  // The resumed session sends its state again although it equals the last line. The twenty paused
  // seconds are not held against the screen: two seconds after the resume it is still healthy,
  // which it would not be if the old frame time still counted.
  EXPECT_EQ(lines(), line(R"({"screen":"healthy","storage":"healthy"})") +
                         line(R"({"screen":"healthy","storage":"healthy"})"));
  EXPECT_EQ(failures, 0);
}

// Silent buffers still count as arriving, so that microphone turns quiet instead of stalled. With
// no buffers the lanes differ: the microphone stalls and ends the recording, while system audio
// only turns quiet.
TEST_F(HealthMonitorTest, SilentAudioIsQuietButAbsentAudioIsJudgedByLane) {
  struct Case {
    const char* name;
    MonitoredSources sources;
    bool silent_microphone_buffers;
    std::string at_three, at_eight;
    std::optional<protocol::NativeServiceError> failure;
  };
  const Case cases[] = {
      {"silent microphone", {.microphone = true}, true,
       R"({"microphone":"healthy","screen":"healthy","storage":"healthy"})",
       R"({"microphone":"quiet","screen":"healthy","storage":"healthy"})", std::nullopt},
      {"microphone without buffers", {.microphone = true}, false,
       R"({"microphone":"stalled","screen":"healthy","storage":"healthy"})",
       R"({"microphone":"stalled","screen":"healthy","storage":"healthy"})", microphone_unavailable()},
      {"system audio without buffers", {.system_audio = true}, false,
       R"({"screen":"healthy","storage":"healthy","systemAudio":"healthy"})",
       R"({"screen":"healthy","storage":"healthy","systemAudio":"quiet"})", std::nullopt},
  };
  AudioBuffer silence;
  silence.channels = 2;
  silence.samples.assign(2048, 0.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(std::string(c.name) + ".jsonl");
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600));
    RecordingEventWriter writer(fd.get());
    std::atomic<int> called = 0;
    // Each monitor needs a clock of its own: the fake follows one waiter.
    auto lane_clock = std::make_shared<FakeHealthClock>();
    PeriodicHealthMonitor lane_monitor{lane_clock, [](const fs::path&) { return std::optional<std::int64_t>(10 * kGiB); }};
    std::vector<std::string> health_at;
    lane_clock->settle();
    lane_monitor.start({c.sources, {}, folder.path, kId, &writer, [&] { ++called; }});
    lane_clock->settle();
    // Runs on past the eighth second, so a failure reported again on later ticks would show in
    // `called`.
    for (int second = 1; second <= 12; ++second) {
      // A screen frame every second keeps the screen healthy and leaves the audio lane as the one
      // being judged.
      lane_monitor.wrote_screen_frame();
      if (c.silent_microphone_buffers) lane_monitor.received_audio(silence, RecordingAudioLane::microphone);
      lane_clock->advance(1);
      const std::string text = read_file(path);
      // Takes what follows the last "health": key, whose quotes and colon make it 9 characters
      // long. The rest of the line is still attached, which is why the checks below compare only
      // the beginning.
      if (second == 3 || second == 8) health_at.push_back(text.substr(text.rfind("\"health\":") + 9));
    }
    ASSERT_EQ(health_at.size(), 2u);
    EXPECT_EQ(health_at[0].substr(0, c.at_three.size()), c.at_three);
    EXPECT_EQ(health_at[1].substr(0, c.at_eight.size()), c.at_eight);
    EXPECT_EQ(lane_monitor.terminal_error(), c.failure);
    EXPECT_EQ(called, c.failure ? 1 : 0);
  }
}

TEST_F(HealthMonitorTest, ACameraWithoutFramesEndsTheRecording) {
  const double started = clock->now_seconds();
  // The camera's last frame stays at 970 while the session starts at 1000, so a frame from before
  // the start does not keep the camera alive.
  start({.camera = true}, [started] { return std::optional<double>(started - 30); });
  clock->settle();
  for (int i = 0; i < 8; ++i) {
    monitor.wrote_screen_frame();
    clock->advance(1);
  }
  EXPECT_EQ(monitor.terminal_error(), camera_unavailable());
  EXPECT_NE(lines().find(R"({"camera":"stalled","screen":"healthy","storage":"healthy"})"), std::string::npos);
}

// At second 8 two endings fall due together: the screen has had no frame at all, and the free
// space has just dropped to 100 bytes. The storage error must be the one kept, and the line that
// shows the critical state must still reach the file.
TEST_F(HealthMonitorTest, CriticalStorageWinsAndItsLineGoesOutFirst) {
  start();
  clock->settle();
  run_for(7);
  free_bytes = 100;
  run_for(1);
  EXPECT_EQ(monitor.terminal_error(),
            recording_error(protocol::NativeErrorCode::recordingStorageLow,
                            "Recording stopped before storage filled. Recording sources were retained for recovery."));
  EXPECT_TRUE(lines().ends_with(line(R"({"screen":"stalled","storage":"critical"})")));
  EXPECT_EQ(failures, 1);
}

TEST_F(HealthMonitorTest, ALostEventLineEndsTheRecording) {
  // Each write to /dev/full fails with ENOSPC, so the first health line, due after one second,
  // cannot be stored.
  core::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  RecordingEventWriter lost(full.get());
  monitor.start({{}, {}, folder.path, kId, &lost, [this] { ++failures; }});
  clock->settle();
  monitor.wrote_screen_frame();
  run_for(1);
  EXPECT_EQ(monitor.terminal_error(), recording_failed());
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace velmora::native::recording
