#pragma once
// Writes what the user does during one screen recording into the session's
// interaction-events.jsonl as it happens: the cursor (sampled every 33 ms, a
// resting cursor every 500 ms), clicks (from the input monitor and, on their
// own, from polling the buttons; one physical click is written once) and
// keyboard shortcuts (never plain typing). Times are active recording time:
// the session engine starts and pauses segments.
//
// Every recorded shortcut, and every moment a shown badge must go, is handed
// to the shortcut handler, outside the lock, on the thread that decided it.
//
// Calling order: create, start_observing, start_segment, any number of
// pause_segment / start_segment, then finish (normal stop) or stop.
//
// The file is created O_EXCL|O_NOFOLLOW, 0600; events are checked by the rules
// both programs share (InteractionEventFile::is_valid,
// InteractionShortcutPrivacy) and written one compact line each. The app's
// editor and the edit export read it under the same limits; both sides are
// tested against tests/fixtures/wire/recording/interaction-events.jsonl.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.h"
#include "image/painter.h"
#include "protocol/native_failure.h"
#include "recording/excluded_screen_area.h"
#include "recording/interaction_event.h"
#include "recording/interaction_event_file.h"
#include "recording/interaction_input.h"
#include "recording/recording_clocks.h"
#include "recording/recording_shortcut_update.h"

namespace velmora::native::recording {


using ShortcutHandler = std::function<void(const RecordingShortcutUpdate&)>;

struct InteractionRecorderOptions {
  std::string output_directory;
  image::RectF capture_rect;  // global display space, origin top-left
  bool records_cursor = false;
  bool records_clicks = false;
  bool records_shortcuts = false;
  bool cursor_rendered_in_source = false;
  ShortcutHandler shortcut_handler;
  // Where our own windows lie: the pointer over them, and clicks on them,
  // are no part of what was recorded.
  std::shared_ptr<const ExcludedScreenArea> left_out{};
};

// What the recorder is built on; the defaults are the X display and
// CLOCK_MONOTONIC. Without the sampling thread, tests call tick() themselves.
struct InteractionRecorderParts {
  std::unique_ptr<InteractionInput> input;
  std::shared_ptr<const HostClock> clock;
  bool sampling_thread = true;
  std::int64_t most_events = kMostInteractionEvents;
  std::uint64_t most_bytes = kLargestInteractionFile;
};

InteractionRecorderParts default_interaction_recorder_parts();

class InteractionEventRecorder {
 public:
  // Creates the file; outputFailed when it exists already or cannot be made.
  static protocol::NativeResult<std::unique_ptr<InteractionEventRecorder>> create(InteractionRecorderOptions options,
                                                                            InteractionRecorderParts parts);
  ~InteractionEventRecorder();
  InteractionEventRecorder(const InteractionEventRecorder&) = delete;
  InteractionEventRecorder& operator=(const InteractionEventRecorder&) = delete;

  // Once. permissionDenied when shortcuts are asked for and no input monitor
  // can be installed; recordingFailed after stop or on a second call.
  protocol::NativeResult<void> start_observing();
  void start_segment(std::int64_t active_duration_ms, std::optional<std::uint64_t> epoch_host_time_ns);
  void pause_segment();
  // For good; harmless a second time. Syncs and closes the file.
  void stop();
  // stop(), then outputFailed if a line could not be written or the file not
  // synced. Reaching the file's limits only ends the writing.
  protocol::NativeResult<void> finish();

  // One sampling step (clicks by polling, then the cursor).
  void tick();

 private:
  InteractionEventRecorder(InteractionRecorderOptions options, InteractionRecorderParts parts, core::UniqueFd file);

  struct LastPoint {
    GlobalPoint point;
    std::int64_t timestamp_ms = 0;
  };
  // One button's presses as the monitor counts them: up to `settled` each is
  // answered for, though `unplaced` of them came without a position and wait
  // for the poll to write them; `polled` is the count the last poll read;
  // `owed` says the poll wrote a press from the button state that the monitor
  // has yet to count.
  struct PressTally {
    std::uint32_t settled = 0;
    std::uint32_t polled = 0;
    std::uint32_t unplaced = 0;
    bool owed = false;
  };

  double now_seconds() const;
  std::optional<std::int64_t> timestamp_locked(double now) const;
  bool append_locked(InteractionEventDTO event);
  std::optional<RecordingShortcutUpdate> clear_update_locked();
  void send(const std::optional<RecordingShortcutUpdate>& update) const;

  void record_click(InteractionMouseButton button, std::optional<GlobalPoint> global, std::uint32_t press_count);
  void record_click_at(InteractionMouseButton button, const GlobalPoint& global);
  void record_shortcut(std::uint16_t key_code, const KeyModifiers& modifiers, bool is_repeat, bool secure_input);
  void sample_cursor(bool force, const PointerReading& reading);
  bool over_our_windows(const GlobalPoint& at) const;
  void sample_clicks(const PointerReading& reading);
  bool poll_press_locked(std::size_t button, std::uint32_t count, bool went_down);
  void run_sampling();

  const InteractionRecorderOptions options_;
  const std::optional<InteractionCursorRendering> cursor_rendering_;
  const std::unique_ptr<InteractionInput> input_;
  const std::shared_ptr<const HostClock> clock_;
  const bool sampling_thread_;
  const std::int64_t most_events_;
  const std::uint64_t most_bytes_;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  core::UniqueFd file_;
  std::optional<std::int64_t> active_base_ms_;
  double active_started_at_ = 0;
  std::optional<LastPoint> last_cursor_;
  std::array<bool, 3> previous_button_states_{};
  std::array<PressTally, 3> presses_{};
  std::thread sampler_;
  bool monitor_installed_ = false;
  bool failed_ = false;
  bool limit_reached_ = false;
  std::int64_t bytes_written_ = 0;
  std::int64_t events_written_ = 0;
  std::int64_t last_written_timestamp_ms_ = 0;
  bool stopped_ = false;
  bool monitoring_started_ = false;
  std::uint64_t shortcut_revision_ = 0;
};

}  // namespace velmora::native::recording
