#pragma once
#include <functional>

#include "cli/command_family.h"
#include "cli/native_cli.h"
#include "linux/glib_main_loop.h"
#include "protocol/main_loop.h"

namespace velmora::native::cli {

// One helper program: the command families it answers itself, its services
// (made fresh for each command), and the loop its main thread runs.
struct NativeProgram {
  CommandFamilies families;
  std::function<NativeCli()> make_cli;
  protocol::MainLoop run_loop = linux_platform::run_glib_main_loop;
};

// The process entry of a helper program; never returns. A command of another
// family is handed to that family's program beside this one before anything
// else runs; a command line that does not parse is answered here.
[[noreturn]] void native_main(int argc, char** argv, const NativeProgram& program);
// Every family in this one process over services of the caller's choice (a
// test build's cameras or recogniser).
[[noreturn]] void native_main(int argc, char** argv, std::function<NativeCli()> make_cli);

}  // namespace velmora::native::cli
