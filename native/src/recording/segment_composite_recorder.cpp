/*
 * Adapts CameraCompositeRecorder to the SegmentRecorder interface and wraps its construction in a
 * factory. The factory keeps the plan, settings, inputs and media writer maker, and a call adds
 * just the file path, so the segments of one factory are made from the same set. The adapter then
 * passes the session's calls on to the recorder it owns.
 */
#include "recording/segment_composite_recorder.h"

namespace velmora::native::recording {

namespace {

class CompositeSegmentRecorder final : public SegmentRecorder {
 public:
  // Takes sole ownership; the pointer must not be null, since the methods dereference it.
  explicit CompositeSegmentRecorder(std::unique_ptr<CameraCompositeRecorder> recorder)
      : recorder_(std::move(recorder)) {}

  protocol::NativeResult<void> attach(ScreenCaptureStream& stream) override { return recorder_->attach(stream); }
  RecordingDetachTiming detach(ScreenCaptureStream& stream) override { return recorder_->detach(stream); }
  protocol::NativeResult<void> finish() override { return recorder_->finish(); }
  MediaTime recorded_duration() override { return recorder_->recorded_duration(); }
  protocol::NativeResult<void> wait_until_started(std::chrono::nanoseconds timeout) override {
    return recorder_->signals().wait_until_started(timeout);
  }
  std::optional<std::uint64_t> epoch_host_time_nanoseconds() override {
    return recorder_->epoch_host_time_nanoseconds();
  }
  void cancel() override { recorder_->cancel(); }

 private:
  std::unique_ptr<CameraCompositeRecorder> recorder_;
};

}  // namespace

SegmentRecorderFactory composite_segment_recorders(SegmentVideoPlan plan, RecordingSegmentSettings settings,
                                                   SegmentInputs inputs, MediaWriterFactory make_writer) {
  // Captures by copy because the factory outlives this call: references to the parameters would
  // dangle by the first segment.
  return [=](const std::string& path) -> protocol::NativeResult<std::shared_ptr<SegmentRecorder>> {
    auto recorder = CameraCompositeRecorder::create(path, plan, settings, inputs, make_writer);
    if (!recorder) return std::unexpected(recorder.error());
    return std::make_shared<CompositeSegmentRecorder>(std::move(*recorder));
  };
}

}  // namespace velmora::native::recording
