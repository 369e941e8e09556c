#pragma once
// The once-a-second watch over a running recording: screen frames written,
// microphone and system-audio buffers arriving and carrying sound, camera
// frames, and room on the disk. Each change of the health, and the first
// check after every start, goes out as a healthChanged line; a source silent
// for 8 s, critical storage or a lost event line ends the recording with one
// terminal error, after which the monitor only answers terminal_error().
//
// Threads: the segment writer's threads call wrote_screen_frame() and
// received_audio(); the session calls start(), stop() and terminal_error(),
// never from the failure callback, which runs on the monitor's own thread.
// Every time is CLOCK_MONOTONIC in seconds.
// A source without data for 3 s is stalled; a microphone or system audio
// without sound for 8 s is quiet. Free space comes from statvfs.

#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "protocol/native_service_error.h"
#include "recording/camera_overlay_source.h"
#include "recording/health_policy.h"
#include "recording/recording_event_writer.h"
#include "recording/recording_health.h"
#include "recording/recording_health_monitor.h"

namespace velmora::native::recording {

struct RecordingSettingsDTO;

// The monitor's clock and its way of sleeping; a fake drives the tests.
class HealthClock {
 public:
  virtual ~HealthClock() = default;
  virtual double now_seconds() const = 0;
  // Blocks on `wake` (with `lock` held on entry and on return) until the clock
  // reaches `deadline` or `wake` is notified; it may return early.
  virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double deadline) const = 0;
};

class MonotonicHealthClock final : public HealthClock {
 public:
  double now_seconds() const override;
  void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, double deadline) const override;
};

// The sources the settings turn on; only these are judged.
struct MonitoredSources {
  bool microphone = false;
  bool system_audio = false;
  bool camera = false;
};
MonitoredSources monitored_sources(const RecordingSettingsDTO& settings);

// When the camera's latest frame arrived, in seconds; none before the first.
using CameraFrameTime = std::function<std::optional<double>()>;
CameraFrameTime camera_frame_time(std::shared_ptr<CameraOverlaySource> camera);

// What the session engine drives of its health monitor.
class SessionHealthMonitor : public RecordingHealthMonitor {
 public:
  struct Session {
    MonitoredSources sources;
    CameraFrameTime camera;  // empty without a camera
    std::filesystem::path session_directory;
    std::string session_id;
    RecordingEventWriter* events = nullptr;  // outlives the monitor
    std::function<void()> on_failure;
  };

  // Arms the checks: the first 1 s from now, then one every second. Ages count
  // from this start, so data from before a pause never counts against a source.
  virtual void start(Session session) = 0;
  // Returns once no check runs and none is armed.
  virtual void stop() = 0;
  virtual std::optional<protocol::NativeServiceError> terminal_error() const = 0;
};

class PeriodicHealthMonitor final : public SessionHealthMonitor {
 public:
  explicit PeriodicHealthMonitor(std::shared_ptr<const HealthClock> clock = std::make_shared<MonotonicHealthClock>(),
                                 FreeSpaceProbe free_space = statvfs_free_bytes);
  ~PeriodicHealthMonitor() override;
  PeriodicHealthMonitor(const PeriodicHealthMonitor&) = delete;
  PeriodicHealthMonitor& operator=(const PeriodicHealthMonitor&) = delete;

  void start(Session session) override;
  void stop() override;
  std::optional<protocol::NativeServiceError> terminal_error() const override;

  void wrote_screen_frame() override;
  void received_audio(const AudioBuffer& buffer, RecordingAudioLane lane) override;

 private:
  enum Lane : std::size_t { screen, microphone, system_audio, lane_count };
  using LaneTimes = std::array<std::optional<double>, lane_count>;

  void run();
  void check();  // with queue_mutex_ held

  const std::shared_ptr<const HealthClock> clock_;
  const FreeSpaceProbe free_space_;

  mutable std::mutex samples_mutex_;  // guards samples_, audible_, inspected_
  LaneTimes samples_;
  LaneTimes audible_;
  LaneTimes inspected_;

  // The monitor's serial queue: held by every check and by the bodies of
  // start(), stop() and terminal_error().
  mutable std::mutex queue_mutex_;  // guards everything below
  std::condition_variable wake_;
  bool closing_ = false;
  bool armed_ = false;
  std::uint64_t generation_ = 0;  // raised by each start() and stop()
  double started_at_ = 0;
  double next_check_ = 0;
  Session session_;
  std::optional<RecordingHealth> previous_;
  std::optional<protocol::NativeServiceError> failure_;

  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace velmora::native::recording
