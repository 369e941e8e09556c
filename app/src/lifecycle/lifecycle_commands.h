#pragma once
// The five lifecycle commands over the shared state's lifecycle service.

#include <asio/awaitable.hpp>
#include <expected>

#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "core/json.h"
#include "lifecycle/lifecycle_state.h"

namespace velmora::lifecycle {

using LifecycleAnswer = std::expected<core::json::Json, bridge::CommandError>;

LifecycleAnswer lifecycle_status(lifecycle::LifecycleStatePtr state);
asio::awaitable<LifecycleAnswer> check_for_updates(lifecycle::LifecycleStatePtr state);
asio::awaitable<LifecycleAnswer> install_update(lifecycle::LifecycleStatePtr state, bool confirmed);
std::expected<bool, bridge::CommandError> launch_at_login_status(lifecycle::LifecycleStatePtr state);
// Holds the settings' saving lock: runs off the main loop.
std::expected<bool, bridge::CommandError> set_launch_at_login(lifecycle::LifecycleStatePtr state, bool enabled);

// The start-up check: when the settings ask for it and a channel exists, one
// check whose status goes to every window as "lifecycle-status".
asio::awaitable<void> startup_check(lifecycle::LifecycleStatePtr state);

}  // namespace velmora::lifecycle
