#include "core/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/async.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>

namespace velmora::core::child_process {
namespace {

Command sh(std::string script) { return Command{"/bin/sh", {"-c", std::move(script)}}; }

// Runs one coroutine to its end on a private io_context.
template <class T>
T run(asio::io_context& io, asio::awaitable<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return future.get();
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The one-letter state of a process from /proc, empty when it no longer exists.
std::string process_state(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return "";
  char buf[512] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string stat(buf, n);
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? "" : stat.substr(close + 2, 1);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One "Name:\tvalue" line of /proc/<pid>/status, as a bit set.
unsigned long long status_mask(pid_t pid, const std::string& name) {
  std::istringstream lines(read_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << name;
  return ~0ULL;
}

unsigned long long bit(int signal_number) { return 1ULL << (signal_number - 1); }

TEST(ChildProcess, CollectsOutputAndExit) {
  asio::io_context io;
  struct Case {
    const char* script;
    std::string output;
    std::optional<int> code;
  };
  const Case cases[] = {
      {"printf hello; printf ignored >&2", "hello", 0},
      {"printf 'a\\nb'; exit 3", "a\nb", 3},
      {"kill -9 $$", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = spawn_streaming(io.get_executor(), sh(c.script));
    ASSERT_TRUE(child);
    auto collected = run(io, collect(child->events, 1024));
    io.restart();
    ASSERT_TRUE(collected);
    EXPECT_EQ(collected->output, c.output);
    EXPECT_EQ(collected->exit.code, c.code);
    EXPECT_EQ(child->process->exit().has_value(), true);
  }
}

// A reader that comes late, after the child has ended and every pump has
// finished, still gets all the output and the exit that were buffered.
TEST(ChildProcess, ALateReaderStillGetsWhatWasBuffered) {
  asio::io_context io;
  auto child = spawn_streaming(io.get_executor(), sh("printf hello; printf more >&2; exit 4"));
  ASSERT_TRUE(child);
  auto late = [&]() -> asio::awaitable<std::expected<Collected, CollectError>> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(300));
    co_await timer.async_wait(asio::use_awaitable);
    co_return co_await collect(child->events, 1024);
  };
  auto collected = run(io, late());
  ASSERT_TRUE(collected);
  EXPECT_EQ(collected->output, "hello");
  EXPECT_EQ(collected->exit.code, 4);
}

TEST(ChildProcess, OutputBoundIsExact) {
  asio::io_context io;
  for (std::size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    const std::size_t limit = 200'000;
    auto child = spawn_streaming(io.get_executor(),
                                 sh("head -c " + std::to_string(limit + extra) + " /dev/zero"));
    ASSERT_TRUE(child);
    auto collected = run(io, collect(child->events, limit));
    io.restart();
    if (extra == 0) {
      ASSERT_TRUE(collected);
      EXPECT_EQ(collected->output.size(), limit);
    } else {
      EXPECT_EQ(collected, std::unexpected(CollectError::output_too_large));
    }
  }
}

TEST(ChildProcess, StandardErrorCountsAgainstTheBound) {
  asio::io_context io;
  auto child = spawn_streaming(io.get_executor(), sh("head -c 5000 /dev/zero >&2"));
  ASSERT_TRUE(child);
  EXPECT_EQ(run(io, collect(child->events, 4096)), std::unexpected(CollectError::output_too_large));
}

TEST(ChildProcess, AProgramThatCannotRunFailsToSpawn) {
  // Missing, not executable, a folder.
  for (const char* program : {"/nonexistent/velmora-native", "/dev/null", "/"}) {
    SCOPED_TRACE(program);
    auto child = spawn(Command{program, {}});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), ChildError::spawn_failed);
  }
}

void no_op_handler(int) {}

// What the exec'd program starts with, whatever state this process is in: its
// own process group; only its three standard streams, each where it was asked
// to go; no signal blocked; SIGPIPE at its default even though we ignore it; a
// signal we handle at its default; our environment and working directory.
TEST(ChildProcess, TheProgramStartsWithOnlyWhatItWasGiven) {
  ignore_sigpipe();
  struct sigaction handler {};
  handler.sa_handler = no_op_handler;
  struct sigaction previous_usr2 {};
  ASSERT_EQ(::sigaction(SIGUSR2, &handler, &previous_usr2), 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t previous_mask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
  UniqueFd inheritable(::open("/dev/null", O_RDONLY));  // no O_CLOEXEC
  ASSERT_TRUE(inheritable);
  ASSERT_EQ(::setenv("VELMORA_SPAWN_PROBE", "passed on", 1), 0);
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);

  struct Case {
    Stream stdin_mode;
    Stream stderr_mode;
  };
  for (const Case& c : {Case{Stream::pipe, Stream::pipe}, Case{Stream::discard, Stream::discard}}) {
    SCOPED_TRACE(c.stdin_mode == Stream::pipe ? "piped" : "discarded");
    // yes writes until the pipe is full and then waits, without changing
    // anything this test looks at. Its first output shows that its exec is
    // complete: the spawn returns a little earlier, as the kernel lets a
    // vfork parent go before it has closed the close-on-exec descriptors.
    auto child = spawn(Command{"/usr/bin/yes", {}}, SpawnOptions{c.stdin_mode, c.stderr_mode});
    ASSERT_TRUE(child);
    const pid_t pid = child->process->pid();
    char first[2];
    ASSERT_EQ(::read(child->stdout_fd.get(), first, sizeof first), 2);
    const std::string proc = "/proc/" + std::to_string(pid);

    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
      fds.insert(entry.path().filename().string());
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
    // "pipe" or the path a descriptor of the child refers to.
    auto target = [&](int fd) {
      std::string path = std::filesystem::read_symlink(proc + "/fd/" + std::to_string(fd)).string();
      return path.starts_with("pipe:") ? std::string("pipe") : path;
    };
    auto expected = [](Stream mode) { return std::string(mode == Stream::pipe ? "pipe" : "/dev/null"); };
    EXPECT_EQ(target(0), expected(c.stdin_mode));
    EXPECT_EQ(target(1), "pipe");
    EXPECT_EQ(target(2), expected(c.stderr_mode));

    EXPECT_EQ(status_mask(pid, "SigBlk"), 0ULL);
    EXPECT_EQ(status_mask(pid, "SigIgn") & (bit(SIGPIPE) | bit(SIGUSR2)), 0ULL);
    EXPECT_EQ(::getpgid(pid), pid);
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd").string(), cwd);
    const std::string environment = read_text(proc + "/environ");
    EXPECT_NE(environment.find(std::string("VELMORA_SPAWN_PROBE=passed on") + '\0'), std::string::npos);
  }

  ::unsetenv("VELMORA_SPAWN_PROBE");
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGUSR2, &previous_usr2, nullptr);
}

// The child's lifetime is tied to the thread that started it, not to the
// handle: once that thread ends, the child is killed.
TEST(ChildProcess, TheChildDiesWithTheThreadThatStartedIt) {
  std::shared_ptr<Process> process;
  std::thread starter([&] {
    auto child = spawn(Command{"/bin/sleep", {"30"}}, SpawnOptions{Stream::discard, Stream::discard});
    if (child) process = child->process;
  });
  starter.join();
  ASSERT_TRUE(process);
  const Exit exit = process->reap();
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_FALSE(exit.code);
}

// Started with our standard streams closed (as some session launchers do),
// the descriptors made for the child are 0, 1 and 2 themselves; it must still
// get each stream where it was asked to go.
TEST(ChildProcess, WorksWithOurStandardStreamsClosed) {
  const pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    for (int fd : {0, 1, 2}) ::close(fd);
    auto child = spawn(sh("readlink /proc/self/fd/0; printf err >&2"), SpawnOptions{Stream::discard, Stream::pipe});
    if (!child) ::_exit(10);
    char out[64] = {};
    char err[16] = {};
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(child->stdout_fd.get(), out + got, sizeof out - 1 - got)) > 0;) got += n;
    if (std::string(out) != "/dev/null\n") ::_exit(11);
    got = 0;
    for (ssize_t n; (n = ::read(child->stderr_fd.get(), err + got, sizeof err - 1 - got)) > 0;) got += n;
    if (std::string(err) != "err") ::_exit(12);
    ::_exit(child->process->reap().success() ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ChildProcess, DroppingTheHandleKillsTheWholeGroupAndReaps) {
  pid_t leader = 0;
  pid_t grandchild = 0;
  {
    auto child = spawn(sh("sleep 30 & echo $!; wait"));
    ASSERT_TRUE(child);
    leader = child->process->pid();
    char buffer[32] = {};
    ssize_t n = ::read(child->stdout_fd.get(), buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    grandchild = std::stoi(buffer);
    ASSERT_TRUE(alive(grandchild));
  }
  EXPECT_FALSE(alive(leader));
  int status = 0;
  EXPECT_EQ(::waitpid(leader, &status, WNOHANG), -1);
  // Killed; re-parented, it may linger as a zombie until its new parent reaps it.
  std::string state;
  for (int i = 0; i < 500; ++i) {
    state = process_state(grandchild);
    if (state.empty() || state == "Z") break;
    ::usleep(10'000);
  }
  EXPECT_TRUE(state.empty() || state == "Z") << state;
}

// A wait given up while the child is silent leaves the stream buffering: what
// the child then writes and its end wait in the stream for a later reader,
// and no pump waits for one meanwhile.
TEST(ChildProcess, AWaitGivenUpLeavesTheStreamBuffering) {
  asio::io_context io;
  auto child = spawn_streaming(io.get_executor(), sh("read line; printf hello; exit 4"));
  ASSERT_TRUE(child);
  auto give_up = [&]() -> asio::awaitable<void> {
    auto wait = child->events.next();
    const auto soon = async::deadline_after(std::chrono::milliseconds(10));
    auto given_up = co_await async::until(std::move(wait), soon);
    EXPECT_FALSE(given_up.has_value());
    child->stdin_fd.reset();
  };
  asio::co_spawn(io, give_up(), asio::detached);
  io.run_for(std::chrono::seconds(30));
  EXPECT_TRUE(io.stopped()) << "a pump waits for a reader";
  io.restart();
  auto collected = run(io, collect(child->events, 1024));
  ASSERT_TRUE(collected);
  EXPECT_EQ(collected->output, "hello");
  EXPECT_EQ(collected->exit.code, 4);
}

// The kernel function a process sleeps in, empty when it runs or is gone.
std::string sleeping_in(pid_t pid) { return read_text("/proc/" + std::to_string(pid) + "/wchan"); }

// The "wchar" line of /proc/<pid>/io: all a process has written so far.
std::string bytes_written(pid_t pid) {
  std::istringstream lines(read_text("/proc/" + std::to_string(pid) + "/io"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("wchar:")) return line;
  }
  return "";
}

asio::awaitable<void> pause_briefly() {
  asio::steady_timer tick(co_await asio::this_coro::executor, std::chrono::milliseconds(5));
  co_await tick.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

// However the reader leaves, every pump of the child finishes: nothing of the
// stream stays waiting on the executor, which would keep a pool that ran it
// from ever draining.
TEST(ChildProcess, EveryPumpFinishesHoweverTheReaderLeaves) {
  using Reader = asio::awaitable<void> (*)(StreamingChild&);
  struct Case {
    const char* name;
    const char* script;
    Reader reader;
  };
  const Case cases[] = {
      // A wait given up while the child is silent (as a time-out or cancel race
      // gives it up); then the child ends and its end is reported before
      // anyone waits again; the reader takes the termination and leaves.
      {"after a wait that was given up", "read line",
       [](StreamingChild& child) -> asio::awaitable<void> {
         auto wait = child.events.next();
         const auto soon = async::deadline_after(std::chrono::milliseconds(10));
         auto given_up = co_await async::until(std::move(wait), soon);
         EXPECT_FALSE(given_up.has_value());
         child.stdin_fd.reset();
         while (!child.process->exit()) co_await pause_briefly();
         for (;;) {
           auto event = co_await child.events.next();
           if (!event || event->kind == Event::Kind::terminated) break;
         }
       }},
      // A reader that stops reading a chatty child: the buffered events fill
      // the stream and the pump waits for room, the child for the pipe. The
      // pump runs on this thread between the looks, so a child that writes no
      // more while it waits on the pipe has a pump that waits too.
      {"with every buffered event unread", "exec cat /dev/zero",
       [](StreamingChild& child) -> asio::awaitable<void> {
         const pid_t pid = child.process->pid();
         std::string last;
         for (int steady = 0; steady < 20;) {
           co_await pause_briefly();
           const std::string written = bytes_written(pid);
           steady = written == last && sleeping_in(pid).find("pipe_write") != std::string::npos ? steady + 1 : 0;
           last = written;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    auto started = spawn_streaming(io.get_executor(), sh(c.script));
    ASSERT_TRUE(started);
    auto child = std::make_shared<StreamingChild>(std::move(*started));
    const std::shared_ptr<Process> process = child->process;
    auto leave = [](std::shared_ptr<StreamingChild> child, Reader reader) -> asio::awaitable<void> {
      co_await reader(*child);
      child.reset();  // the stream goes with the reader
    };
    asio::co_spawn(io, leave(std::move(child), c.reader), asio::detached);
    // Bounded only so that a failure shows as one rather than as a hang.
    io.run_for(std::chrono::seconds(30));
    EXPECT_TRUE(io.stopped()) << "a pump of the child is still waiting";
    EXPECT_TRUE(process->exit().has_value());
  }
}

TEST(ChildProcess, WritesStandardInput) {
  asio::io_context io;
  auto child = spawn_streaming(io.get_executor(), sh("cat"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(write_all(child->stdin_fd.get(), "round trip"));
  child->stdin_fd.reset();
  auto collected = run(io, collect(child->events, 1024));
  ASSERT_TRUE(collected);
  EXPECT_EQ(collected->output, "round trip");
  EXPECT_TRUE(collected->exit.success());
}

}  // namespace
}  // namespace velmora::core::child_process
