#pragma once
// What the start of a recording and the recording windows take from the
// recording controls (input devices, the Input Monitoring probe, the hand-off
// of the web views' camera and microphone, cancel) and from the finished
// recordings (filing a completed recording into the history), kept behind one
// header so the start and the windows can be tested with fakes of them.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/command_error.h"
#include "recording/provider_error.h"
#include "recording/types/devices.h"
#include "recording/types/snapshot.h"

namespace velmora::recording {
struct RecordingState;
}

namespace velmora::recording::windows::start_dependencies {

using RecordingStatePtr = std::shared_ptr<::velmora::recording::RecordingState>;

// The helper's `recording-input-devices` answer.
asio::awaitable<std::expected<types::RecordingInputDevices, RecordingProviderError>> input_devices(RecordingStatePtr state);
// The helper's `interaction-permission-status` answer: true when granted.
asio::awaitable<std::expected<bool, RecordingProviderError>> input_monitoring_granted(RecordingStatePtr state);

// Holds the process-wide gate over the web views' camera and microphone until
// it is destroyed.
using InputGateGuard = std::shared_ptr<void>;
// Every web view stops its camera and microphone; within `limit`, which covers
// the wait for the gate too. recordingPreviewBusy otherwise.
asio::awaitable<std::expected<InputGateGuard, ::velmora::bridge::CommandError>> stop_previews(RecordingStatePtr state,
                                                                                  std::chrono::milliseconds limit);

// Sends cancel to the session's recorder.
std::expected<void, RecordingProviderError> send_cancel(const RecordingStatePtr& state, const std::string& session_id);

// Files the completed recording into the history (blocking); true once it is there.
bool archive_completed_recording_history(const RecordingStatePtr& state, const types::RecordingSnapshot& completed);

}  // namespace velmora::recording::windows::start_dependencies
