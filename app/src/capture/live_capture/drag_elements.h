#pragma once
// resolve_drag_elements: the elements under a Shift-drag's anchor and current
// point, within a strict budget, or null. It never queues: a lookup while one
// runs answers null at once.

#include <asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "bridge/parameters.h"
#include "capture/accessibility/drag_selection.h"
#include "capture/capture_source.h"
#include "commands/capture_arguments.h"

namespace velmora::capture::live_capture {

inline constexpr std::size_t kMaxDragIdBytes = 64;
inline constexpr double kMaxDragCoordinate = 1'000'000;

// The window a drag works in: the front-most capture window under both the
// anchor and the point, on the calling overlay's display of the live session.
std::optional<capture_source::CaptureSource> source_for_request(const commands::DragRequest& request,
                                                                std::string_view label, std::string_view session_id,
                                                                const platform::types::CaptureContextPayload& context);

inline constexpr auto kResolveTimeout = std::chrono::milliseconds(450);

// The element bounds under the drag, within 450 ms, kept only while the window,
// its display and the selecting session are as they were when the drag began.
asio::awaitable<std::optional<capture::accessibility::drag_selection::ElementBounds>> resolve_owned(
    capture_source::CaptureSource source, commands::DragRequest request,
    platform::types::CaptureContextPayload context, bridge::AppStatePtr state);

asio::awaitable<std::expected<core::json::Json, bridge::CommandError>> resolve_drag_elements(
    bridge::CallingWindow window, bridge::AppStatePtr state,
    std::shared_ptr<const bridge::AccessibilityTrust> trust, commands::DragRequest request);

}  // namespace velmora::capture::live_capture
