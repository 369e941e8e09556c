#include "cli/program_handoff.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/log.h"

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
  const int failure = errno;
  core::log::line("family_program_failed",
                  {{"program", program.string()}, {"call", "execv"}, {"errno", std::to_string(failure)}});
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
