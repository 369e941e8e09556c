#pragma once
// The bottom of the application's state. Each area's state extends the state of
// the area below it (platform, settings, shell, capture, ...), so a command body
// takes its own area's state and sees the stores of that area and of every area
// under it, never those above; the command tables' AppState completes the chain
// (commands/app_state.h). Members are declared in the order in which they must
// be destroyed at exit, and each area's state is destroyed before the one below.

#include "bridge/metrics_service.h"

namespace velmora::bridge {

struct BridgeState {
  MetricsService metrics;
};

}  // namespace velmora::bridge
