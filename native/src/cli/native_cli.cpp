#include "cli/native_cli.h"

#include "cli/command_parser.h"
#include "cli/error_conversion.h"

namespace velmora::native::cli {

NativeCli NativeCli::with_defaults() { return NativeCli{}; }

NativeExecution NativeCli::run(std::span<const std::string> arguments) const {
  auto command = parse_command(arguments);
  if (!command) return error_execution(command.error());
  return error_execution(not_available_error());
}

}  // namespace velmora::native::cli
