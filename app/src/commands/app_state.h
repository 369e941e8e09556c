#pragma once
// The one record of shared application state that command bodies receive: the
// life cycle's state, which completes the chain of every area's part
// (bridge/bridge_state.h). Each module takes its own area's part; only the
// command tables and start-up name the whole.
//
// Built once by the start-up's setup hook and registered with the bridge; never
// replaced or mutated afterwards: every change happens inside a member (each
// guards itself) or through capture's atomic flags.

#include <memory>

#include "lifecycle/lifecycle_state.h"

namespace velmora::commands {

using namespace bridge;

struct AppState : lifecycle::LifecycleState {};

}  // namespace velmora::commands
