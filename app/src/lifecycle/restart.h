#pragma once
// Restarting the application for a permission that only takes effect in a new
// process, refused while the restart would destroy work: a capture starting,
// a capture overlay or editor open, a recording under way, an editor job
// running.

#include <expected>
#include <string>

#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "lifecycle/lifecycle_state.h"

namespace velmora::lifecycle {

// The four checks in order; a failing recording status query wins over any
// refusal found before it. Reads the windows and the states once each and
// holds no lock across its steps.
std::expected<void, bridge::CommandError> ensure_permission_restart_allowed(lifecycle::LifecycleState& state);

std::expected<bridge::Unit, bridge::CommandError> restart_app(lifecycle::LifecycleStatePtr state);
// Saves the workflow to resume, then restarts.
std::expected<bridge::Unit, bridge::CommandError> request_permission_restart(lifecycle::LifecycleStatePtr state,
                                                                                 std::string workflow);

}  // namespace velmora::lifecycle
