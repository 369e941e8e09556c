#pragma once
// Hands a command to the program of its family: the process image is replaced
// (execv) by the program of that name in this executable's own folder, so the
// pid, the standard streams, the argument list and the parent-death signal all
// stay what the caller set up.

#include <filesystem>
#include <string_view>

namespace velmora::native::cli {

// The program `name` beside the running executable (read from /proc/self/exe,
// which names the tree this process was started from even after an update has
// swapped another tree in at the install path). Empty when it cannot be read.
std::filesystem::path program_beside_self(std::string_view name);

// Returns only when the program could not be started; the failure is logged and
// the caller answers internalError.
void exec_program_beside_self(std::string_view name, char** argv);

// The command line the process started with, kept by native_main so that a
// program can still hand its command on once it has looked into it.
void keep_command_line(char** argv);
// exec_program_beside_self with the kept command line. Call it on the main
// thread: the parent-death signal the caller set is the main thread's alone,
// and an exec from another thread would start the program without it.
void exec_kept_command_line(std::string_view name);

}  // namespace velmora::native::cli
