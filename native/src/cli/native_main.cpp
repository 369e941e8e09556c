#include "cli/native_main.h"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/capture_worker.h"
#include "cli/fd_io.h"
#include "cli/main_loop.h"
#include "cli/native_cli.h"
#include "core/log.h"

namespace velmora::native::cli {
namespace {

// Runs off the main thread and ends the process. _exit, not exit: static
// destructors must not run while the main thread is still inside GTK.
[[noreturn]] void execute(const std::vector<std::string>& arguments, const std::function<NativeCli()>& make_cli) {
  if (arguments.size() == 1 && arguments[0] == "capture-worker")
    _exit(run_capture_worker(make_cli, STDIN_FILENO, STDOUT_FILENO));
  NativeExecution execution = make_cli().run(arguments);
  if (!execution.reply.empty()) {
    // A failed write is not reported: the caller sees a short reply and the status.
    if (write_all(STDOUT_FILENO, execution.reply)) write_all(STDOUT_FILENO, "\n");
  }
  _exit(execution.status);
}

}  // namespace

void native_main(int argc, char** argv) { native_main(argc, argv, [] { return NativeCli::with_defaults(); }); }

void native_main(int argc, char** argv, std::function<NativeCli()> make_cli) {
  core::log::set_program("velmora-native");
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  run_main_loop(choose_run_mode(arguments), [&arguments, &make_cli] {
    std::thread([arguments, make_cli] { execute(arguments, make_cli); }).detach();
  });
}

}  // namespace velmora::native::cli
