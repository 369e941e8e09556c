#pragma once
// The pin commands: pinning a finished screenshot, the pin's control menu and
// its zoom from the page, and the menu-event dispatch of pin control ids.
// Window work runs on the main thread; the commands wait for it there.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "commands/command.h"
#include "commands/image_bytes.h"
#include "commands/parameters.h"
#include "pins/pin_controls.h"

namespace velmora::pins {

// Writes the PNG into the caller's session, archives it and opens its pin; a
// pin that cannot open takes its new history item with it.
commands::CommandResult<commands::Unit> pin_result(commands::CallingWindow window, commands::AppStatePtr state,
                                                   std::string session_id, commands::ImageBytes png);

// Answers once the menu has closed; a chosen item arrives through dispatch.
asio::awaitable<commands::CommandResult<commands::Unit>> show_pin_controls(commands::AppHandle app,
                                                                           commands::CallingWindow window);

asio::awaitable<commands::CommandResult<commands::Unit>> adjust_pin_zoom(commands::AppHandle app,
                                                                         commands::CallingWindow window,
                                                                         std::string direction);

// Main thread: the menu-event handler's first step.
bool dispatch_pin_control(commands::AppState& state, std::string_view id);

ImageLookup history_image_lookup(commands::AppState& state);

}  // namespace velmora::pins
