#pragma once
// capture_frozen_target: the confirmed selection cut from the frozen frame the
// user saw when the capture started, written as the source image of a new
// screenshot session owned by the calling overlay.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <expected>
#include <string>

#include "bridge/parameters.h"
#include "capture/capture_state.h"
#include "platform/types.h"

namespace velmora::capture::frozen_capture {

// `blocking` runs the crop, off the async runtime's threads.
asio::awaitable<std::expected<core::json::Json, bridge::CommandError>> capture_frozen_target(
    bridge::CallingWindow window, capture::CaptureStatePtr state, asio::any_io_executor blocking,
    std::string capture_session_id, platform::types::CaptureRequest request, std::string operation_id);

}  // namespace velmora::capture::frozen_capture
