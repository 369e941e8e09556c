#pragma once
// The capture overlay windows of one capture: their native configuration, the
// presentation once every display's page is ready, keeping one as the editor,
// closing and destroying them, and the clean-up when one is destroyed. Also the
// overlay commands of the web interface.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/overlay/capture_ports.h"

namespace velmora::capture::overlay {

using bridge::AppStatePtr;
using bridge::CommandError;
using bridge::Unit;

template <class T = void>
using CaptureResult = std::expected<T, CommandError>;

// captureUnavailable, recoverable, with `message`.
CommandError capture_unavailable(std::string message);

// The windows labelled "capture-" that are neither the pre-warmed overlay nor a
// capture editor, in no defined order.
std::vector<std::string> existing_capture_windows(commands::AppState& state, CaptureWindows& windows);
// Whether the window labelled `label` is one of those.
bool is_capture_overlay(commands::AppState& state, std::string_view label);

// Covers the display (when a frame is given), then sets the level and sharing.
asio::awaitable<CaptureResult<>> configure_native_overlay(CaptureWindows& windows, std::string label,
                                                          std::optional<PointsFrame> frame,
                                                          std::int32_t highest_layer, SharingType sharing);

asio::awaitable<CaptureResult<>> present_capture_overlays(AppStatePtr state, std::string capture_session_id,
                                                          std::optional<std::string> initial_display_id);

CaptureResult<> destroy_capture_windows(commands::AppState& state);

// For every destroyed window, from the shell's destroy hook. Reports nothing.
void handle_capture_overlay_destroyed(const AppStatePtr& state, const std::string& label);

// The commands.
asio::awaitable<CaptureResult<Unit>> capture_overlay_ready(AppStatePtr state, std::string capture_session_id,
                                                           std::string display_id);
asio::awaitable<CaptureResult<Unit>> retain_capture_overlay(bridge::CallingWindow caller, AppStatePtr state,
                                                            std::string display_id);
CaptureResult<Unit> close_capture_overlays(bridge::CallingWindow caller, AppStatePtr state);
asio::awaitable<CaptureResult<Unit>> capture_editor_ready(bridge::CallingWindow caller, AppStatePtr state);

}  // namespace velmora::capture::overlay
