#pragma once
// The pin commands: pinning a finished screenshot, the pin's control menu and
// its zoom from the page, and the menu-event dispatch of pin control ids.
// Window work runs on the main thread; the commands wait for it there.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "bridge/command.h"
#include "bridge/image_bytes.h"
#include "bridge/parameters.h"
#include "results/pins/pin_controls.h"

namespace velmora::results::pins {

// Writes the PNG into the caller's session, archives it and opens its pin; a
// pin that cannot open takes its new history item with it.
bridge::CommandResult<bridge::Unit> pin_result(bridge::CallingWindow window, bridge::AppStatePtr state,
                                                   std::string session_id, bridge::ImageBytes png);

// Answers once the menu has closed; a chosen item arrives through dispatch.
asio::awaitable<bridge::CommandResult<bridge::Unit>> show_pin_controls(bridge::AppHandle app,
                                                                           bridge::CallingWindow window);

asio::awaitable<bridge::CommandResult<bridge::Unit>> adjust_pin_zoom(bridge::AppHandle app,
                                                                         bridge::CallingWindow window,
                                                                         std::string direction);

// Main thread: the menu-event handler's first step.
bool dispatch_pin_control(commands::AppState& state, std::string_view id);

ImageLookup history_image_lookup(commands::AppState& state);

}  // namespace velmora::results::pins
