/*
 * Starts a helper program: a foreign family's command is handed off first; otherwise the main
 * thread enters its loop while a detached thread runs the command and ends the process.
 */
#include "cli/native_main.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/capture_worker.h"
#include "cli/program_handoff.h"
#include "core/log.h"

namespace velmora::native::cli {
namespace {

// Runs off the main thread.
[[noreturn]] void execute(const std::vector<std::string>& arguments, const std::function<NativeCli()>& make_cli) {
  // Matches only as the sole argument; the worker receives the factory itself, not one finished
  // NativeCli.
  if (arguments.size() == 1 && arguments[0] == "capture-worker")
    _exit(run_capture_worker(make_cli, STDIN_FILENO, STDOUT_FILENO));
  answer_and_exit(make_cli().run(arguments));
}

}  // namespace

void native_main(int argc, char** argv, const NativeProgram& program) {
  core::log::set_program("velmora-native");
  keep_command_line(argv);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (auto family = foreign_family(arguments, program.families)) hand_to_family_program(*family, argv);
  program.run_loop(protocol::choose_run_mode(arguments), [&arguments, &program] {
    // Copies the arguments and factory, so the detached thread holds no references to
    // native_main's locals.
    std::thread([arguments, make_cli = program.make_cli] { execute(arguments, make_cli); }).detach();
  });
  std::abort();  // the loops never return
}

}  // namespace velmora::native::cli
