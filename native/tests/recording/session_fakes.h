/*
 * Test doubles for the parts a recording session is assembled from. A test sets the knobs in
 * FakeWorld, and parts() turns them into factories for the session to call. The fakes built there
 * write short lines to one CallLog, which shows the order of calls across objects. Finished
 * segments are copies of a stock file, while the sample reader is real and so is the merge work
 * unless screen_joins_fail is set. Most factories hold a pointer to the FakeWorld, so it has to
 * stay at its address and outlive the session.
 */
#pragma once
// Fakes of everything a recording session is built from, recording what the
// session did to them in one shared log so a test can compare orders.

#include <filesystem>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/media/av_encoded_samples.h"
#include "linux/media/av_merge_media.h"
#include "recording/recording_errors.h"
#include "recording/session_parts.h"
#include "support/fake_capture_devices.h"
#include "support/fake_interaction_input.h"

namespace velmora::native::recording::session_testing {

struct CallLog {
  std::mutex mutex;  // guards calls
  std::vector<std::string> calls;
  void add(std::string call) {
    std::lock_guard guard(mutex);
    calls.push_back(std::move(call));
  }
  // Returns a copy made under the lock and clears nothing, so a second call gives the earlier
  // entries again along with the new ones.
  std::vector<std::string> taken() {
    std::lock_guard guard(mutex);
    return calls;
  }
};

// Drops a finished segment file in place from a stock file on finish().
class FakeWriter final : public SegmentRecorder {
 public:
  // The defaults describe a writer that attaches, reports its start at once and has an epoch. Each
  // flag breaks one of these.
  struct Behaviour {
    bool attach_fails = false;
    bool stalls = false;
    bool has_epoch = true;
  };
  FakeWriter(std::string path, std::string stock, std::int64_t recorded_ms, Behaviour behaviour,
             std::shared_ptr<CallLog> log, std::int64_t index)
      : path_(std::move(path)), stock_(std::move(stock)), recorded_ms_(recorded_ms), behaviour_(behaviour),
        log_(std::move(log)), name_("writer " + std::to_string(index)) {}

  // Logged before the failure is decided, so a refused attach still shows up in the log.
  protocol::NativeResult<void> attach(ScreenCaptureStream&) override {
    log_->add(name_ + " attach");
    if (behaviour_.attach_fails) return std::unexpected(protocol::NativeFailure{recording_failed()});
    return {};
  }
  RecordingDetachTiming detach(ScreenCaptureStream&) override {
    log_->add(name_ + " detach");
    return {};
  }
  // This copy_file overload throws if path_ already exists or the stock file is missing, so one
  // writer can be finished or cancelled once, not both.
  protocol::NativeResult<void> finish() override {
    log_->add(name_ + " finish");
    std::filesystem::copy_file(stock_, path_);
    return {};
  }
  // The count is in thousandths of a second: 2500 means 2.5 s. It comes from the constructor and
  // is not measured from the stock file, so the two agree only if the test sets them so.
  MediaTime recorded_duration() override { return MediaTime::make(recorded_ms_, 1000); }
  // The timeout is ignored. A stalling writer reports its failure at once, so the test does not
  // sit through first_frame_timeout.
  protocol::NativeResult<void> wait_until_started(std::chrono::nanoseconds) override {
    if (behaviour_.stalls) return std::unexpected(protocol::NativeFailure{screen_stalled()});
    return {};
  }
  // Writers that have an epoch all give the same one, a full second, whatever their index.
  std::optional<std::uint64_t> epoch_host_time_nanoseconds() override {
    if (!behaviour_.has_epoch) return std::nullopt;
    return 1'000'000'000;
  }
  // Leaves a file at path_ just as finish() does, so the log entry is what tells the two endings
  // apart.
  void cancel() override {
    log_->add(name_ + " cancel");
    // As the real writer does: an abandoned file stays unfinished.
    std::filesystem::copy_file(stock_, path_);
  }

