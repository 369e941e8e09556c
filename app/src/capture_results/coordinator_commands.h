#pragma once
// The coordinator's command for the notice waiting for it.

#include <expected>
#include <optional>

#include "capture_results/coordinator_notice.h"
#include "bridge/parameters.h"

namespace velmora::capture_results {

// The waiting notice (none waits afterwards), or null.
std::expected<std::optional<CoordinatorNotice>, bridge::CommandError> take_coordinator_notice(
    bridge::AppStatePtr state);

}  // namespace velmora::capture_results
