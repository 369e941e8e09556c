#pragma once
// The helper's standard error as lines of the app's own log. velmora-native
// writes its diagnostics there ("velmora-native portal-screenshot-failed ..."),
// and a failed capture is only understood with them. What the helper writes
// is not trusted: a line is cut at a length, control bytes are masked, and only
// so many lines go out per window of time, the rest counted and reported in
// one line; nothing of it is kept but the line being read.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::platform::linux {

class HelperStderr {
 public:
  using Clock = std::chrono::steady_clock;
  // One line as it goes out, or (no text, `dropped` > 0) the count of lines dropped since the last report.
  struct Line {
    std::string text;
    bool truncated = false;
    std::size_t dropped = 0;
    bool operator==(const Line&) const = default;
  };
  using Sink = std::function<void(const Line&)>;

  struct Limits {
    std::size_t line_bytes = 512;       // a longer line is cut, and says so
    std::size_t lines_per_window = 32;  // more within one window are dropped and counted
    Clock::duration window = std::chrono::seconds(1);
  };

  // `pid` names the helper in every line; lines go to core::log::line.
  explicit HelperStderr(pid_t pid) : HelperStderr(pid, Limits{}, {}) {}
  // A `sink` instead of the log, for tests.
  HelperStderr(pid_t pid, Limits limits, Sink sink);
  HelperStderr(HelperStderr&&) = default;
  HelperStderr& operator=(HelperStderr&&) = default;
  // Ends a last line without its line feed and reports what was dropped.
  ~HelperStderr();

  // Takes one chunk of the helper's standard error as it was read.
  void feed(std::string_view chunk, Clock::time_point now = Clock::now());
  // What `~HelperStderr` does; later chunks start anew.
  void finish(Clock::time_point now = Clock::now());

 private:
  void end_line(Clock::time_point now);
  void report_dropped();

  Limits limits_;
  Sink sink_;
  std::string line_;       // at most limits_.line_bytes
  bool cut_ = false;       // the current line passed its length
  bool pending_ = false;   // bytes of a line were read since its start
  Clock::time_point window_start_{};
  std::size_t in_window_ = 0;
  std::size_t dropped_ = 0;
  bool finished_ = false;  // nothing to report at destruction
};

}  // namespace velmora::platform::linux
