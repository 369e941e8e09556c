/*
 * Formats the timings of a stop as single lines of key=value fields and writes them to a
 * descriptor. The line builders take all their values as arguments, the current time included;
 * only the report function for the merge reads the clock.
 */
#include "recording/stop_diagnostics.h"

#include <chrono>

#include "protocol/fd_io.h"

namespace velmora::native::recording {

namespace {

// A steady clock, so setting the wall clock cannot distort a span. The stamps in StopMergeTimes
// must come from the same clock, as stopMergeMs subtracts one of them from this.
std::uint64_t uptime_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void add(std::string& line, const char* key, std::uint64_t value) {
  line += ' ';
  line += key;
  line += '=';
  line += std::to_string(value);
}

}  // namespace

// The comparison keeps the unsigned subtraction from wrapping. Fractions are cut off: 2,999,999 ns
// gives 2.
std::uint64_t elapsed_ms(std::uint64_t from_ns, std::uint64_t to_ns) {
  return to_ns >= from_ns ? (to_ns - from_ns) / 1'000'000 : 0;
}

std::string stop_summary_line(const StopMergeTimes& t, std::uint64_t now_ns) {
  std::string line = "velmora-native recording-stop-summary";
  add(line, "writerFinishMs", t.writer_finish_ms);
  add(line, "segmentValidationMs", t.segment_validation_ms);
  add(line, "streamStopMs", t.stream_stop_ms.value_or(0));
  // Tells a stream stop that is not yet known from one that took 0 ms, since both print
  // streamStopMs=0.
  add(line, "streamStopDeferred", t.stream_stop_ms ? 0 : 1);
  add(line, "microphoneStopMs", t.detach.microphone_stop_ms);
  add(line, "outputRemovalMs", t.detach.output_removal_ms);
  add(line, "audioDrainMs", t.detach.audio_drain_ms);
  add(line, "writerQueueDrainMs", t.detach.writer_queue_drain_ms);
  // The next three spans share their boundary stamps. Their sum can fall short of stopMergeMs,
  // because each is cut to whole milliseconds and the total runs on to now_ns.
  add(line, "finalizeMs", elapsed_ms(t.started_at_ns, t.merge_started_at_ns));
  add(line, "trackMergeMs", elapsed_ms(t.merge_started_at_ns, t.merge_ended_at_ns));
  add(line, "validationMs", elapsed_ms(t.merge_ended_at_ns, t.validation_ended_at_ns));
  add(line, "stopMergeMs", elapsed_ms(t.started_at_ns, now_ns));
  line += '\n';
  return line;
}

std::string stream_stop_line(std::optional<std::uint64_t> duration_ms, bool failed) {
  std::string line = "velmora-native recording-stream-stop-summary";
  // A missing duration prints as 0, so streamStopFailed has to be read with it.
  add(line, "streamStopMs", duration_ms.value_or(0));
  add(line, "streamStopFailed", failed ? 1 : 0);
  line += '\n';
  return line;
}

void report_stop_merge_diagnostics(int fd, const StopMergeTimes& times) {
  (void)protocol::write_all(fd, stop_summary_line(times, uptime_ns()));
}

void report_stream_stop_diagnostics(int fd, std::optional<std::uint64_t> duration_ms, bool failed) {
  (void)protocol::write_all(fd, stream_stop_line(duration_ms, failed));
}

}  // namespace velmora::native::recording
