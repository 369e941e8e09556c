#include "core/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <limits>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/use_awaitable.hpp>

#include "core/log.h"

namespace velmora::core::child_process {

std::string_view message(ChildError error) {
  switch (error) {
    case ChildError::spawn_failed: return "The program could not be started.";
    case ChildError::write_failed: return "The program's input could not be written.";
  }
  return "The program could not be started.";
}

// ---- Process --------------------------------------------------------------------

namespace {

Exit exit_from_status(int status) {
  Exit e;
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

}  // namespace

Process::~Process() {
  kill();
  reap();
}

void Process::kill() {
  std::lock_guard lock(mutex_);
  if (exit_) return;
  // The group first: a shell's own children share it. The leader itself too, in
  // case it has not joined its group yet.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

std::optional<Exit> Process::try_reap() {
  std::lock_guard lock(mutex_);
  if (exit_) return exit_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exit_ = exit_from_status(status);
  } else if (r < 0) {
    // ECHILD: someone else reaped it (SIGCHLD ignored, say); treat as lost.
    exit_ = Exit{};
  }
  return exit_;
}

Exit Process::reap() {
  {
    std::lock_guard lock(mutex_);
    if (exit_) return *exit_;
  }
  // Wait for the end without reaping, so the pid stays ours (and kill() cannot hit
  // a recycled one) until try_reap takes it under the lock.
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  auto e = try_reap();
  return e ? *e : Exit{};
}

std::optional<Exit> Process::exit() const {
  std::lock_guard lock(mutex_);
  return exit_;
}

// ---- Spawning ---------------------------------------------------------------------

void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The child's ends are moved onto 0, 1 and 2 in turn. One that is itself 0, 1
// or 2 (our own standard streams were closed) would be overwritten before its
// turn, or keep its close-on-exec flag, so it is copied above them first.
bool above_standard_streams(UniqueFd& fd) {
  if (fd.get() > 2) return true;
  UniqueFd copy(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  if (!copy) return false;
  fd = std::move(copy);
  return true;
}

// Everything the child needs, made before it exists: it shares our memory
// until its exec, so it must not allocate, take a lock or touch what another
// thread may be using.
struct ExecPlan {
  pid_t parent = 0;
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  // Written by the child when a step fails, read once it is gone.
  const char* volatile failed_call = nullptr;
  volatile int failed_errno = 0;
};

// The stack the child runs on until its exec; the guard page at the bottom
// turns an overflow into a fault rather than a write into our heap.
class ChildStack {
 public:
  static constexpr std::size_t kSize = 64 * 1024;
  static constexpr std::size_t kGuard = 4096;
  ChildStack()
      : base_(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {
    if (base_ != MAP_FAILED && ::mprotect(base_, kGuard, PROT_NONE) != 0) {
      ::munmap(base_, kSize);
      base_ = MAP_FAILED;
    }
  }
  ChildStack(const ChildStack&) = delete;
  ChildStack& operator=(const ChildStack&) = delete;
  ~ChildStack() {
    if (base_ != MAP_FAILED) ::munmap(base_, kSize);
  }
  explicit operator bool() const { return base_ != MAP_FAILED; }
  void* top() const { return static_cast<char*>(base_) + kSize; }

 private:
  void* base_;
};

// Runs in the child, on its own stack and in our memory, until exec: only
// async-signal-safe calls, and no sanitizer bookkeeping for a stack it does
// not know.
[[gnu::no_sanitize_address]] int exec_child(void* argument) {
  auto* plan = static_cast<ExecPlan*>(argument);
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Another thread may have ended the parent before the line above took effect.
  if (::getppid() != plan->parent) {
    plan->failed_call = "getppid";
    plan->failed_errno = ESRCH;
    return 127;
  }
  // A handler of ours must never run here, where it would act on our memory:
  // every signal arrives blocked (the parent blocked them all for the clone),
  // and handled ones go back to their defaults before the mask is cleared.
  // Dispositions set to ignore survive exec; SIGPIPE gets its default.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (signal_number != SIGPIPE && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)) continue;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal_number, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(plan->in_fd, 0) < 0 || ::dup2(plan->out_fd, 1) < 0 || ::dup2(plan->err_fd, 2) < 0) {
    plan->failed_call = "dup2";
    plan->failed_errno = errno;
    return 127;
  }
  // Descriptors opened elsewhere without O_CLOEXEC must not leak into the child.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(plan->program, plan->argv, plan->envp);
  plan->failed_call = "execv";
  plan->failed_errno = errno;
  return 127;
}

// Starts the child as vfork does: it shares our memory and we wait until it
// has exec'd or failed. A fork would first copy the page tables of this whole
// process (a web view's is large) only for exec to throw them away.
pid_t clone_and_exec(ExecPlan& plan, const ChildStack& stack) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  const pid_t pid = ::clone(exec_child, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = clone_errno;
  return pid;
}

}  // namespace

std::expected<Child, ChildError> spawn(const Command& command, const SpawnOptions& options) {
  // Everything the child needs is built before it starts: it may not allocate.
  std::vector<std::string> args;
  args.reserve(command.arguments.size() + 1);
  args.push_back(command.program);
  for (const auto& a : command.arguments) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  auto in = make_pipe();
  auto out = make_pipe();
  auto err = make_pipe();
  if (!null_fd || !in || !out || !err || !above_standard_streams(null_fd) || !above_standard_streams(in->read) ||
      !above_standard_streams(out->write) || !above_standard_streams(err->write)) {
    log::line("spawn-failed", {{"call", "pipe2"}, {"errno", std::to_string(errno)}});
    return std::unexpected(ChildError::spawn_failed);
  }
  ChildStack stack;
  if (!stack) {
    log::line("spawn-failed", {{"call", "mmap"}, {"errno", std::to_string(errno)}});
    return std::unexpected(ChildError::spawn_failed);
  }

  ExecPlan plan;
  plan.parent = ::getpid();
  plan.in_fd = options.stdin_mode == Stream::pipe ? in->read.get() : null_fd.get();
  plan.out_fd = out->write.get();
  plan.err_fd = options.stderr_mode == Stream::pipe ? err->write.get() : null_fd.get();
  plan.program = argv[0];
  plan.argv = argv.data();
  plan.envp = environ;
  // Once this returns the child has exec'd or ended, and has joined its own
  // process group: a kill of the group can never come too early.
  const pid_t pid = clone_and_exec(plan, stack);
  if (pid < 0) {
    log::line("spawn-failed", {{"call", "clone"}, {"errno", std::to_string(errno)}});
    return std::unexpected(ChildError::spawn_failed);
  }
  in->read.reset();
  out->write.reset();
  err->write.reset();

  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const int pidfd_errno = errno;
  auto process = std::make_shared<Process>(pid, std::move(pidfd));
  if (plan.failed_call != nullptr) {
    log::line("spawn-failed", {{"call", plan.failed_call}, {"errno", std::to_string(plan.failed_errno)}});
    process->reap();
    return std::unexpected(ChildError::spawn_failed);
  }
  if (process->pidfd() < 0) {
    // Without a pidfd the end of the process cannot be awaited.
    log::line("spawn-failed", {{"call", "pidfd_open"}, {"errno", std::to_string(pidfd_errno)}});
    return std::unexpected(ChildError::spawn_failed);
  }
  Child child;
  child.process = std::move(process);
  if (options.stdin_mode == Stream::pipe) child.stdin_fd = std::move(in->write);
  child.stdout_fd = std::move(out->read);
  if (options.stderr_mode == Stream::pipe) child.stderr_fd = std::move(err->read);
  return child;
}

std::expected<void, ChildError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(ChildError::write_failed);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// ---- Events -----------------------------------------------------------------------

namespace {

constexpr std::size_t channel_capacity = 64;
// The error a pump sends as its last message once every source is done.
const asio::error_code kEndOfStream = asio::error::eof;
// The error of the message that ends a wait its reader gave up (see next()).
const asio::error_code kWaitGivenUp = asio::error::operation_aborted;
constexpr std::size_t chunk_size = 65'536;

struct Pump {
  std::shared_ptr<Process> process;
  std::shared_ptr<EventChannel> channel;
  std::atomic<int> open_sources{0};

