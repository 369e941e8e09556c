/*
 * Starts a child with its standard input and output on pipes, feeds it the given input and gathers
 * what it prints. Its environment is the parent's with the caller's changes laid over it. A poll
 * loop runs until the output reaches end of file, and only then is the child reaped for its exit
 * status.
 */
#include "support/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>

extern char** environ;

namespace velmora::native::testing {

HelperRun run_helper(const std::vector<std::string>& arguments, const HelperOptions& options) {
  return run_helper_binary(VELMORA_NATIVE_BINARY, arguments, options);
}

HelperRun run_helper_binary(const std::string& binary, const std::vector<std::string>& arguments,
                            const HelperOptions& options) {
  // Writing to a child that has closed its input then fails with EPIPE instead of ending the test
  // process. The setting stays in force after the call.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the spare pipe ends out of the child, which would never see end of file on
  // its input if it held the write end itself. The copies made by dup2 below do not carry the
  // flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};

  // Keyed by name, so an override replaces the inherited value instead of adding a second entry.
  std::map<std::string, std::string> env_map;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env_map[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : options.env) {
    if (value.empty()) env_map.erase(key);
    else env_map[key] = value;
  }
  std::vector<std::string> env_text;
  for (const auto& [key, value] : env_map) env_text.push_back(key + "=" + value);
  // These pointers borrow from env_text, which must not change until the spawn is done.
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!options.error_path.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  // Our own SIGPIPE is ignored, and an ignored signal survives exec: a child
  // without a reader gets the default back, as it would from any parent.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.close_output) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. If it kept the write end of the output, the read below
  // would never reach end of file.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return {};
  }

  HelperRun run;
  if (options.close_output) {
    // This was the last read end, so a write by the child now raises SIGPIPE. The -1 also keeps
    // the loop below from running.
    close(out[0]);
    out[0] = -1;
  }
  std::size_t written = 0;
  int in_fd = in[1];
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  while (out[0] >= 0) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, in_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write ends the input but not the collecting of output.
      if (n < 0 || written == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    // A hang-up counts as readable, because the last bytes may still be in the pipe; read returns
    // 0 only after they are taken.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0) {
        run.out.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out[0] >= 0) close(out[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1, the same status as one that could not be started.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

}  // namespace velmora::native::testing
