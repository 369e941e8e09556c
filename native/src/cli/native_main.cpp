#include "cli/native_main.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/capture_worker.h"
#include "cli/error_conversion.h"
#include "cli/program_handoff.h"
#include "core/log.h"
#include "protocol/fd_io.h"

namespace velmora::native::cli {
namespace {

// Writes the reply and ends the process. _exit, not exit: static destructors
// must not run while the main thread is still inside GTK.
[[noreturn]] void answer(const protocol::NativeExecution& execution) {
  if (!execution.reply.empty()) {
    // A failed write is not reported: the caller sees a short reply and the status.
    if (protocol::write_all(STDOUT_FILENO, execution.reply)) protocol::write_all(STDOUT_FILENO, "\n");
  }
  _exit(execution.status);
}

// Runs off the main thread.
[[noreturn]] void execute(const std::vector<std::string>& arguments, const std::function<NativeCli()>& make_cli) {
  if (arguments.size() == 1 && arguments[0] == "capture-worker")
    _exit(run_capture_worker(make_cli, STDIN_FILENO, STDOUT_FILENO));
  answer(make_cli().run(arguments));
}

}  // namespace

void native_main(int argc, char** argv, const NativeProgram& program) {
  core::log::set_program("velmora-native");
  keep_command_line(argv);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Before any thread or loop exists, so the family's program starts from a
  // process in the state the caller made.
  if (auto family = family_of(arguments); family && !program.families.has(*family)) {
    for (const EnvironmentDefault& variable : environment_defaults(*family))
      ::setenv(variable.name, variable.value, 0);
    exec_program_beside_self(program_name(*family), argv);
    answer(error_execution(protocol::NativeFailure{protocol::UnexpectedError{"family program not started"}}));
  }
  program.run_loop(protocol::choose_run_mode(arguments), [&arguments, &program] {
    std::thread([arguments, make_cli = program.make_cli] { execute(arguments, make_cli); }).detach();
  });
  std::abort();  // the loops never return
}

}  // namespace velmora::native::cli
