#include "startup/start_flags.h"

namespace velmora::startup {

bool show_coordinator_flag(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == "--show-coordinator") return true;
  }
  return false;
}

TestHooks test_hooks(std::span<const std::string> arguments, const std::optional<std::string>& variable) {
  TestHooks hooks;
  if (variable != "1") return hooks;
  for (const std::string& argument : arguments) {
    hooks.automation = hooks.automation || argument == "--automation";
    hooks.mock_capture_devices = hooks.mock_capture_devices || argument == "--mock-capture-devices";
  }
  return hooks;
}

}  // namespace velmora::startup
