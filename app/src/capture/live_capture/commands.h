#pragma once
// The overlay commands that reach past the frozen frames to the live desktop: a
// live capture of the selected target, and fresh capture contexts.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/accessibility_trust.h"
#include "bridge/parameters.h"
#include "capture/capture_state.h"
#include "platform/types.h"

namespace velmora::capture::live_capture {

template <class T>
using Answer = asio::awaitable<std::expected<T, bridge::CommandError>>;

// The 36-character capture session id of an overlay label ("capture-" + UUID +
// "-" + display), or none for any other label.
std::optional<std::string_view> overlay_capture_session(std::string_view label);

// `blocking` runs the session folder and file work.
// `trust` gates the content-edge readings around the capture.
Answer<core::json::Json> capture_target(bridge::CallingWindow window, capture::CaptureStatePtr state,
                                        asio::any_io_executor blocking,
                                        std::shared_ptr<const bridge::AccessibilityTrust> trust,
                                        platform::types::CaptureRequest request, std::string operation_id);

Answer<platform::types::CaptureContextPayload> capture_context(capture::CaptureStatePtr state);

// Makes the fresh context the live session's when its displays are unchanged.
Answer<platform::types::CaptureContextPayload> refresh_capture_context(capture::CaptureStatePtr state);

}  // namespace velmora::capture::live_capture
