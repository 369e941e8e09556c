#pragma once
// Times every dispatch of the GTK main loop and reports the ones that keep the
// loop from answering: windows, menus and page replies all wait while one runs.
//
// A dispatch is the time from one poll of the default main context to the next.
// Time the main thread spent runnable but waiting for a CPU (a loaded machine)
// is taken off, so what is left is work or waiting the dispatch did itself; of
// that, the time off a CPU is waiting: for a file, a lock, a child, the bus or
// the X server.
// What ran is named by the activities open during the dispatch: a command, a
// posted task (by the place that posted it), a GDK event, a window's frame.
//
// Off unless installed; the test environment installs it through
// VELMORA_MAIN_STALL_MS, prints every `main-thread-stall` line and fails on
// one whose waiting alone is longer than a loaded machine explains.

#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::shell::main_loop_watchdog {

struct Stall {
  std::chrono::milliseconds busy;
  // The part of `busy` the main thread spent off a CPU, blocked.
  std::chrono::milliseconds waited;
  // The longest activities of the dispatch, "name=<ms>ms" joined by commas, or
  // "unlabelled".
  std::string what;
};
using Sink = std::function<void(const Stall&)>;

// Called on the main thread, before its loop runs. Without a sink each stall is
// one `main-thread-stall ms=<n> waited=<n> what=<...>` line on standard error.
void install(std::chrono::milliseconds threshold, Sink sink = {});
// Installs with the threshold VELMORA_MAIN_STALL_MS names (whole milliseconds);
// nothing (false) when it is unset or not a positive number.
bool install_from_environment();
// Gives the main context its own poll back (tests).
void uninstall();

// One named piece of main-thread work, from construction to destruction. Costs
// one branch while no watchdog is installed; ignored off the main thread.
class Activity {
 public:
  Activity(std::string_view kind, std::string_view name);
  // Named "<kind>:<file>:<line>", the file without its folders.
  Activity(std::string_view kind, const std::source_location& from);
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

 private:
  void open(std::string_view kind, std::string_view name, int line);

  bool timed_ = false;
  // Its label and start; the watchdog lists it while it is open.
  std::pair<std::string, std::chrono::steady_clock::time_point> entry_;
};

}  // namespace velmora::shell::main_loop_watchdog