 private:
  std::string path_, stock_;
  std::int64_t recorded_ms_;
  Behaviour behaviour_;
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

// How a stream's start waits, as one waiting on the desktop's share dialog does.
enum class HeldStart {
  no,
  failsOnStop,      // the start ends, failed, once the stream is stopped
  beginsOnStop,     // the start ends, begun, as the stop comes: the two cross
  beginsShortlyBy,  // the start ends, begun, from another thread a moment later
};

// Start and stop complete inside the call unless held asks for something else. The held modes are
// looked at first in start(), so a held stream ignores both start_fails and stops_on_its_own.
class FakeStream final : public RecordingScreenStream {
 public:
  FakeStream(std::shared_ptr<CallLog> log, std::shared_ptr<ScreenStreamDelegate> delegate,
             std::optional<ScreenStreamStopReason> stops_on_its_own, bool start_fails, bool stop_fails = false,
             HeldStart held = HeldStart::no)
      : log_(std::move(log)), delegate_(std::move(delegate)), stops_on_its_own_(stops_on_its_own),
        start_fails_(start_fails), stop_fails_(stop_fails), held_(held) {}
  // Destroying a joinable std::thread ends the program, so the late start is waited for here. For
  // the same reason the completion run on that thread must not destroy the stream, which would
  // make the thread join itself.
  ~FakeStream() override {
    if (later_.joinable()) later_.join();
  }
  protocol::NativeResult<void> add_output(StreamOutputType, StreamOutput*) override { return {}; }
  protocol::NativeResult<void> remove_output(StreamOutputType, StreamOutput*) override { return {}; }
  void start(StreamCompletion completion) override {
    log_->add("stream start");
    if (held_ == HeldStart::beginsShortlyBy) {
      // The thread owns the completion and touches no member. A stop() during the wait finds no
      // held completion and takes the ordinary path: one at 100 ms succeeds at once, and the start
      // still reports success about 200 ms later.
      later_ = std::thread([completion = std::move(completion)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        completion({});
      });
      return;
    }
    if (held_ != HeldStart::no) {
      // Kept until stop() comes. Without a stop the start never completes.
      held_completion_ = std::move(completion);
      return;
    }
    if (start_fails_) return completion(std::unexpected(protocol::NativeFailure{recording_failed()}));
    completion({});
    // The start reports success before the delegate hears of the stop. stopped_ is set first, so a
    // stop() made in answer to the delegate fails as one on an already stopped stream.
    if (stops_on_its_own_) {
      stopped_ = true;
      delegate_->stream_did_stop_with_error(*stops_on_its_own_);
    }
  }
  void stop(StreamCompletion completion) override {
    log_->add("stream stop");
    // A held start is settled before the stop itself completes, and this branch ignores
    // stop_fails_.
    if (held_completion_) {
      stopped_ = true;
      auto started = std::move(held_completion_);
      // Emptied before the completion runs, so a stop() made from inside it goes on to the check
      // below and fails, instead of completing the start twice.
      held_completion_ = nullptr;
      if (held_ == HeldStart::beginsOnStop) started({});
      else started(std::unexpected(protocol::NativeFailure{recording_failed()}));
      return completion({});
    }
    // A second stop fails, as does one after the stream ended by itself. With stop_fails_ the
    // stream is not marked stopped, so later stops fail too.
    if (stopped_ || stop_fails_) return completion(std::unexpected(protocol::NativeFailure{recording_failed()}));
    stopped_ = true;
    completion({});
  }

