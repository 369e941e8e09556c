/*
 * Runs a child process to its end, feeding its input and gathering its output in one poll loop on
 * the calling thread. The first loop lasts until the child closes its output, and the second waits
 * for it to exit. Both share one deadline, and failures after the spawn pass through one helper
 * that kills and reaps.
 */
#include "linux/piped_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/offline_translation.h"

namespace velmora::native::linux_platform::blocking {
namespace {

using Clock = std::chrono::steady_clock;

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

std::expected<PipedOutput, PipedRunError> run_piped(const core::child_process::Command& command,
                                                    std::string_view input, std::chrono::milliseconds timeout,
                                                    std::size_t max_output) {
  // Without this, writing to a child that has closed its input would raise SIGPIPE and end the
  // whole process; ignored, it becomes a write error handled below.
  core::child_process::ignore_sigpipe();
  auto started = core::child_process::spawn(
      command, {.stdin_mode = core::child_process::Stream::pipe, .stderr_mode = core::child_process::Stream::discard});
  if (!started) return std::unexpected(PipedRunError::spawn_failed);
  const Clock::time_point deadline = Clock::now() + timeout;
  core::child_process::Child child = std::move(*started);
  auto fail = [&](PipedRunError error) {
    child.process->kill();
    child.process->reap();
    return std::unexpected(error);
  };
  // Poll promises room for some bytes, not for all of the input; a blocking write could stall past
  // the deadline.
  if (!set_nonblocking(child.stdin_fd.get()) || !set_nonblocking(child.stdout_fd.get()))
    return fail(PipedRunError::io_failed);

  std::string output;
  std::size_t written = 0;
  if (input.empty()) child.stdin_fd.reset();
  while (child.stdout_fd) {
    // The cast drops fractions, so 0.7 ms left counts as timed out. The check also keeps a
    // negative timeout, which means wait forever, away from poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail(PipedRunError::timed_out);
    // Poll skips a descriptor of -1 and clears its revents, so the write branch cannot run once
    // the input is closed.
    pollfd fds[2] = {{child.stdout_fd.get(), POLLIN, 0}, {child.stdin_fd ? child.stdin_fd.get() : -1, POLLOUT, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return fail(PipedRunError::io_failed);
    // A timeout or an interrupted wait goes back to the top, where the time left is worked out
    // again.
    if (ready <= 0) continue;

    if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
      const ssize_t n = ::write(child.stdin_fd.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that closed its input early answers from what it read.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) child.stdin_fd.reset();
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      char buffer[16384];
      const ssize_t n = ::read(child.stdout_fd.get(), buffer, sizeof buffer);
      if (n == 0) {
        child.stdout_fd.reset();
      } else if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
        // Exactly max_output bytes are accepted. The check follows the append, so the buffer can
        // pass the limit by at most one read, 16384 bytes.
        if (output.size() > max_output) return fail(PipedRunError::output_too_large);
      } else if (errno != EAGAIN && errno != EINTR) {
        return fail(PipedRunError::io_failed);
      }
    }
  }
  // Input may still be open if the child closed its output first; closing it lets a child waiting
  // for end of input finish.
  child.stdin_fd.reset();

  // The output is complete, yet the child may linger: its end is bounded by the
  // same deadline.
  while (true) {
    // Reaping is tried before the clock is read, so a child that has already exited counts even at
    // the deadline. Its exit is returned as it is, for the caller to judge.
    if (auto exit = child.process->try_reap()) return PipedOutput{*exit, std::move(output)};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail(PipedRunError::timed_out);
    pollfd done = {child.process->pidfd(), POLLIN, 0};
    if (::poll(&done, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return fail(PipedRunError::io_failed);
  }
}

std::optional<std::string> find_in_path(std::string_view name) { return core::offline_translation::program_in_path(name); }

}  // namespace velmora::native::linux_platform::blocking
