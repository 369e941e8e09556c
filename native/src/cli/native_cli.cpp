#include "cli/native_cli.h"

#include "cli/command_parser.h"
#include "cli/error_conversion.h"

namespace velmora::native::cli {

protocol::NativeExecution NativeCli::run(std::span<const std::string> arguments) const {
  auto command = parse_command(arguments);
  if (!command) return error_execution(command.error());
  // Services answer with errors, not exceptions; one that escapes all the same
  // (a library's allocation, a container refusing a size) is this command's
  // failure, not the end of the process without a reply.
  try {
    return runner_(services_, *command);
  } catch (const std::exception& e) {
    return error_execution(protocol::NativeFailure{protocol::UnexpectedError{e.what()}});
  }
}

}  // namespace velmora::native::cli
