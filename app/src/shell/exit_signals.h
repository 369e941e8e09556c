#pragma once
// The signals that ask a process to end (SIGTERM from a session's log-out or
// `kill`, SIGINT, SIGHUP) take the application's orderly exit instead of the
// default death: queued history writes and settings saves flush, helpers end,
// a running recording stops and finalises. GLib turns a signal into a dispatch
// of the default main context, so `ending` runs on the main thread and may do
// anything a Quit does.
//
// The first signal also gives the three back to their default action: a second
// one, for an exit that takes too long for whoever sent it, ends the process at
// once, also after the main loop stopped (while the pools flush their work).

#include <functional>
#include <vector>

namespace velmora::shell {

class ExitSignals {
 public:
  // Called once, with the signal's number.
  using Ending = std::function<void(int signal)>;

  explicit ExitSignals(Ending ending);
  ~ExitSignals();
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  static const std::vector<int>& handled();

 private:
  static int on_signal(void* data, int signal);
  void release();

  Ending ending_;
  std::vector<unsigned> sources_;
};

}  // namespace velmora::shell
