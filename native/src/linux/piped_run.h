#pragma once
// One run of a command-line program with its input written in full and its
// output collected, bounded in time and size.

#include <chrono>
#include <expected>
#include <string>

#include "core/child_process.h"

namespace velmora::native::linux_platform::blocking {

struct PipedOutput {
  core::child_process::Exit exit;
  std::string output;
};

enum class PipedRunError { spawn_failed, timed_out, output_too_large, io_failed };

// Runs `command` (an argument vector; no shell sees it), writes `input` to its
// standard input and closes it, and collects standard output; standard error
// is discarded. Input and output move together, so a child that answers while
// it still reads cannot block on a full pipe. On a time-out, on more than
// `max_output` bytes, or on a pipe failure the child's group is killed and
// reaped before returning.
std::expected<PipedOutput, PipedRunError> run_piped(const core::child_process::Command& command,
                                                    std::string_view input, std::chrono::milliseconds timeout,
                                                    std::size_t max_output);

// The first executable regular file named `name` in the folders of PATH.
// Relative entries (an empty one means the current folder) are not searched,
// so the working folder can never supply the program.
std::optional<std::string> find_in_path(std::string_view name);

}  // namespace velmora::native::linux_platform::blocking
