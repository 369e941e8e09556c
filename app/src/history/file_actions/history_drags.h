#pragma once
// Dragging the media files of history items into other applications, from the
// two history windows.

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "shell/current_application/drag.h"

namespace velmora::history::file_actions {

asio::awaitable<shell::current_application::DragResult> drag_history_item(bridge::CallingWindow window,
                                                                   bridge::AppStatePtr state, std::string id,
                                                                   shell::current_application::ApplicationDragOrigin origin);
// Up to 50 items, dragged in list order.
asio::awaitable<shell::current_application::DragResult> drag_history_items(bridge::CallingWindow window,
                                                                    bridge::AppStatePtr state,
                                                                    std::vector<std::string> ids,
                                                                    shell::current_application::ApplicationDragOrigin origin);

}  // namespace velmora::history::file_actions
