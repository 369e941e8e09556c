#pragma once
// The start of a recording: the checks of the request, the devices and the
// permissions, the hand-off of the web views' camera and microphone, the border
// around the recorded area, the provider's start of the session, and the
// control bar. A failure undoes what the start has made so far, newest first.

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/command_error.h"
#include "core/json.h"
#include "platform/types.h"
#include "recording/types/snapshot.h"

namespace velmora::recording {
struct RecordingState;
}

namespace velmora::recording::start {

using velmora::bridge::CommandError;

// The new session's first snapshot (phase starting, revision 0).
asio::awaitable<std::expected<core::json::Json, CommandError>> start_recording(
    std::shared_ptr<velmora::recording::RecordingState> state, asio::any_io_executor blocking,
    platform::types::CaptureRequest request, core::json::Json settings);

// The checks after the border is shown: valid settings, a display, a finite
// positive area, and a window id exactly for window targets.
bool start_target_valid(const platform::types::CaptureRequest& request, bool settings_valid);

// What becomes of the capture overlays a Wayland start took off the screen,
// by the recording's status after the command answered: they wait while it
// starts or is being cancelled, stay off once it records, come back as they
// were when it failed (or is gone), and close when the person cancelled it
// (from the bar or the tray), as a cancel during the start ends the capture.
enum class WithdrawnOverlays { wait, stay_off, restore, close };
WithdrawnOverlays withdrawn_overlays_after(const std::optional<types::RecordingSnapshot>& status,
                                           std::string_view session_id);

}  // namespace velmora::recording::start
