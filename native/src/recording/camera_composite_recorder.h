#pragma once
// The writer of one recording segment: screen video, the camera as a second
// video track, system audio and microphone, in one fragmented MP4 that starts
// at zero at its first screen frame.
//
// All state lives on the writer queue. Screen frames are placed on a fixed
// frame grid from the segment's first frame; short gaps are filled with the
// last picture and an idle screen is kept moving by a heartbeat; audio is
// re-timed to the same origin. Only the first failure of a segment counts: it
// prints one "recording-writer-failed" line with its stage word, tells the
// failure handler and the signals, and is what finish() reports.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "models/capture_model.h"
#include "protocol/native_failure.h"
#include "recording/camera_composite_signals.h"
#include "recording/camera_overlay_source.h"
#include "recording/media_writer.h"
#include "recording/microphone_capture_source.h"
#include "recording/recording_clocks.h"
#include "recording/recording_detach_timing.h"
#include "recording/recording_health_monitor.h"
#include "recording/recording_request.h"
#include "recording/screen_capture_stream.h"
#include "recording/serial_queue.h"

namespace velmora::native::recording {

// What the session planned for the screen track.
struct SegmentVideoPlan {
  std::int32_t output_width = 0;
  std::int32_t output_height = 0;
  std::int64_t average_bit_rate = 0;
};

// The parts of the recording settings a segment needs.
struct RecordingSegmentSettings {
  std::int32_t frame_rate = 30;
  RecordingQuality quality = RecordingQuality::standard;
  VideoCodec codec = VideoCodec::h264;
  bool system_audio = false;
  bool microphone = false;
};

// The camera track's bit rate: pixels × frames per second × bits per pixel,
// within the bounds of the codec and quality.
std::int64_t camera_bit_rate(std::int32_t width, std::int32_t height, std::int32_t frame_rate, VideoCodec codec,
                             RecordingQuality quality);

using MediaWriterFactory =
    std::function<std::expected<std::unique_ptr<MediaWriter>, MediaWriterError>(const std::string& path)>;

struct SegmentInputs {
  std::shared_ptr<CameraOverlaySource> camera;
  std::optional<models::Size> camera_pixel_size;
  std::shared_ptr<MicrophoneCaptureSource> microphone;
  std::shared_ptr<RecordingHealthMonitor> health;
  // Called once, on the writer queue, when the segment fails.
  std::function<void()> failure_handler;
};

class CameraCompositeRecorder final : public StreamOutput {
 public:
  static protocol::NativeResult<std::unique_ptr<CameraCompositeRecorder>> create(
      const std::string& output_path, const SegmentVideoPlan& plan, const RecordingSegmentSettings& settings,
      SegmentInputs inputs, const MediaWriterFactory& make_writer,
      std::shared_ptr<const HostClock> clock = std::make_shared<MonotonicHostClock>());
  ~CameraCompositeRecorder() override;

  // A recorder must be detached before it is destroyed.
  protocol::NativeResult<void> attach(ScreenCaptureStream& stream);
  // Undoes attach() and returns once no sample of this segment is on its way.
  RecordingDetachTiming detach(ScreenCaptureStream& stream);

  MediaTime recorded_duration();
  std::optional<std::uint64_t> epoch_host_time_nanoseconds();
  // Blocks until the file is complete, or fails with the segment's error.
  protocol::NativeResult<void> finish();
  // Drops the segment: the writer is cancelled and its file removed.
  void cancel();
  CameraCompositeSignals& signals() { return signals_; }

  void did_output_screen(ScreenSample sample) override;
  void did_output_audio(AudioBufferPtr buffer) override;

 private:
  struct Private;
  CameraCompositeRecorder(Private, const RecordingSegmentSettings& settings, SegmentInputs inputs,
                          std::shared_ptr<const HostClock> clock);