  // The stream ends only when every source is done, so `terminated` and all
  // output come before it. The end travels in band, behind what is still
  // buffered: closing the channel here would drop those buffered events.
  asio::awaitable<void> source_done() {
    if (open_sources.fetch_sub(1) != 1) co_return;
    Event none;
    asio::error_code end = kEndOfStream;
    co_await channel->async_send(end, std::move(none), asio::experimental::as_tuple(asio::use_awaitable));
  }

  // g++ 12 mishandles temporaries and structured bindings inside co_await
  // expressions, so events are built as named locals and results unpacked by hand.
  asio::awaitable<bool> send(Event event) {
    auto sent = co_await channel->async_send(asio::error_code{}, std::move(event),
                                             asio::experimental::as_tuple(asio::use_awaitable));
    co_return !std::get<0>(sent);
  }
};

asio::awaitable<void> pump_pipe(std::shared_ptr<Pump> pump, asio::posix::stream_descriptor pipe, Event::Kind kind) {
  std::string buffer(chunk_size, '\0');
  for (;;) {
    auto read = co_await pipe.async_read_some(asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
    asio::error_code ec = std::get<0>(read);
    std::size_t n = std::get<1>(read);
    if (n > 0) {
      Event chunk;
      chunk.kind = kind;
      chunk.bytes.assign(buffer.data(), n);
      bool sent = co_await pump->send(std::move(chunk));
      if (!sent) {
        // Nobody reads any more: stop the child rather than let it block on us.
        pump->process->kill();
        break;
      }
    }
    if (ec) {
      if (ec != asio::error::eof) {
        Event failure;
        failure.kind = Event::Kind::error;
        co_await pump->send(std::move(failure));
      }
      break;
    }
  }
  co_await pump->source_done();
}

asio::awaitable<void> pump_exit(std::shared_ptr<Pump> pump, asio::posix::stream_descriptor pidfd) {
  auto waited = co_await pidfd.async_wait(asio::posix::stream_descriptor::wait_read,
                                          asio::experimental::as_tuple(asio::use_awaitable));
  if (std::get<0>(waited)) pump->process->kill();
  // Ended (or killed just now): reaping takes no time.
  Event end;
  end.kind = Event::Kind::terminated;
  end.exit = pump->process->reap();
  co_await pump->send(std::move(end));
  co_await pump->source_done();
}

}  // namespace

std::expected<StreamingChild, ChildError> spawn_streaming(const asio::any_io_executor& executor,
                                                          const Command& command, const SpawnOptions& options) {
  auto child = spawn(command, options);
  if (!child) return std::unexpected(child.error());
  UniqueFd pidfd_copy(::fcntl(child->process->pidfd(), F_DUPFD_CLOEXEC, 0));
  if (!pidfd_copy) return std::unexpected(ChildError::spawn_failed);

  auto pump = std::make_shared<Pump>();
  pump->process = child->process;
  pump->channel = std::make_shared<EventChannel>(executor, channel_capacity);
  pump->open_sources = child->stderr_fd ? 3 : 2;
  asio::co_spawn(executor,
                 pump_pipe(pump, asio::posix::stream_descriptor(executor, child->stdout_fd.release()),
                           Event::Kind::stdout_chunk),
                 asio::detached);
  if (child->stderr_fd) {
    asio::co_spawn(executor,
                   pump_pipe(pump, asio::posix::stream_descriptor(executor, child->stderr_fd.release()),
                             Event::Kind::stderr_chunk),
                   asio::detached);
  }
  asio::co_spawn(executor, pump_exit(pump, asio::posix::stream_descriptor(executor, pidfd_copy.release())),
                 asio::detached);
  return StreamingChild{child->process, std::move(child->stdin_fd), EventStream(child->process, pump->channel)};
}

// Asio's channel (1.22) must never cancel a waiting receive itself: it then
// stops buffering, so every later send waits for a receiver, and a send left
// waiting when the stream ends is never let go (closing completes only waiting
// receives). That pump would hold the child's pidfd and its executor's work for
// good. So the waiting coroutine's cancellation ends the wait with a message
// of ours instead, handed straight to the receive that is waiting for it.
namespace {

struct GiveUpWait {
  std::shared_ptr<EventChannel> channel;
  std::shared_ptr<std::atomic<bool>> given_up;
  void operator()(asio::cancellation_type type) const {
    if (type == asio::cancellation_type::none || given_up->exchange(true)) return;
    Event none;
    channel->try_send(kWaitGivenUp, std::move(none));
  }
};

template <class Token>
auto receive_unless_given_up(const std::shared_ptr<EventChannel>& channel,
                             const std::shared_ptr<std::atomic<bool>>& given_up, Token&& token) {
  return asio::async_initiate<Token, void(asio::error_code, Event)>(
      [](auto handler, std::shared_ptr<EventChannel> channel, std::shared_ptr<std::atomic<bool>> given_up) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) slot.template emplace<GiveUpWait>(GiveUpWait{channel, std::move(given_up)});
        channel->async_receive(asio::bind_cancellation_slot(asio::cancellation_slot(), std::move(handler)));
      },
      token, channel, given_up);
}

}  // namespace

EventStream::~EventStream() {
  if (!channel_) return;
  if (!ended_ && process_) process_->kill();
  // Taking what is buffered lets go a pump that waits for room; closing alone
  // would leave it waiting. A send that comes after finds room, then the close.
  while (channel_->try_receive([](asio::error_code, Event) {})) {
  }
  channel_->close();
}

asio::awaitable<std::optional<Event>> EventStream::next() {
  if (ended_ || !channel_) co_return std::nullopt;
  auto given_up = std::make_shared<std::atomic<bool>>(false);
  for (;;) {
    auto received = co_await receive_unless_given_up(channel_, given_up,
                                                     asio::experimental::as_tuple(asio::use_awaitable));
    asio::error_code ec = std::get<0>(received);
    // Sent for an earlier wait that an event answered first: not this one's.
    if (ec == kWaitGivenUp && !given_up->load()) continue;
    if (ec) {
      if (ec == kEndOfStream || ec == asio::experimental::error::channel_closed) ended_ = true;
      co_return std::nullopt;
    }
    std::optional<Event> event(std::move(std::get<1>(received)));
    co_return event;
  }
}

std::optional<Event> EventStream::try_next(bool& ended) {
  ended = ended_;
  if (ended_ || !channel_) {
    ended = true;
    return std::nullopt;
  }
  std::optional<Event> out;
  bool closed = false;
  for (bool stale = true; stale;) {
    stale = false;
    channel_->try_receive([&](asio::error_code ec, Event event) {
      if (ec == kWaitGivenUp) {
        stale = true;  // left by a wait that was answered first
      } else if (ec) {
        closed = true;
      } else {
        out = std::move(event);
      }
    });
  }
  if (closed || (!out && !channel_->is_open())) ended_ = true;
  ended = ended_;
  return out;
}

asio::awaitable<std::expected<Collected, CollectError>> collect(EventStream& events, std::size_t limit,
                                                               std::function<void(std::string_view)> on_stderr) {
  Collected collected;
  std::size_t stderr_total = 0;
  for (;;) {
    auto event = co_await events.next();
    if (!event) co_return collected;
    switch (event->kind) {
      case Event::Kind::stdout_chunk:
        if (event->bytes.size() > limit - collected.output.size())
          co_return std::unexpected(CollectError::output_too_large);
        collected.output += event->bytes;
        break;
      case Event::Kind::stderr_chunk:
        stderr_total = event->bytes.size() > std::numeric_limits<std::size_t>::max() - stderr_total
                           ? std::numeric_limits<std::size_t>::max()
                           : stderr_total + event->bytes.size();
        if (on_stderr) on_stderr(event->bytes);
        if (stderr_total > limit) co_return std::unexpected(CollectError::output_too_large);
        break;
      case Event::Kind::error: co_return std::unexpected(CollectError::launcher_failed);
      case Event::Kind::terminated: collected.exit = event->exit; break;
    }
  }
}

}  // namespace velmora::core::child_process
