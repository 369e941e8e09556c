#include "core/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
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

TEST(ChildProcess, MissingProgramFailsToSpawn) {
  EXPECT_EQ(spawn(Command{"/nonexistent/velmora-native", {}}).error(), ChildError::spawn_failed);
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
