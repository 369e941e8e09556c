#pragma once
// The host times of a sound capture's buffers.
//
// A sound server hands over what a source recorded in blocks, and a block may
// be as old as the source's whole latency when it arrives (an idle null sink
// renders two seconds at a time, a test tone source posts two seconds at once),
// so a buffer's arrival says little about its moment. The timeline counts the
// frames handed over from an anchor: the first buffer lies where it was
// measured (its arrival less everything still waiting to be read and the
// source's own latency), and each later one follows the one before by its
// length, so a burst of buffers keeps its spacing.
//
// A measure is never earlier than the sound it measures, so a buffer measured
// earlier than its count proves the count late (a first measure taken while
// most of a block had not yet arrived, a source clock that runs fast): the
// count moves back to the measure at once. A stamp still never falls below the
// one before it; the writer drops what then overlaps.
//
// A hole (a source suspended and resumed, an overrun, a hole the server marks)
// shows as buffers measured later than their count puts them. One late measure
// is no hole: a capture thread that was kept waiting measures late for a
// moment, and a source that posts its sound in blocks (two seconds for a test
// tone) has every buffer of a block measured late when the block is read late.
// So the count moves forward only once every buffer measured over the last
// three seconds lies at least 200 ms behind it, and then by the least of those
// lags; the writer fills what it skipped with silence.

#include <cstdint>
#include <deque>
#include <optional>

namespace velmora::native::recording {

class SoundCaptureTimeline {
 public:
  static constexpr std::int64_t kHoleNanoseconds = 200'000'000;
  // Below this a count ahead of a measure is taken as the measure's jitter.
  static constexpr std::int64_t kEarlyNanoseconds = 10'000'000;
  static constexpr std::uint64_t kWindowNanoseconds = 3'000'000'000;

  explicit SoundCaptureTimeline(std::int32_t sample_rate) : sample_rate_(sample_rate) {}

  // The host time of a buffer of `frames` frames whose first frame was
  // measured at `measured_ns`.
  std::uint64_t stamp(std::uint64_t measured_ns, std::int64_t frames);
  // `frames` the source did not hand over (a hole the server marks): the count
  // moves past them.
  void skip(std::int64_t frames) { counted_frames_ += frames; }

 private:
  std::uint64_t counted_ns() const;

  struct Lag {
    std::uint64_t measured_ns;
    std::int64_t nanoseconds;  // measured minus counted
  };

  const std::int32_t sample_rate_;
  std::optional<std::uint64_t> anchor_ns_;
  std::optional<std::uint64_t> last_stamp_ns_;
  std::int64_t counted_frames_ = 0;
  std::deque<Lag> window_;
};

}  // namespace velmora::native::recording
