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

namespace velmora::commands {
struct AppState;
}

namespace velmora::recording::windows::start_dependencies {

using AppStatePtr = std::shared_ptr<::velmora::commands::AppState>;

// The helper's `recording-input-devices` answer.
asio::awaitable<std::expected<types::RecordingInputDevices, RecordingProviderError>> input_devices(AppStatePtr state);
// The helper's `interaction-permission-status` answer: true when granted.
asio::awaitable<std::expected<bool, RecordingProviderError>> input_monitoring_granted(AppStatePtr state);

// Holds the process-wide gate over the web views' camera and microphone until
// it is destroyed.
using InputGateGuard = std::shared_ptr<void>;
// Every web view stops its camera and microphone; within `limit`, which covers
// the wait for the gate too. recordingPreviewBusy otherwise.
asio::awaitable<std::expected<InputGateGuard, ::velmora::bridge::CommandError>> stop_previews(AppStatePtr state,
                                                                                  std::chrono::milliseconds limit);

// Sends cancel to the session's recorder.
std::expected<void, RecordingProviderError> send_cancel(const AppStatePtr& state, const std::string& session_id);

// Files the completed recording into the history (blocking); true once it is there.
bool archive_completed_recording_history(const AppStatePtr& state, const types::RecordingSnapshot& completed);

}  // namespace velmora::recording::windows::start_dependencies
