// The AT-SPI searches against a real application: a GTK window with a web view
// on a private session and accessibility bus. One hit test over the fixture
// page (target: at most 5 ms median), and content-edge collections of a 50-row
// table (target: 95 of 100 inside the 150 ms deadline; the edge counts are
// reported as counters).

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>

#include "bench_support.h"
#include "capture/accessibility/accessibility.h"
#include "capture/accessibility/content_edges.h"
#include "capture/accessibility/linux/atspi_runner.h"
#include "settings/permissions/linux/atspi_trust.h"

// Set by the build when the rig's fixture is built; otherwise looked up on PATH.
#ifndef VELMORA_ATSPI_FIXTURE
#define VELMORA_ATSPI_FIXTURE "velmora_atspi_fixture"
#endif
#ifndef VELMORA_SOURCE_DIR
#define VELMORA_SOURCE_DIR "."
#endif

namespace velmora::bench {
namespace {

using capture::accessibility::Tree;

struct Spawned {
  pid_t pid = -1;
  int out = -1;
  std::string first_line() const {
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
};

// "{fd}" in an argument stands for the write end of the output pipe.
Spawned spawn(std::vector<std::string> argv, bool accessible) {
  Spawned s;
  int fds[2];
  if (::pipe(fds) != 0) return s;
  for (auto& a : argv)
    if (auto at = a.find("{fd}"); at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
  s.pid = ::fork();
  if (s.pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    if (accessible) {
      ::unsetenv("NO_AT_BRIDGE");
      ::dup2(fds[1], 1);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  s.out = fds[0];
  return s;
}

template <class F>
auto on_tree(capture::accessibility::TreeRunner& runner, F search) {
  using T = decltype(search(std::declval<Tree&>()));
  auto answer = std::make_shared<std::promise<T>>();
  auto future = answer->get_future();
  runner.post([answer, search](Tree& tree) { answer->set_value(search(tree)); });
  return future.get();
}

struct Rig {
  Spawned fixture;
  std::shared_ptr<capture::accessibility::TreeRunner> runner;
  std::optional<platform::types::Rect> frame;
};

// One bus for the process; one fixture window per page, started on first use.
Rig* rig_for(const char* page) {
  static bool bus = [] {
    if (!start_xvfb("1280x800x24")) return false;
    Spawned daemon = spawn({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, false);
    std::string address = daemon.first_line();
    if (address.empty()) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }();
  static std::map<std::string, std::unique_ptr<Rig>> rigs;
  if (!bus) return nullptr;
  if (auto known = rigs.find(page); known != rigs.end()) return known->second.get();
  // A rig that did not start is remembered as none, so later runs skip too.
  auto& rig = rigs[page];
  rig = std::make_unique<Rig>();
  auto failed = [&rig]() -> Rig* {
    rig.reset();
    return nullptr;
  };
  rig->fixture = spawn({VELMORA_ATSPI_FIXTURE, std::string(VELMORA_SOURCE_DIR "/tests/fixtures/accessibility/") + page},
                       true);
  if (rig->fixture.first_line() != "ready") return failed();
  auto trust = std::make_shared<settings::permissions::linux_platform::AtspiTrust>();
  if (!trust->request()) return failed();
  rig->runner = capture::accessibility::linux::start_atspi_runner(trust);
  for (int i = 0; i < 50 && !rig->frame; ++i) {
    rig->frame = on_tree(*rig->runner, [pid = rig->fixture.pid](Tree& tree) -> std::optional<platform::types::Rect> {
      auto app = tree.application(pid);
      if (!app) return std::nullopt;
      auto windows = tree.copy_children(app, capture::accessibility::ChildList::windows, 1);
      if (!windows || windows->empty()) return std::nullopt;
      return tree.frame(windows->front());
    });
    if (!rig->frame) ::usleep(100'000);
  }
  return rig->frame ? rig.get() : failed();
}

void BM_HitTestFixtureButton(benchmark::State& state) {
  Rig* rig = rig_for("page.html");
  if (rig == nullptr) {
    state.SkipWithError("no accessibility rig");
    return;
  }
  capture::display_tracker::AccessibilityHitTestRequest request{"D", "1", *rig->frame, rig->fixture.pid, 1, {120, 124}};
  std::int64_t hits = 0;
  for (auto _ : state) {
    auto element = on_tree(*rig->runner, [&](Tree& tree) { return capture::accessibility::hit_test_element(tree, request); });
    hits += element ? 1 : 0;
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_HitTestFixtureButton)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ContentEdgesOfFiftyRows(benchmark::State& state) {
  Rig* rig = rig_for("table50.html");
  if (rig == nullptr) {
    state.SkipWithError("no accessibility rig");
    return;
  }
  platform::types::WindowInfo window{"1", "D", rig->fixture.pid, "fixture", "table", *rig->frame, 0, 0, true};
  std::int64_t runs = 0, in_time = 0, edges = 0;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    auto found = on_tree(*rig->runner, [&](Tree& tree) { return capture::accessibility::content_edges::collect(tree, window); });
    bool on_time = std::chrono::steady_clock::now() - started <= capture::accessibility::content_edges::kCollectDeadline;
    ++runs;
    in_time += found && on_time ? 1 : 0;
    edges = found ? static_cast<std::int64_t>(found->edges.size()) : edges;
  }
  state.counters["within_deadline_share"] = runs ? static_cast<double>(in_time) / static_cast<double>(runs) : 0;
  state.counters["edges"] = static_cast<double>(edges);
}
BENCHMARK(BM_ContentEdgesOfFiftyRows)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace velmora::bench
