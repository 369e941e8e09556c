/*
 * Passes on what the notice store's take() yields, adding no check or error of its own.
 */
#include "capture/coordinator/coordinator_commands.h"

#include "commands/app_state.h"

namespace velmora::capture::coordinator {

std::expected<std::optional<CoordinatorNotice>, bridge::CommandError> take_coordinator_notice(
    bridge::AppStatePtr state) {
  return state->coordinator_notices.take();
}

}  // namespace velmora::capture::coordinator
