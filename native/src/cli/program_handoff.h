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

// Returns only when the program could not be started; the failure is logged.
void exec_program_beside_self(std::string_view name, char** argv);

}  // namespace velmora::native::cli
