#include "startup/start_flags.h"

namespace velmora::startup {

bool show_coordinator_flag(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == "--show-coordinator") return true;
  }
  return false;
}

}  // namespace velmora::startup
