/*
 * Keeps the application state and the permission requests behind one mutex, handing out shared
 * copies that outlive the lock, and builds the bridge context with its accessibility answerer.
 */
#include "commands/bridge_context.h"

#include "commands/linux/atspi_trust.h"

namespace velmora::commands {

void StateRegistry::register_state(std::shared_ptr<AppState> state) {
  std::lock_guard lock(mutex_);
  // The first registration stays; a later one is silently dropped.
  if (!state_) state_ = std::move(state);
}

void StateRegistry::register_requests(std::shared_ptr<state::PermissionRequests> requests) {
  std::lock_guard lock(mutex_);
  if (!requests_) requests_ = std::move(requests);
}

std::shared_ptr<AppState> StateRegistry::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<state::PermissionRequests> StateRegistry::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::shared_ptr<BridgeContext> make_bridge_context(Runtime runtime) {
  return std::make_shared<BridgeContext>(std::move(runtime), std::make_shared<linux_platform::AtspiTrust>());
}

}  // namespace velmora::commands
