#pragma once
// Child processes with pipes, for every program of ours that runs another.
//
// Guarantees, whichever way a caller leaves:
//  - the child runs in a process group of its own and gets SIGKILL when the
//    thread that started it dies (PR_SET_PDEATHSIG), so a helper never outlives
//    us even after a crash;
//  - a kill reaches the whole group, so a shell script's own children go too;
//  - the child is reaped: the last owner of a `Process` that was never waited for
//    kills it and waits, so no zombie or orphan is left behind;
//  - no descriptor of ours but the three pipes reaches the child;
//  - it starts with no signal blocked, SIGPIPE at its default and no handler
//    of ours (signals we ignore stay ignored).
// Limits on how much output is kept are the caller's; `collect` applies one.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include "core/unique_fd.h"

namespace velmora::core::child_process {

struct Command {
  std::string program;  // a path; never looked up in PATH
  std::vector<std::string> arguments;
};

// Where a standard stream of the child goes.
enum class Stream { pipe, discard };

struct SpawnOptions {
  Stream stdin_mode = Stream::pipe;
  Stream stderr_mode = Stream::pipe;
};

enum class ChildError {
  spawn_failed,
  write_failed,
};

std::string_view message(ChildError error);

// How a child ended: an exit code, or the signal that killed it.
struct Exit {
  std::optional<int> code;
  int signal = 0;
  bool success() const { return code && *code == 0; }
};

// One started process. Shared by whoever needs to kill or reap it; thread-safe.
class Process {
 public:
  Process(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Kills and reaps a child that nobody waited for.
  ~Process();

  pid_t pid() const { return pid_; }
  // Becomes readable when the process has ended.
  int pidfd() const { return pidfd_.get(); }

  // SIGKILL to the child's process group. Does nothing once the child is reaped,
  // so a recycled pid is never hit; a failure is ignored (the child is gone).
  void kill();
  // Reaps without waiting; the exit once the child has ended.
  std::optional<Exit> try_reap();
  // Waits for the end (blocking: not for the main thread).
  Exit reap();
  std::optional<Exit> exit() const;

 private:
  const pid_t pid_;
  UniqueFd pidfd_;
  mutable std::mutex mutex_;
  std::optional<Exit> exit_;  // guarded by mutex_; set once reaped
};

// The started child: the process and the parent's ends of its pipes.
struct Child {
  std::shared_ptr<Process> process;
  UniqueFd stdin_fd;   // empty when not piped
  UniqueFd stdout_fd;
  UniqueFd stderr_fd;  // empty when discarded
};

// Makes SIGPIPE harmless for this process: a child that closes its input makes
// our write fail with EPIPE instead of killing us. Idempotent.
void ignore_sigpipe();

// Starts `command` with its standard input, output and error as asked; the rest
// of its environment, working directory included, is ours. Blocking only until
// the child has exec'd (it shares our memory until then, as after vfork, so a
// large process pays nothing for its size); an exec failure is reported here.
std::expected<Child, ChildError> spawn(const Command& command, const SpawnOptions& options = {});

// Writes all of `bytes` to a blocking descriptor, retrying on EINTR.
std::expected<void, ChildError> write_all(int fd, std::string_view bytes);

// ---- Output as events -------------------------------------------------------------

// What the pipes and the process report, in order of arrival per stream.
struct Event {
  enum class Kind { stdout_chunk, stderr_chunk, error, terminated };
  Kind kind = Kind::error;
  std::string bytes;  // the chunk exactly as read
  Exit exit;          // for terminated
};

using EventChannel = asio::experimental::concurrent_channel<void(asio::error_code, Event)>;

// The receiving end of a child's events. Output is delivered in raw chunks
// exactly as read. The channel ends (receive fails) after the pipes have closed
// and the process has been reaped; `terminated` comes before that end.
// Dropping the stream before its end kills the child, so an abandoned reader
// can never leave a child blocked on a full pipe.
class EventStream {
 public:
  EventStream(std::shared_ptr<Process> process, std::shared_ptr<EventChannel> channel)
      : process_(std::move(process)), channel_(std::move(channel)) {}
  EventStream(EventStream&&) = default;
  EventStream& operator=(EventStream&&) = default;
  ~EventStream();

  // The next event, or none at the end of the stream (or when cancelled).
  asio::awaitable<std::optional<Event>> next();
  // An event already waiting, without waiting; `ended` is set when the stream is
  // over rather than just empty.
  std::optional<Event> try_next(bool& ended);

  const std::shared_ptr<Process>& process() const { return process_; }

 private:
  std::shared_ptr<Process> process_;
  std::shared_ptr<EventChannel> channel_;
  bool ended_ = false;
};

// A child whose standard output and error arrive as events.
struct StreamingChild {
  std::shared_ptr<Process> process;
  UniqueFd stdin_fd;
  EventStream events;
};

// Starts `command` and pumps its output into an event stream on `executor`.
std::expected<StreamingChild, ChildError> spawn_streaming(const asio::any_io_executor& executor,
                                                          const Command& command, const SpawnOptions& options = {});

// Standard output collected up to a bound; standard error is only counted.
struct Collected {
  Exit exit;  // no code when no termination came (the child was lost)
  std::string output;
};

enum class CollectError { output_too_large, launcher_failed };

// Reads a stream to its end. More than `limit` bytes of standard output, or of
// standard error in total, stops with output_too_large (the caller kills).
// `on_stderr`, when given, sees each chunk of standard error as it arrives.
asio::awaitable<std::expected<Collected, CollectError>> collect(
    EventStream& events, std::size_t limit, std::function<void(std::string_view)> on_stderr = {});

}  // namespace velmora::core::child_process
