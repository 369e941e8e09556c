#pragma once
// The step a session was in when it failed, named on the recording-failed
// diagnostic line. Each step sets its stage before anything that can fail, and
// no stage is reset when its step completes.

#include <array>
#include <cstddef>
#include <string_view>

namespace velmora::native::recording {

enum class RecordingFailureStage {
  prepareRequest,
  shareableContent,
  validateTarget,
  microphoneStart,
  cameraStart,
  cameraOverlay,
  excludeRecordingOverlays,
  prepareOutput,
  interactionRecorder,
  prepareWriter,
  startCapture,
  recordingControl,
  pauseFinalize,
  resumeStart,
  unexpectedStreamStop,
  stopStream,
  stopFinalize,
  stopParallelValidate,
  stopParallelMerge,
  stopInteractions,
  stopCompleteEvent,
  cancel,
};

inline constexpr std::array<std::string_view, 22> kRecordingFailureStageWords = {
    "prepare-request",        "shareable-content", "validate-target",     "microphone-start",
    "camera-start",           "camera-overlay",    "exclude-recording-overlays",
    "prepare-output",         "interaction-recorder", "prepare-writer",   "start-capture",
    "recording-control",      "pause-finalize",    "resume-start",        "unexpected-stream-stop",
    "stop-stream",            "stop-finalize",     "stop-parallel-validate", "stop-parallel-merge",
    "stop-interactions",      "stop-complete-event", "cancel",
};

constexpr std::string_view word(RecordingFailureStage stage) {
  return kRecordingFailureStageWords[static_cast<std::size_t>(stage)];
}

}  // namespace velmora::native::recording
