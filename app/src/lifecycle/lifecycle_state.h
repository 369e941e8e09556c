#pragma once
// The life cycle's part of the application's state (bridge/bridge_state.h):
// updates and restarts, the workflow waiting for a permission, the menus, and
// the start-up maintenance's report.

#include <memory>

#include "bridge/locked_optional.h"
#include "lifecycle/application_menu/application_menu.h"
#include "lifecycle/lifecycle_service.h"
#include "lifecycle/maintenance_report.h"
#include "lifecycle/pending_workflow.h"
#include "recording/recording_state.h"

namespace velmora::lifecycle {

class TrayMenuHandles {};  // status-bar items kept for label updates

struct LifecycleState : recording::RecordingState {
  // Built by start-up from the compiled-in update channel; none before that.
  bridge::LockedOptional<std::shared_ptr<LifecycleService>> lifecycle;
  PendingWorkflowStore pending_workflow;
  bridge::LockedOptional<TrayMenuHandles> tray_menu;
  // The application menu's own items, which follow the recording state.
  application_menu::ApplicationMenuStore application_menu;
  bridge::LockedOptional<MaintenanceReport> maintenance_report;
};

using LifecycleStatePtr = std::shared_ptr<LifecycleState>;

}  // namespace velmora::lifecycle
