#pragma once
// The two standard-error lines of a completed stop: where the stop spent its
// time, and how long the screen stream took to stop. Nothing reads them back;
// a lost line changes nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "recording/recording_detach_timing.h"

namespace velmora::native::recording {

// Uptime stamps (nanoseconds) and step durations (milliseconds) of one stop.
struct StopMergeTimes {
  std::uint64_t started_at_ns = 0;
  std::uint64_t merge_started_at_ns = 0;
  std::uint64_t merge_ended_at_ns = 0;
  std::uint64_t validation_ended_at_ns = 0;
  std::uint64_t writer_finish_ms = 0;
  std::uint64_t segment_validation_ms = 0;
  // Known only when the stream stopped before the summary: never, today.
  std::optional<std::uint64_t> stream_stop_ms;
  RecordingDetachTiming detach;
};

// Whole milliseconds from one uptime stamp to a later one; 0 when `to` lies
// before `from`.
std::uint64_t elapsed_ms(std::uint64_t from_ns, std::uint64_t to_ns);

// The summary line with its line feed; `now_ns` closes stopMergeMs.
std::string stop_summary_line(const StopMergeTimes& times, std::uint64_t now_ns);
// The stream-stop line with its line feed; no duration when the stop failed.
std::string stream_stop_line(std::optional<std::uint64_t> duration_ms, bool failed);

// Write errors are dropped.
void report_stop_merge_diagnostics(int fd, const StopMergeTimes& times);
void report_stream_stop_diagnostics(int fd, std::optional<std::uint64_t> duration_ms, bool failed);

}  // namespace velmora::native::recording