  struct PendingVideoFrame {
    MediaPicturePtr picture;
    CameraFramePtr camera;
    MediaTime presentation_time;
  };
  struct PendingAudio {
    AudioBufferPtr buffer;
    MediaTime pts;
    MediaTime duration;
  };
  struct Lane {
    std::optional<TrackId> track;
    std::deque<PendingAudio> pending;
    std::optional<MediaTime> last_time;
    std::optional<MediaTime> first_time;
    bool drain_scheduled = false;
  };

  // Runs `task` on the writer queue unless the recorder is being destroyed.
  void post(std::function<void()> task);
  MediaTime host_now() const;

  void append_video(const ScreenSample& sample);
  MediaPicturePtr make_screen_snapshot(const ScreenFrame& frame);
  bool append_frame(const MediaPicturePtr& screen, const MediaTime& t);
  bool append_camera_frame(const CameraFramePtr& camera, const MediaTime& t);
  void start_heartbeat_if_needed();
  void schedule_heartbeat();
  void append_heartbeat_frame();
  void observe_video_readiness_if_needed();
  void drain_pending_video();
  void stop_video_readiness_observation();
  void append_closing_frame(std::chrono::steady_clock::time_point limit);
  void cancel_heartbeat();

  void append_audio(const AudioBufferPtr& buffer, RecordingAudioLane lane);
  MediaTime queued_audio_duration(const Lane& lane) const;
  void schedule_audio_drain(RecordingAudioLane lane);
  void drain_audio(RecordingAudioLane lane);
  Lane& lane(RecordingAudioLane which) { return which == RecordingAudioLane::system ? system_lane_ : microphone_lane_; }

  void fail(const char* stage, std::optional<protocol::NativeServiceError> error = std::nullopt);
  void report_aggregate_diagnostics() const;

  // Fixed at construction.
  std::unique_ptr<MediaWriter> writer_;
  TrackId video_track_ = 0;
  std::optional<TrackId> camera_track_;
  const std::shared_ptr<CameraOverlaySource> camera_;
  const std::shared_ptr<MicrophoneCaptureSource> microphone_;
  const std::shared_ptr<RecordingHealthMonitor> health_;
  const std::function<void()> failure_handler_;
  const std::shared_ptr<const HostClock> clock_;
  protocol::NativeServiceError failure_error_;
  const MediaTime frame_interval_;
  const std::int32_t configured_frame_rate_;
  const std::chrono::nanoseconds heartbeat_interval_;
  const MediaTime created_at_host_time_;
  CameraCompositeSignals signals_;

  // The caller's thread (the session engine) only.
  bool microphone_attached_ = false;

  // Writer queue only.
  bool closing_ = false;
  std::optional<MediaTime> first_video_time_;
  std::optional<MediaTime> first_host_time_;
  std::optional<MediaTime> source_epoch_;
  std::optional<MediaTime> last_video_time_;
  std::optional<MediaTime> ended_at_host_time_;
  MediaPicturePtr last_screen_snapshot_;
  std::optional<MediaTime> last_source_video_time_;
  std::optional<PendingVideoFrame> pending_video_frame_;
  bool observing_readiness_ = false;
  std::optional<std::uint64_t> heartbeat_token_;
  std::chrono::steady_clock::time_point heartbeat_next_;
  std::optional<protocol::NativeServiceError> terminal_error_;
  std::vector<StreamOutputType> attached_types_;
  Lane system_lane_;
  Lane microphone_lane_;
  std::int64_t appended_screen_frame_count_ = 0;
  std::int64_t appended_camera_frame_count_ = 0;
  std::optional<MediaTime> first_camera_time_;
  std::optional<MediaTime> last_camera_time_;
  std::int64_t maximum_audio_queue_ms_ = 0;

  // Last: destroyed first, after the destructor has closed the writer.
  SerialQueue system_audio_queue_{"com.velmora.recording.system-audio-capture"};
  SerialQueue queue_{"com.velmora.recording.camera-compositor"};
};

}  // namespace velmora::native::recording
