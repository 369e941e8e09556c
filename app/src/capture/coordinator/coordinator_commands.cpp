#include "capture/coordinator/coordinator_commands.h"

#include "capture/capture_state.h"

namespace velmora::capture::coordinator {

std::expected<std::optional<CoordinatorNotice>, bridge::CommandError> take_coordinator_notice(
    capture::CaptureStatePtr state) {
  return state->coordinator_notices.take();
}

}  // namespace velmora::capture::coordinator
