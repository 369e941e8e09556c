#pragma once
// Starting the application when the user logs in.

#include <expected>
#include <string_view>

#include "settings/command_error.h"

namespace velmora::settings {

// The launch-at-login facility could not report or change its state.
enum class LoginItemError { unavailable };

// What a page is told then, by the settings commands and the lifecycle ones.
inline constexpr std::string_view kLoginItemUnavailable = "Velmora could not safely update its lifecycle settings.";

// The settings commands' answer to it.
CommandError to_command_error(LoginItemError error);

// The desktop's launch-at-login facility.
class LaunchAtLoginFacility {
 public:
  virtual ~LaunchAtLoginFacility() = default;
  virtual std::expected<bool, LoginItemError> is_enabled() = 0;
  virtual std::expected<void, LoginItemError> enable() = 0;
  virtual std::expected<void, LoginItemError> disable() = 0;
};

// Callers serialise their own use (saving the settings holds the saving lock).
class LoginItemBackend {
 public:
  virtual ~LoginItemBackend() = default;
  virtual std::expected<void, LoginItemError> set_enabled(bool enabled) = 0;
};

// Calls the facility every time, without asking for the current state first:
// the state the desktop reports may be stale or changed behind our back, and
// writing it again is cheap.
class SystemLoginItemBackend final : public LoginItemBackend {
 public:
  explicit SystemLoginItemBackend(LaunchAtLoginFacility& facility) : facility_(facility) {}
  std::expected<void, LoginItemError> set_enabled(bool enabled) override {
    return enabled ? facility_.enable() : facility_.disable();
  }

 private:
  LaunchAtLoginFacility& facility_;
};

}  // namespace velmora::settings
