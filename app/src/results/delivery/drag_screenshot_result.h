#pragma once
// Dragging the finished screenshot out of the annotation editor: one more way
// to complete a screenshot beside copying and saving. The image is archived in
// the history (and announced) before the drag begins, and the drag carries the
// history's copy, so a cancelled drag still leaves the screenshot filed.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/image_bytes.h"
#include "bridge/parameters.h"
#include "history/history_state.h"
#include "shell/current_application/drag.h"

namespace velmora::results::delivery {

asio::awaitable<shell::current_application::DragResult> drag_screenshot_result(
    bridge::CallingWindow window, history::HistoryStatePtr state, std::string session_id, bridge::ImageBytes png,
    std::optional<bridge::ScreenshotProjectInput> project, shell::current_application::ApplicationDragOrigin origin);

}  // namespace velmora::results::delivery
