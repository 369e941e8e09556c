/*
 * Starts an Xvfb server on a display number it picks itself and learns that number through a pipe.
 * The constructor leaves the display name empty on failure, which is how callers see that nothing
 * is running. The destructor ends and reaps the server even when no number arrived.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

extern char** environ;

namespace velmora::native::testing {

Xvfb::Xvfb() {
  if (access("/usr/bin/Xvfb", X_OK) != 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  // Only the read end is closed on exec. The write end must survive into Xvfb, which is told its
  // descriptor number through -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string displayfd = std::to_string(fds[1]);
  std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", displayfd, "-nolisten", "tcp", "-noreset",
                                "-screen", "0", "640x480x24"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 s limit applies to each byte. A timeout, end of file or line feed ends the loop; with
  // this process's write end closed, a server that dies early shows up as end of file.
  while (poll(&p, 1, 10'000) > 0) {
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace velmora::native::testing
