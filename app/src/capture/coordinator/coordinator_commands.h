#pragma once
// The coordinator's command for the notice waiting for it.

#include <expected>
#include <optional>

#include "bridge/parameters.h"
#include "capture/coordinator/coordinator_notice.h"

namespace velmora::capture::coordinator {

// The waiting notice (none waits afterwards), or null.
std::expected<std::optional<CoordinatorNotice>, bridge::CommandError> take_coordinator_notice(
    bridge::AppStatePtr state);

}  // namespace velmora::capture::coordinator
