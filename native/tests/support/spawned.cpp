/*
 * Starts helper programs for tests and collects their results. Both ways in, the owning object and
 * the run-to-completion function, go through one spawn helper that gives the child a minimal
 * environment naming the display, and through one reaping helper that turns the wait status into
 * an exit code. The window manager check builds on the second by polling a command's output.
 */
#include "support/spawned.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace velmora::native::testing {
namespace {

pid_t spawn(std::vector<std::string>& args, const std::string& display, int out_fd) {
  std::vector<std::string> env{"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Gives the exit code, or -1 for a child ended by a signal. If waitpid fails for a reason other
// than EINTR, status keeps its initial -1, which does not count as a normal exit either.
int reap(pid_t pid) {
  int status = -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Spawned::Spawned(std::vector<std::string> args, const std::string& display) : pid_(spawn(args, display, -1)) {}

Spawned::~Spawned() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGTERM);
    wait();
  }
}

int Spawned::wait() {
  if (pid_ <= 0 || reaped_) return -1;
  // Set before the wait, so that a second wait returns -1 and neither kill nor the destructor
  // signals a pid the system may have given to another process.
  reaped_ = true;
  return reap(pid_);
}

void Spawned::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

std::string output_of(std::vector<std::string> args, const std::string& display) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = spawn(args, display, fds[1]);
  // The child now holds the write end as its stdout. Keeping this copy open would stop read from
  // ever returning 0, and the loop below would hang.
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (pid > 0) reap(pid);
  return out;
}

bool wait_for_window_manager(const std::string& display) {
  // 1,200 attempts with 50 ms pauses give about a minute, plus the time xprop itself takes.
  for (int attempt = 0; attempt < 1200; ++attempt) {
    if (output_of({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display).find("window id") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace velmora::native::testing
