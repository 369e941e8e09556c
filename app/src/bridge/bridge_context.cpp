/*
 * Guards both shared pointers with one mutex: the first non-null registration stays, later ones
 * are dropped, and a getter returns its own shared reference, or null before registration.
 */
#include "bridge/bridge_context.h"

namespace velmora::bridge {

void StateRegistry::register_state(std::shared_ptr<AppState> state) {
  std::lock_guard lock(mutex_);
  if (!state_) state_ = std::move(state);
}

void StateRegistry::register_requests(std::shared_ptr<PermissionRequests> requests) {
  std::lock_guard lock(mutex_);
  if (!requests_) requests_ = std::move(requests);
}

std::shared_ptr<AppState> StateRegistry::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<PermissionRequests> StateRegistry::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace velmora::bridge
