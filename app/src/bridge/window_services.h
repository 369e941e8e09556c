#pragma once
// What the window commands need of the application shell: opening the
// application's own windows and the readiness handshake of a window's page.
// Installed once by start-up, before the first window can call.

#include <expected>
#include <string>

#include "bridge/command_error.h"
#include "bridge/window_ready_error.h"

namespace velmora::bridge {

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  // Main thread (synchronous commands). `caller` is the calling window's label.
  virtual std::expected<void, CommandError> show_history(const std::string& caller) = 0;
  virtual std::expected<void, CommandError> show_settings(const std::string& caller) = 0;
  virtual std::expected<void, CommandError> show_recovery_center() = 0;
  virtual std::expected<void, CommandError> show_coordinator() = 0;
  virtual std::expected<void, WindowReadyError> interactive_window_ready(const std::string& caller,
                                                                         const std::string& token, bool dark) = 0;
};

}  // namespace velmora::bridge
