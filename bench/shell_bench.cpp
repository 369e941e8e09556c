// The desktop shell's speed and memory: start-up to the first page script, one
// invoke round trip, and the memory of one window over all its processes.
// Runs under its own Xvfb; never part of the test pass.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/application.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

pid_t g_xvfb = -1;  // a child of ours, but no part of the window's memory

// Forks Xvfb, learns its display number through a pipe and points this process's environment at
// it. It must run before GTK opens a display, because DISPLAY and GDK_BACKEND are read at that
// moment.
bool start_xvfb() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  // The death signal ends Xvfb when the benchmark dies, even by a crash. Descriptor 3 is the one
  // named after -displayfd, so the pipe's write end has to sit exactly there when Xvfb starts.
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], 3);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  g_xvfb = pid;
  std::string number;
  // Xvfb writes its number and a newline once it is up, so this read is also the wait for
  // readiness: "99\n" becomes DISPLAY ":99". The parent has closed its own write end first;
  // otherwise the read would hang instead of seeing end of file when the child exits early.
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  // No digits means the child ended without reporting a display, for example through the exit with
  // 127 when Xvfb is not installed.
  if (number.empty()) return false;
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  return true;
}

constexpr std::string_view kPage = R"HTML(<!doctype html><html><body><script src="/bench.js"></script></body></html>)HTML";
// The page awaits each ping before sending the next, so the times are single round trips, not
// throughput. With 2000 sorted times the median is the one at index 1000 and the p99 the one at
// index 1980. 'started' marks the launch and 'done' carries the figures back to measure().
constexpr std::string_view kScript = R"JS(
  const ipc = window.__VELMORA_IPC__;
  ipc.invoke('started', {}).then(async () => {
    const times = [];
    const begin = performance.now();
    for (let i = 0; i < 2000; i += 1) {
      const t0 = performance.now();
      await ipc.invoke('ping', { i });
      times.push(performance.now() - t0);
    }
    // The page clock is coarse (about 1 ms), so the mean over the run is the
    // finer figure; the median shows the typical call is not slower than that.
    const meanMs = (performance.now() - begin) / times.length;
    times.sort((a, b) => a - b);
    await ipc.invoke('done', { medianMs: times[times.length >> 1], meanMs, p99Ms: times[Math.floor(times.length * 0.99)] });
  });
)JS";

// The figures stay 0 when measure() returns early, so a row of zeros means that the shell or its
// window was not created.
struct Run {
  double launch_ms = 0;
  double invoke_median_ms = 0;
  double invoke_p99_ms = 0;
  double invoke_mean_ms = 0;
  double create_ms = 0;  // GTK, folders and the web context, before any window
  double pss_mib = 0;
};

// Pss splits each shared page among the processes mapping it, so the values can be added over a
// tree without counting shared libraries twice. The number is in KiB; a process that has gone or
// cannot be read counts as 0.
double pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4));
  }
  return 0;
}

// This process and every process below it (the web and network processes).
double tree_pss_mib() {
  std::vector<pid_t> tree{::getpid()};
  // The list grows while it is walked: children of entry 0 are appended, then searched for their
  // own children. An index is used because push_back may move the elements.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      // The name in /proc/<pid>/stat may itself hold spaces and parentheses, so fields are counted
      // from the last ')'. In "123 (a b) S 45" the text from close + 2 is "S 45", giving the state
      // and then the parent.
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 2));
      char state;
      pid_t ppid;
      fields >> state >> ppid;
      pid_t pid = std::stoi(name);
      // Skipping Xvfb here also keeps out anything below it, since only listed processes are
      // searched for children.
      if (ppid == tree[i] && pid != g_xvfb && std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
      }
    }
  }
  double total = 0;
  for (pid_t pid : tree) {
    double kib = pss_kib(pid);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    std::fprintf(stderr, "shell_bench pss process=%s mib=%.1f\n", name.c_str(), kib / 1024.0);
    total += kib;
  }
  return total / 1024.0;
}

Run measure() {
  Run run;
  std::string home = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  ::mkdtemp(home.data());
  // One start point serves both figures, so launch_ms includes create_ms.
  auto start = Clock::now();
  shell::ShellOptions options;
  options.app_assets = [](std::string_view path) -> std::optional<shell::ServedAsset> {
    if (path.empty() || path == "/" || path == "/index.html") return shell::ServedAsset{std::string(kPage), "text/html", {}};
    if (path == "/bench.js") return shell::ServedAsset{std::string(kScript), "text/javascript", {}};
    return std::nullopt;
  };
  auto app = shell::Application::create(
      std::move(options), {home + "/config", home + "/data", home + "/cache"});
  if (!app) return run;
  run.create_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  bool done = false;
  (*app)->set_command_handler([&](velmora::bridge::CommandRequest request) {
    // The page's first command proves that its script is running, which is where the launch ends.
    // A ping matches neither name and goes straight to the reply, so it costs little more than the
    // trip itself.
    if (request.name == "started") {
      run.launch_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    } else if (request.name == "done") {
      run.invoke_median_ms = request.args.value("medianMs", 0.0);
      run.invoke_p99_ms = request.args.value("p99Ms", 0.0);
      run.invoke_mean_ms = request.args.value("meanMs", 0.0);
      done = true;
    }
    // Each command gets an answer, 'ping' included, because the script awaits every call and would
    // stop at the first one left open.
    request.respond({true, nullptr});
  });
  shell::WindowOptions window;
  window.label = "bench";
  auto created = (*app)->create_window(window);
  if (!created) return run;
  (*created)->show();
  while (!done) g_main_context_iteration(nullptr, TRUE);
  // Memory is read while the window and its web processes are still alive, after the 2000 calls.
  // The reset below would take them away.
  run.pss_mib = tree_pss_mib();
  // The application goes before its config, data and cache folders are deleted from under it.
  app->reset();
  std::filesystem::remove_all(home);
  return run;
}

// One process can build the shell once (GTK opens its display once), so the
// launch figure is one sample: run the binary several times for a median.
void BM_ShellWindow(benchmark::State& state) {
  Run run;
  for (auto _ : state) run = measure();
  state.counters["launch_to_first_script_ms"] = run.launch_ms;
  state.counters["invoke_round_trip_median_ms"] = run.invoke_median_ms;
  state.counters["invoke_round_trip_p99_ms"] = run.invoke_p99_ms;
  state.counters["invoke_round_trip_mean_ms"] = run.invoke_mean_ms;
  state.counters["window_pss_mib"] = run.pss_mib;
  state.counters["shell_create_ms"] = run.create_ms;
}
BENCHMARK(BM_ShellWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!start_xvfb()) {
    std::fputs("shell_bench: Xvfb did not start\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
