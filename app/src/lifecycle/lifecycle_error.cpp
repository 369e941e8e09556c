#include "lifecycle/lifecycle_error.h"

namespace velmora::lifecycle {

settings::CommandError to_command_error(LifecycleError) {
  return {settings::PublicErrorCode::lifecycleUnavailable, "Velmora could not safely update its lifecycle settings.",
          true};
}

}  // namespace velmora::lifecycle
