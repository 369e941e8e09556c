#pragma once
// The five lifecycle commands over the shared state's lifecycle service.

#include <asio/awaitable.hpp>
#include <expected>

#include "commands/command_error.h"
#include "commands/parameters.h"
#include "core/json.h"

namespace velmora::lifecycle {

using LifecycleAnswer = std::expected<core::json::Json, commands::CommandError>;

LifecycleAnswer lifecycle_status(commands::AppStatePtr state);
asio::awaitable<LifecycleAnswer> check_for_updates(commands::AppStatePtr state);
asio::awaitable<LifecycleAnswer> install_update(commands::AppStatePtr state, bool confirmed);
std::expected<bool, commands::CommandError> launch_at_login_status(commands::AppStatePtr state);
// Holds the settings' saving lock: runs off the main loop.
std::expected<bool, commands::CommandError> set_launch_at_login(commands::AppStatePtr state, bool enabled);

// The start-up check: when the settings ask for it and a channel exists, one
// check whose status goes to every window as "lifecycle-status".
asio::awaitable<void> startup_check(commands::AppStatePtr state);

}  // namespace velmora::lifecycle
