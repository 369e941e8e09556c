#pragma once
// Restarting the application for a permission that only takes effect in a new
// process, refused while the restart would destroy work: a capture starting,
// a capture overlay or editor open, a recording under way, an editor job
// running.

#include <expected>
#include <string>

#include "commands/command_error.h"
#include "commands/parameters.h"
#include "commands/result_encoding.h"

namespace velmora::lifecycle {

// The four checks in order; a failing recording status query wins over any
// refusal found before it. Reads the windows and the states once each and
// holds no lock across its steps.
std::expected<void, commands::CommandError> ensure_permission_restart_allowed(commands::AppState& state);

std::expected<commands::Unit, commands::CommandError> restart_app(commands::AppStatePtr state);
// Saves the workflow to resume, then restarts.
std::expected<commands::Unit, commands::CommandError> request_permission_restart(commands::AppStatePtr state,
                                                                                 std::string workflow);

}  // namespace velmora::lifecycle
