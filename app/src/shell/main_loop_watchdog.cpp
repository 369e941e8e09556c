/*
 * Replaces the poll function of GLib's default main context, so the time between two polls can be
 * measured as one dispatch. timed_poll() closes the running measurement, lets the previous
 * function poll, then opens the next. Activity objects feed labels and times into the installed
 * Watchdog, whose end() checks the dispatch against the threshold and passes a long one to the
 * sink or the log. install() must run on the thread that polls, because it records that thread's
 * id and CPU accounting.
 */
#include "shell/main_loop_watchdog.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/unique_fd.h"
#include "shell/main_loop_stacks.h"

namespace velmora::shell::main_loop_watchdog {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::size_t kNamed = 3;


struct SchedTimes {
  nanoseconds on_cpu{0};
  nanoseconds queued{0};
};

// Everything below is touched on the main thread only, once installed.
struct Watchdog {
  milliseconds threshold;
  Sink sink;
  GPollFunc previous = nullptr;
  std::thread::id thread;
  // The main thread's own /proc schedstat: time on a CPU, then time runnable
  // on a run queue, both in nanoseconds.
  core::UniqueFd schedstat;

  bool dispatching = false;
  Clock::time_point dispatch_start{};
  SchedTimes at_start{};
  std::vector<std::pair<std::string, nanoseconds>> finished;
  // Points into live Activity objects, which remove themselves on destruction.
  std::vector<const std::pair<std::string, Clock::time_point>*> open;

  // Reads the first two numbers: "1200 300 7" gives 1200 ns on a CPU and 300 ns queued. Without a
  // readable file both are zero, so nothing is taken off the wall time.
  SchedTimes sched_times() const {
    if (!schedstat) return {};
    char text[128];
    ssize_t n = ::pread(schedstat.get(), text, sizeof text - 1, 0);
    if (n <= 0) return {};
    const char* p = text;
    const char* end = text + n;
    long long fields[2] = {0, 0};
    for (long long& field : fields) {
      while (p < end && *p == ' ') ++p;
      auto [next, ec] = std::from_chars(p, end, field);
      if (ec != std::errc()) return {};
      p = next;
    }
    return {nanoseconds{fields[0]}, nanoseconds{fields[1]}};
  }

  void begin() {
    main_loop_stacks::begin();
    dispatching = true;
    dispatch_start = Clock::now();
    at_start = sched_times();
    finished.clear();
  }

  void end() {
    if (!dispatching) return;
    // Stops sampling before the report is built; the samples stay available for print() below.
    main_loop_stacks::stop();
    dispatching = false;
    const Clock::time_point now = Clock::now();
    const SchedTimes at_end = sched_times();
    // For 80 ms of wall time with 10 ms queued and 20 ms on a CPU, busy is 70 ms and waited is 50
    // ms.
    const nanoseconds busy = (now - dispatch_start) - (at_end.queued - at_start.queued);
    if (busy <= threshold) return;
    const nanoseconds on_cpu = schedstat ? at_end.on_cpu - at_start.on_cpu : busy;
    auto named = finished;
    // An activity is still open here when a nested loop polls inside it; only its share of this
    // dispatch counts.
    for (const auto* activity : open)
      named.emplace_back(activity->first + "(open)", now - std::max(activity->second, dispatch_start));
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string what;
    for (std::size_t i = 0; i < named.size() && i < kNamed; ++i) {
      if (!what.empty()) what += ',';
      what += named[i].first + "=" + std::to_string(duration_cast<milliseconds>(named[i].second).count()) + "ms";
    }
    Stall stall{duration_cast<milliseconds>(busy), duration_cast<milliseconds>(std::max(busy - on_cpu, nanoseconds{0})),
                what.empty() ? std::string("unlabelled") : std::move(what)};
    if (sink) {
      sink(stall);
    } else {
      core::log::line("main-thread-stall", {{"ms", std::to_string(stall.busy.count())},
                                            {"waited", std::to_string(stall.waited.count())},
                                            {"what", stall.what}});
      main_loop_stacks::print();
    }
  }

