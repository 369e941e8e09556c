#pragma once
// update_capture_editor_hit_regions: the editor page's report of its clickable
// parts, checked and handed to the editor window on the main thread.

#include <asio/awaitable.hpp>
#include <expected>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/arguments/capture_arguments.h"
#include "capture/capture_state.h"
#include "capture/editor_pointer/editor_regions.h"

namespace velmora::capture::editor_pointer {

asio::awaitable<std::expected<bridge::Unit, bridge::CommandError>> update_capture_editor_hit_regions(
    bridge::CallingWindow window, capture::CaptureStatePtr state, capture::arguments::EditorHitRegions input);

}  // namespace velmora::capture::editor_pointer
