/*
 * Runs a PulseAudio daemon in a temporary folder and points the environment at it, so that the
 * pactl and paplay children reach this server. The constructor starts the daemon and polls until
 * it answers; if the tools are missing or no answer comes, pid_ ends up as -1 and running() is
 * false. Tones come from looping shell children, which the destructor stops before the server and
 * its folder go. The environment belongs to the whole process, so only one instance should be
 * alive at a time.
 */
#include "support/pulse_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

extern char** environ;

namespace velmora::native::testing {
namespace {

// Standard output goes to out_fd when one is given and is otherwise discarded, as standard error
// is. Returns -1 when the program cannot be started.
pid_t spawn(std::vector<std::string> args, int out_fd = -1, bool own_group = false) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which the kill(-p) in the destructor depends
    // on.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool installed(const char* tool) {
  for (const char* dir : {"/usr/bin/", "/bin/"}) {
    if (access((std::string(dir) + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

PulseServer::PulseServer() {
  if (!installed("pulseaudio") || !installed("pactl")) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-pulse.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  const std::string socket = folder_ + "/native";
  address_ = "unix:" + socket;
  // The server keeps its pid file and cookie in this test's own folders.
  setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
  setenv("PULSE_STATE_PATH", folder_.c_str(), 1);
  setenv("PULSE_COOKIE", (folder_ + "/cookie").c_str(), 1);
  // Without daemonizing, the spawned pid is the server itself and can be signalled and reaped. The
  // idle time of -1 keeps it from quitting while no client is connected.
  pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-F", "/dev/null",
                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                "--load=module-null-sink sink_name=velmora_null"});
  // Has to come before the polling, since the pactl child finds the server through the environment
  // it inherits.
  setenv("PULSE_SERVER", address_.c_str(), 1);
  if (pid_ <= 0) return;
  // 100 tries with 50 ms after each allow about 5 seconds, plus the time pactl takes.
  for (int i = 0; i < 100; ++i) {
    if (pactl({"info"})) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A server that never answered is stopped and reaped here, and resetting pid_ keeps the
  // destructor from signalling it again.
  kill(pid_, SIGTERM);
  reap(pid_);
  pid_ = -1;
}

PulseServer::~PulseServer() {
  for (pid_t p : players_) {
    kill(-p, SIGTERM);  // the loop and the player it runs
    reap(p);
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    reap(pid_);
  }
  unsetenv("PULSE_SERVER");
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

std::optional<std::string> PulseServer::pactl(const std::vector<std::string>& arguments) const {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::vector<std::string> args{"pactl"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(args, fds[1]);
  // The parent's write end must be closed before the loop, or read would never report end of file.
  // After a failed spawn it also makes the loop end at once, and the pid is checked afterwards.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (pid <= 0 || reap(pid) != 0) return std::nullopt;
  return out;
}

bool PulseServer::play_tone(double amplitude, double seconds) {
  // A raw float file: paplay reads it with the format given on its command line.
  const std::string path = folder_ + "/tone-" + std::to_string(players_.size()) + ".raw";
  {
    // The inner block closes the stream, so the samples are in the file before the player opens
    // it.
    std::ofstream out(path, std::ios::binary);
    // One second is 48,000 frames, and a 1 kHz wave repeats every 48 of them. The same value is
    // written for left and right, 8 bytes a frame.
    const long frames = std::lround(48000 * seconds);
    for (long i = 0; i < frames; ++i) {
      const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0));
      out.write(reinterpret_cast<const char*>(&v), sizeof v);
      out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  // Played over and over until the server ends, so a slow test cannot outlast
  // it; a player that a busy server turns away is started again.
  const pid_t pid = spawn({"sh", "-c",
                           "while :; do paplay --raw --format=float32le --rate=48000 --channels=2 \"$0\" || sleep 0.1; done",
                           path},
                          -1, true);
  if (pid <= 0) return false;
  // The destructor stops what is listed here. The list's size also names the next file:
  // tone-0.raw, then tone-1.raw.
  players_.push_back(pid);
  return true;
}

}  // namespace velmora::native::testing