  // Sums repeats of a label, so many short runs can outrank one long one. Nested activities each
  // count their full wall time, so the totals may exceed busy.
  void add(std::string label, nanoseconds spent) {
    for (auto& [name, total] : finished) {
      if (name == label) {
        total += spent;
        return;
      }
    }
    finished.emplace_back(std::move(label), spent);
  }
};

std::atomic<Watchdog*> g_watchdog{nullptr};

Watchdog* on_main() {
  Watchdog* watchdog = g_watchdog.load(std::memory_order_acquire);
  return watchdog != nullptr && watchdog->thread == std::this_thread::get_id() ? watchdog : nullptr;
}

// GPollFunc carries no user data, hence the global. A nested loop also polls through here, which
// splits the outer dispatch into separately measured pieces.
gint timed_poll(GPollFD* fds, guint count, gint timeout) {
  Watchdog* watchdog = g_watchdog.load(std::memory_order_acquire);
  watchdog->end();
  gint ready = watchdog->previous(fds, count, timeout);
  watchdog->begin();
  return ready;
}

}  // namespace

void install(milliseconds threshold, Sink sink) {
  // A second install is ignored; the first threshold and sink stay.
  if (g_watchdog.load() != nullptr) return;
  auto* watchdog = new Watchdog{};
  watchdog->threshold = threshold;
  watchdog->sink = std::move(sink);
  watchdog->thread = std::this_thread::get_id();
  // thread-self resolves to the thread that opens it, and the descriptor keeps naming that thread.
  watchdog->schedstat = core::UniqueFd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC));
  watchdog->previous = g_main_context_get_poll_func(nullptr);
  // Stored before the poll function is switched, since timed_poll() dereferences it unchecked.
  g_watchdog.store(watchdog, std::memory_order_release);
  g_main_context_set_poll_func(nullptr, timed_poll);
  main_loop_stacks::start();
}

bool install_from_environment() {
  const char* text = std::getenv("VELMORA_MAIN_STALL_MS");
  if (text == nullptr) return false;
  std::string_view value(text);
  int ms = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
  // The whole text has to be a number: "50" installs, while "50ms", "0" and "-5" do not.
  if (ec != std::errc() || end != value.data() + value.size() || ms <= 0) return false;
  install(milliseconds(ms));
  return true;
}

void uninstall() {
  Watchdog* watchdog = g_watchdog.exchange(nullptr);
  if (watchdog == nullptr) return;
  g_main_context_set_poll_func(nullptr, watchdog->previous);
  delete watchdog;
}

Activity::Activity(std::string_view kind, std::string_view name) { open(kind, name, -1); }

Activity::Activity(std::string_view kind, const std::source_location& from) {
  // Skips building the label when nothing is installed. Relaxed order is enough for a null test;
  // on_main() loads again with acquire before reading any field.
  if (g_watchdog.load(std::memory_order_relaxed) == nullptr) return;
  std::string_view file = from.file_name();
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  open(kind, file, static_cast<int>(from.line()));
}

void Activity::open(std::string_view kind, std::string_view name, int line) {
  Watchdog* watchdog = on_main();
  if (watchdog == nullptr) return;
  // Stays false off the main thread or without a watchdog, which makes the destructor a no-op.
  timed_ = true;
  entry_.first.append(kind).append(":").append(name);
  if (line >= 0) entry_.first.append(":").append(std::to_string(line));
  entry_.second = Clock::now();
  watchdog->open.push_back(&entry_);
}

Activity::~Activity() {
  if (!timed_) return;
  Watchdog* watchdog = on_main();
  if (watchdog == nullptr) return;
  // Unlisted before its label is moved out below, so the list holds no emptied or dead entry.
  std::erase(watchdog->open, &entry_);
  // Only the part inside the current dispatch: a nested loop polled meanwhile.
  const Clock::time_point start = entry_.second;
  // Started at 0 ms, with the current dispatch begun at 30 ms and the end at 50 ms, it adds 20 ms.
  const Clock::time_point from = watchdog->dispatching ? std::max(start, watchdog->dispatch_start) : start;
  watchdog->add(std::move(entry_.first), Clock::now() - from);
}

}  // namespace velmora::shell::main_loop_watchdog
