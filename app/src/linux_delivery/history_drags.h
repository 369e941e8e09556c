#pragma once
// Dragging the media files of history items into other applications, from the
// two history windows.

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "commands/parameters.h"
#include "current_application/drag.h"

namespace velmora::linux_delivery {

asio::awaitable<current_application::DragResult> drag_history_item(commands::CallingWindow window,
                                                                   commands::AppStatePtr state, std::string id,
                                                                   current_application::ApplicationDragOrigin origin);
// Up to 50 items, dragged in list order.
asio::awaitable<current_application::DragResult> drag_history_items(commands::CallingWindow window,
                                                                    commands::AppStatePtr state,
                                                                    std::vector<std::string> ids,
                                                                    current_application::ApplicationDragOrigin origin);

}  // namespace velmora::linux_delivery
