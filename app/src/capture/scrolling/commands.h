#pragma once
// The commands of a scrolling capture. The capture editor begins it (and may
// cancel its own start); everything else comes from the controller window
// "scroll-capture", which asks for one frame at a time, settles each, steps the
// scrolling and finishes with the stitched PNG.
//
// `blocking` runs session folder and file work; window work goes through the
// state's ScrollWindows.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/parameters.h"
#include "capture/capture_state.h"
#include "capture/scrolling/auto_scroll.h"
#include "capture/scrolling/store.h"
#include "platform/types.h"

namespace velmora::capture::scrolling {

template <class T>
using Answer = asio::awaitable<std::expected<T, bridge::CommandError>>;
using Done = std::expected<void, bridge::CommandError>;

Answer<std::string> begin_scrolling_capture(bridge::CallingWindow window, capture::CaptureStatePtr state,
                                            asio::any_io_executor blocking, platform::types::CaptureRequest request,
                                            std::string display_id, std::optional<std::string> source_session_id);

Answer<core::json::Json> capture_scrolling_frame(bridge::CallingWindow window, capture::CaptureStatePtr state,
                                                 asio::any_io_executor blocking, std::string scroll_session_id);

Answer<bool> step_scrolling_capture(bridge::CallingWindow window, capture::CaptureStatePtr state,
                                    std::string scroll_session_id, ScrollDirection direction);

namespace blocking {

Done settle_scrolling_frame(bridge::CallingWindow window, capture::CaptureStatePtr state, std::string scroll_session_id,
                            std::string frame_session_id, bool accepted);
Done finish_scrolling_capture(bridge::CallingWindow window, capture::CaptureStatePtr state,
                              std::string scroll_session_id, const std::vector<std::uint8_t>& png);
Done cancel_scrolling_capture(bridge::CallingWindow window, capture::CaptureStatePtr state,
                              std::string scroll_session_id);

// Stops the helper run of the session's frame in flight and removes its folder.
void cleanup_outstanding_frame(capture::CaptureState& state, const ScrollCaptureSession& session);
void cleanup_source_session(capture::CaptureState& state, const std::optional<std::string>& source_session_id);

// The folder work after the controller window went away with its session.
void finish_controller_teardown(capture::CaptureState& state, const ScrollCaptureSession& session);

}  // namespace blocking

// Main thread, from the window-destroyed hook of "scroll-capture", before the
// other per-window clean-ups: cancels the active capture (whatever its id),
// gives the owner back its pointer and tells it. `offload` runs the folder work
// off the main thread.
void handle_controller_destroyed(const capture::CaptureStatePtr& state, const std::function<void(std::function<void()>)>& offload);

}  // namespace velmora::capture::scrolling
