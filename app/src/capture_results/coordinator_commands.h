#pragma once
// The coordinator's command for the notice waiting for it.

#include <expected>
#include <optional>

#include "capture_results/coordinator_notice.h"
#include "commands/parameters.h"

namespace velmora::capture_results {

// The waiting notice (none waits afterwards), or null.
std::expected<std::optional<CoordinatorNotice>, commands::CommandError> take_coordinator_notice(
    commands::AppStatePtr state);

}  // namespace velmora::capture_results