 private:
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<ScreenStreamDelegate> delegate_;
  std::optional<ScreenStreamStopReason> stops_on_its_own_;
  bool start_fails_;
  bool stop_fails_;
  HeldStart held_;
  StreamCompletion held_completion_;
  std::thread later_;
  std::atomic<bool> stopped_ = false;
};

class FakeHealth final : public SessionHealthMonitor {
 public:
  explicit FakeHealth(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void start(Session) override { log_->add("health start"); }
  void stop() override { log_->add("health stop"); }
  std::optional<protocol::NativeServiceError> terminal_error() const override { return terminal; }
  void wrote_screen_frame() override {}
  void received_audio(const AudioBuffer&, RecordingAudioLane) override {}
  // A test fills this through FakeWorld::health to make the session see a fatal error; empty means
  // none. It has no lock, so it must not be written while another thread may be asking for it.
  std::optional<protocol::NativeServiceError> terminal;

 private:
  std::shared_ptr<CallLog> log_;
};

class FakeBubble final : public SessionCameraBubble {
 public:
  explicit FakeBubble(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application() override {
    log_->add("bubble exclusion");
    // Differs from the badge's number, so a test can tell which of the two overlays a filter
    // leaves out.
    return RecordingOverlayApplication{4242};
  }
  void start_segment(std::int64_t ms, std::uint64_t) override { log_->add("bubble start " + std::to_string(ms)); }
  void pause_segment() override { log_->add("bubble pause"); }
  protocol::NativeResult<void> finish(std::int64_t ms) override {
    log_->add("bubble finish " + std::to_string(ms));
    return {};
  }
  void close() override { log_->add("bubble close"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class FakeBadge final : public SessionShortcutBadge {
 public:
  explicit FakeBadge(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application() override {
    log_->add("badge exclusion");
    return RecordingOverlayApplication{4343};
  }
  void receive(const RecordingShortcutUpdate&) override {}
  void close() override {
    // Repeated closes leave a single log entry, unlike the bubble's, which logs each one.
    if (closed_) return;
    closed_ = true;
    log_->add("badge close");
  }

 private:
  std::shared_ptr<CallLog> log_;
  bool closed_ = false;
};

// The container work of the real merges, except that of the joins that take
// the screen track first: the first such join waits for the stop to cancel it
// and the second fails, so a test sees whether one failure cancels the rest.
class FailingScreenJoins final : public MergeMedia {
 public:
  // Members are initialised in the order they are declared, so real_ copies the flag before
  // cancelled_ takes it by move. Declaring cancelled_ ahead of real_ would hand real_ an empty
  // pointer.
  FailingScreenJoins(std::shared_ptr<const std::atomic<bool>> cancelled, std::shared_ptr<CallLog> log,
                     std::shared_ptr<std::atomic<int>> screen_joins)
      : real_(cancelled), cancelled_(std::move(cancelled)), log_(std::move(log)), screen_joins_(std::move(screen_joins)) {}
  std::expected<MediaFileInfo, MergeMediaError> inspect(const std::string& path) const override {
    return real_.inspect(path);
  }
  std::expected<void, MergeMediaError> join(const std::vector<JoinSlot>& slots, JoinContainer container,
                                            int fd) const override {
    // Needs at least one slot with at least one pick. Joins that begin with another kind of track,
    // or with a video track other than index 0, go to the real merge.
    const TrackPick& first = slots.front().picks.front();
    if (first.kind != media::StreamKind::video || first.index != 0) return real_.join(slots, container, fd);
    // fetch_add gives the count before adding: the first join gets 0 and goes on to wait, the next
    // gets 1 and fails at once.
    if (screen_joins_->fetch_add(1) > 0) return std::unexpected(MergeMediaError::writeFailed);
    // Bounded, so a stop that never cancels fails the test instead of hanging it.
    for (int i = 0; i < 3000 && !cancelled_->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Both ways out of the wait return the same error, so this entry is the only sign that the
    // cancel arrived within the 3000 waits of 10 ms, about 30 s.
    if (cancelled_->load()) log_->add("screen join cancelled");
    return std::unexpected(MergeMediaError::writeFailed);
  }
  std::expected<void, MergeMediaError> reencode(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                int fd) const override {
    return real_.reencode(slots, container, fd);
  }
  bool share_file(const std::string& from, const std::string& to) const override {
    return real_.share_file(from, to);
  }

 private:
  linux_platform::media::AvMergeMedia real_;
  std::shared_ptr<const std::atomic<bool>> cancelled_;
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<std::atomic<int>> screen_joins_;
};

// What a test may change about the fakes before a session starts.
struct FakeWorld {
  // Has to stay declared above health, whose initialiser passes this log on.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::string stock_segment;
  std::int64_t segment_ms = 0;
  std::vector<FakeWriter::Behaviour> writers;  // by segment index; default beyond
  std::optional<ScreenStreamStopReason> stream_stops_on_its_own;
  bool stream_start_fails = false;
  bool stream_stop_fails = false;
  HeldStart held_start = HeldStart::no;
  bool screen_joins_fail = false;
  bool input_monitoring = true;
  std::shared_ptr<testing::FakeAudioSources> audio = std::make_shared<testing::FakeAudioSources>();
  std::shared_ptr<testing::FakeCameras> cameras = std::make_shared<testing::FakeCameras>();
  std::shared_ptr<FakeHealth> health = std::make_shared<FakeHealth>(log);
  // Empty until a stream is made, then replaced by each further one.
  std::optional<ScreenContentFilter> filter;  // as the stream was made with
  int segments_made = 0;

  // The flags are read when a factory runs, so changing one still affects what is made later. The
  // audio and cameras pointers are copied right here, so they have to be replaced before this
  // call.
  RecordingSessionParts parts() {
    return RecordingSessionParts{
        .input_monitoring_allowed = [this] { return input_monitoring; },
        .audio = audio,
        .cameras = cameras,
        .make_health_monitor = [this] { return health; },
        .make_camera_bubble = [this](auto, const auto&, const auto&, auto)
            -> protocol::NativeResult<std::shared_ptr<SessionCameraBubble>> { return std::make_shared<FakeBubble>(log); },
        .make_shortcut_badge = [this](const models::Rect&) -> protocol::NativeResult<std::shared_ptr<SessionShortcutBadge>> {
          return std::make_shared<FakeBadge>(log);
        },
        .make_interaction_recorder =
            [](InteractionRecorderOptions options) {
              // The recorder itself is real; only its input and clock are fakes.
              return InteractionEventRecorder::create(
                  std::move(options), InteractionRecorderParts{std::make_unique<testing::FakeInteractionInput>(),
                                                               std::make_shared<testing::ManualClock>(), false,
                                                               kMostInteractionEvents, kLargestInteractionFile});
            },
        .make_stream = [this](ScreenContentFilter f, StreamConfiguration, std::shared_ptr<ScreenStreamDelegate> d)
            -> protocol::NativeResult<std::unique_ptr<RecordingScreenStream>> {
          filter = f;
          return std::make_unique<FakeStream>(log, std::move(d), stream_stops_on_its_own, stream_start_fails,
                                              stream_stop_fails, held_start);
        },
        .segment_writers = [this](const RecordingConfigurationPlan&, const RecordingSettingsDTO&,
                                  SegmentInputs) -> SegmentRecorderFactory {
          return [this](const std::string& path) -> protocol::NativeResult<std::shared_ptr<SegmentRecorder>> {
            // Numbers the writers in the order they are made. With one entry in writers, segment 0
            // follows it and segment 1 gets the defaults. The counter belongs to the world, so a
            // second session from the same world carries on from where the first ended.
            const int index = segments_made++;
            const auto behaviour = index < static_cast<int>(writers.size()) ? writers[index] : FakeWriter::Behaviour{};
            return std::make_shared<FakeWriter>(path, stock_segment, segment_ms, behaviour, log, index);
          };
        },
        .samples = std::make_shared<const linux_platform::media::AvEncodedSampleReader>(),
        .first_frame_timeout = std::chrono::seconds(5),
        .make_merge_media = [this, joins = std::make_shared<std::atomic<int>>(0)](
                                std::shared_ptr<const std::atomic<bool>> cancelled) -> std::shared_ptr<const MergeMedia> {
          // The counter is made once per parts() call and shared by the merges made from it, so
          // two screen joins count as first and second even when they run on separate merge
          // objects.
          if (screen_joins_fail) return std::make_shared<const FailingScreenJoins>(std::move(cancelled), log, joins);
          return std::make_shared<const linux_platform::media::AvMergeMedia>(std::move(cancelled));
        },
    };
  }
};

}  // namespace velmora::native::recording::session_testing
