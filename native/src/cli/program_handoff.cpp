/*
 * Replaces the running process with a sibling executable located through the /proc/self/exe link,
 * and answers on standard output when that fails. foreign_family decides whether a command belongs
 * elsewhere; hand_to_family_program then sets environment defaults, tries execv and reaches
 * answer_and_exit only if the exec came back. keep_command_line has to run before
 * exec_kept_command_line, which otherwise just logs and returns.
 */
#include "cli/program_handoff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "cli/error_conversion.h"
#include "core/log.h"
#include "protocol/fd_io.h"

namespace velmora::native::cli {

std::filesystem::path program_beside_self(std::string_view name) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) return {};
  return self.parent_path() / name;
}

void exec_program_beside_self(std::string_view name, char** argv) {
  const std::filesystem::path program = program_beside_self(name);
  if (program.empty()) {
    core::log::line("family_program_unknown", {{"program", std::string(name)}});
    return;
  }
  ::execv(program.c_str(), argv);
  // Copied at once, because building the log fields below can allocate and overwrite errno.
  const int failure = errno;
  core::log::line("family_program_failed",
                  {{"program", program.string()}, {"call", "execv"}, {"errno", std::to_string(failure)}});
}

std::optional<CommandFamily> foreign_family(std::span<const std::string> arguments, CommandFamilies answered) {
  auto family = family_of(arguments);
  if (!family || answered.has(*family)) return std::nullopt;
  return family;
}

void hand_to_family_program(CommandFamily family, char** argv) {
  // The last argument 0 keeps a variable the caller has already set. This must precede the exec,
  // since execv passes on the environment as it stands at that moment.
  for (const EnvironmentDefault& variable : environment_defaults(family)) ::setenv(variable.name, variable.value, 0);
  exec_program_beside_self(program_name(family), argv);
  answer_and_exit(error_execution(protocol::NativeFailure{protocol::UnexpectedError{"family program not started"}}));
}

void answer_and_exit(const protocol::NativeExecution& execution) {
  // An empty reply writes nothing, not even the newline.
  if (!execution.reply.empty()) {
    // A failed write is not reported: the caller sees a short reply and the status.
    if (protocol::write_all(STDOUT_FILENO, execution.reply)) protocol::write_all(STDOUT_FILENO, "\n");
  }
  _exit(execution.status);
}

namespace {
char** kept_argv = nullptr;
}  // namespace

void keep_command_line(char** argv) { kept_argv = argv; }

void exec_kept_command_line(std::string_view name) {
  if (kept_argv == nullptr) {
    core::log::line("family_program_unknown", {{"program", std::string(name)}});
    return;
  }
  exec_program_beside_self(name, kept_argv);
}

}  // namespace velmora::native::cli
