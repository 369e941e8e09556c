#pragma once
// Hands a command to the program of its family: the process image is replaced
// (execv) by the program of that name in this executable's own folder, so the
// pid, the standard streams, the argument list and the parent-death signal all
// stay what the caller set up.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_family.h"
#include "protocol/native_envelope.h"

namespace velmora::native::cli {

// The program `name` beside the running executable (read from /proc/self/exe,
// which names the tree this process was started from even after an update has
// swapped another tree in at the install path). Empty when it cannot be read.
std::filesystem::path program_beside_self(std::string_view name);

// Returns only when the program could not be started; the failure is logged and
// the caller answers internalError.
void exec_program_beside_self(std::string_view name, char** argv);

// The family whose program answers `arguments` when this program answers
// `answered`; none when it is one of those, or when the line does not parse
// (its rejection is answered where it arrived).
std::optional<CommandFamily> foreign_family(std::span<const std::string> arguments, CommandFamilies answered);

// Hands the command line to the program of `family`, with that family's
// environment defaults, before any thread or loop exists so the program starts
// from a process in the state the caller made. Never returns: a program that
// cannot be started is answered internalError here.
[[noreturn]] void hand_to_family_program(CommandFamily family, char** argv);

// Writes the reply and ends the process. _exit, not exit: static destructors
// must not run while the main thread is still inside GTK.
[[noreturn]] void answer_and_exit(const protocol::NativeExecution& execution);

// The command line the process started with, kept by native_main so that a
// program can still hand its command on once it has looked into it.
void keep_command_line(char** argv);
// exec_program_beside_self with the kept command line. Call it on the main
// thread: the parent-death signal the caller set is the main thread's alone,
// and an exec from another thread would start the program without it.
void exec_kept_command_line(std::string_view name);

}  // namespace velmora::native::cli
