#pragma once
// Shared by the benchmarks: a private Xvfb, programs run and timed beside our
// own code in the same run, scratch folders, and where velmora-native lies.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::bench {

// Starts Xvfb with one screen of `size` (e.g. "1920x1080x24"), kept for the
// process's life, and points DISPLAY at it. False when it did not start.
inline bool start_xvfb(const char* size) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], 3);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", size,
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (pid < 0 || number.empty()) return false;
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  return true;
}

// Runs `argv` (looked up on PATH) with standard output sent to `out` (a path,
// /dev/null by default) and waits; true when it exited 0. `cpu_ms`, when given,
// gets the user and system time the program used.
inline bool run(const std::vector<std::string>& argv, const std::string& out = "/dev/null",
                const std::string& in = "/dev/null", double* cpu_ms = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  if (cpu_ms) {
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    *cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A benchmark body that runs one program per iteration; the run fails the
// benchmark when the program does. Besides the wall time it reports the
// program's own processor time per run (`child_cpu_ms`): on a loaded machine
// the wall time is mostly waiting for a core.
inline void time_program(benchmark::State& state, const std::vector<std::string>& argv,
                         const std::string& out = "/dev/null", const std::string& in = "/dev/null") {
  double total_cpu_ms = 0;
  for (auto _ : state) {
    double cpu_ms = 0;
    if (!run(argv, out, in, &cpu_ms)) {
      state.SkipWithError(("failed: " + argv[0]).c_str());
      break;
    }
    total_cpu_ms += cpu_ms;
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(total_cpu_ms, benchmark::Counter::kAvgIterations);
}

// Processor time (user + system) of this process's children that have been
// waited for: helpers our own code starts and reaps count here, so the
// difference over a loop is what they cost.
inline double reaped_children_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline bool have_program(const std::string& name) { return run({"sh", "-c", "command -v " + name}); }

// A fresh folder under `base` (the temporary folder by default), removed at exit.
class Scratch {
 public:
  explicit Scratch(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / "velmora-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One scratch folder per benchmark program, removed at exit: fixtures that are
// left alive on purpose (their threads and stores are never torn down) keep
// their files here rather than in a folder of their own that nothing removes.
inline const Scratch& scratch_removed_at_exit() {
  static const Scratch folder;
  return folder;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// velmora-native of the same build: bench/ lies beside bin/.
inline std::string native_helper() {
  if (const char* env = std::getenv("VELMORA_BENCH_HELPER")) return env;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "velmora-native";
  self[n] = '\0';
  return (std::filesystem::path(self).parent_path().parent_path() / "bin" / "velmora-native").string();
}

}  // namespace velmora::bench
