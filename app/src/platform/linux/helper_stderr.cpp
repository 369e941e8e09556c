/*
 * Cuts a stream of bytes into log lines, limiting their length and rate. `feed` gathers masked
 * bytes up to a line feed, `end_line` sends or counts the line, and the count goes out when a
 * later line opens a new window or at `finish`. The state has no lock, so calls on one object must
 * not overlap.
 */
#include "platform/linux/helper_stderr.h"

#include "core/log.h"

namespace velmora::platform::linux {

namespace {

void log_helper_line(pid_t pid, const HelperStderr::Line& line) {
  const std::string helper = std::to_string(pid);
  if (line.dropped > 0) {
    core::log::line("helper-stderr-dropped", {{"pid", helper}, {"lines", std::to_string(line.dropped)}});
  } else if (line.truncated) {
    core::log::line("helper-stderr", {{"pid", helper}, {"line", line.text}, {"truncated", "1"}});
  } else {
    core::log::line("helper-stderr", {{"pid", helper}, {"line", line.text}});
  }
}

// Control bytes (a terminal's escapes among them) never reach the log as such.
char masked_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f ? '?' : c;
}

}  // namespace

HelperStderr::HelperStderr(pid_t pid, Limits limits, Sink sink) : limits_(limits), sink_(std::move(sink)) {
  if (!sink_) sink_ = [pid](const Line& line) { log_helper_line(pid, line); };
}

HelperStderr::~HelperStderr() {
  if (sink_ && !finished_) finish();
}

void HelperStderr::feed(std::string_view chunk, Clock::time_point now) {
  finished_ = false;
  for (char c : chunk) {
    if (c == '\n') {
      end_line(now);
      continue;
    }
    pending_ = true;
    if (c == '\r') continue;
    // With the default 512, a 600-byte line keeps its first 512 bytes and is marked cut; one of
    // exactly 512 is not.
    if (line_.size() < limits_.line_bytes) {
      line_ += masked_byte(c);
    } else {
      cut_ = true;
    }
  }
}

void HelperStderr::finish(Clock::time_point now) {
  if (pending_) end_line(now);
  report_dropped();
  finished_ = true;
}

void HelperStderr::end_line(Clock::time_point now) {
  Line line{std::move(line_), cut_, 0};
  // A moved-from string has no specified content, so it is emptied before the next line.
  line_.clear();
  cut_ = false;
  pending_ = false;
  if (line.text.empty()) return;
  if (now - window_start_ >= limits_.window) {
    report_dropped();
    window_start_ = now;
    in_window_ = 0;
  }
  // Of 40 lines in one default window, 32 go out and 8 are counted.
  if (in_window_ >= limits_.lines_per_window) {
    ++dropped_;
    return;
  }
  ++in_window_;
  sink_(line);
}

void HelperStderr::report_dropped() {
  if (dropped_ == 0) return;
  sink_(Line{{}, false, dropped_});
  dropped_ = 0;
}

}  // namespace velmora::platform::linux
