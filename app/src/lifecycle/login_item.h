#pragma once
// Starting the application when the user logs in.

#include <expected>

#include "lifecycle/lifecycle_error.h"

namespace velmora::lifecycle {

// The desktop's launch-at-login facility.
class LaunchAtLoginFacility {
 public:
  virtual ~LaunchAtLoginFacility() = default;
  virtual std::expected<bool, LifecycleError> is_enabled() = 0;
  virtual std::expected<void, LifecycleError> enable() = 0;
  virtual std::expected<void, LifecycleError> disable() = 0;
};

// Callers serialise their own use (saving the settings holds the saving lock).
class LoginItemBackend {
 public:
  virtual ~LoginItemBackend() = default;
  virtual std::expected<void, LifecycleError> set_enabled(bool enabled) = 0;
};

// Calls the facility every time, without asking for the current state first:
// the state the desktop reports may be stale or changed behind our back, and
// writing it again is cheap.
class SystemLoginItemBackend final : public LoginItemBackend {
 public:
  explicit SystemLoginItemBackend(LaunchAtLoginFacility& facility) : facility_(facility) {}
  std::expected<void, LifecycleError> set_enabled(bool enabled) override {
    return enabled ? facility_.enable() : facility_.disable();
  }

 private:
  LaunchAtLoginFacility& facility_;
};

}  // namespace velmora::lifecycle
