/*
 * Picks the main loop from the arguments alone; an empty list gets the plain run_loop.
 */
#include "protocol/run_mode.h"

namespace velmora::native::protocol {

RunMode choose_run_mode(std::span<const std::string> arguments) {
  if (!arguments.empty() && arguments[0] == "record") return RunMode::accessory;
  if (arguments.size() == 1 && arguments[0] == "translate-text") return RunMode::accessory;
  return RunMode::run_loop;
}

}  // namespace velmora::native::protocol
