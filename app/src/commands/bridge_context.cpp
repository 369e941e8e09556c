#include "commands/bridge_context.h"

namespace velmora::commands {

void StateRegistry::register_state(std::shared_ptr<AppState> state) {
  std::lock_guard lock(mutex_);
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

}  // namespace velmora::commands
