#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "recording/sound_capture_timeline.h"

namespace velmora::native::recording {
namespace {

constexpr std::uint64_t kStart = 7'000'000'000;  // a host time well past zero
constexpr std::int64_t kBuffer = 960;             // 20 ms at 48 kHz
constexpr std::int64_t kMs = 1'000'000;

// Ten seconds of 20 ms buffers, the i-th truly at `true_shift(i)` after its
// place in an even row and measured `late(i)` after that; each stamp's
// distance from its true time. Stamps must only grow.
std::vector<std::int64_t> stamp_errors(const std::function<std::int64_t(int)>& late,
                                       const std::function<std::int64_t(int)>& true_shift) {
  SoundCaptureTimeline timeline(48'000);
  std::vector<std::int64_t> errors;
  std::uint64_t previous = 0;
  for (int i = 0; i < 500; ++i) {
    const std::uint64_t truth = kStart + static_cast<std::uint64_t>(i * 20 * kMs + true_shift(i));
    const std::uint64_t stamp = timeline.stamp(truth + late(i), kBuffer);
    EXPECT_GT(stamp, previous) << i;
    previous = stamp;
    errors.push_back(static_cast<std::int64_t>(stamp - truth));
  }
  return errors;
}

TEST(SoundCaptureTimeline, StampsFollowTheCountAndMoveForAHoleOrALateCount) {
  const auto none = [](int) { return std::int64_t{0}; };
  // From buffer 100 on the source's sound comes 500 ms later than the count
  // says: it stopped for half a second.
  const auto hole = [](int i) { return i >= 100 ? 500 * kMs : 0; };
  struct Case {
    const char* name;
    std::function<std::int64_t(int)> late, true_shift;
    // The stamp errors of buffers [from, to) lie in [least, most].
    struct Span {
      int from, to;
      std::int64_t least, most;
    };
    std::vector<Span> spans;
  } cases[] = {
      {"on time", none, none, {{0, 500, 0, 0}}},
      // Buffers read in bursts, each measured at its arrival less the backlog,
      // off by a few milliseconds either way; the first measure anchors the
      // count, so every stamp is off by it alone.
      {"jittery measures", [](int i) { return (i % 5 - 2) * 3 * kMs; }, none, {{0, 500, -6 * kMs, -6 * kMs}}},
      {"a capture thread kept waiting 400 ms", [](int i) { return i >= 60 && i < 80 ? 400 * kMs - (i - 60) * 20 * kMs : 0; },
       none, {{0, 500, 0, 0}}},
      {"a block of two seconds read 300 ms late", [](int i) { return i >= 100 && i < 200 ? 300 * kMs : 0; }, none,
       {{0, 500, 0, 0}}},
      // Half a second misplaced for the three seconds it takes to tell a hole
      // from a late block, then on time again.
      {"a hole of half a second", none, hole, {{0, 100, 0, 0}, {100, 250, -500 * kMs, -500 * kMs}, {250, 500, 0, 0}}},
      // The next measure pulls the count back; the stamps cannot fall, so they
      // stand still until the count has caught up.
      {"a first measure 300 ms late", [](int i) { return i == 0 ? 300 * kMs : 0; }, none,
       {{0, 1, 300 * kMs, 300 * kMs}, {1, 16, 1, 300 * kMs}, {16, 500, 0, 0}}},
      {"a source clock running fast", none, [](int i) { return -i * kMs; }, {{0, 500, 0, 10 * kMs}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto errors = stamp_errors(c.late, c.true_shift);
    for (const auto& span : c.spans) {
      for (int i = span.from; i < span.to; ++i) {
        EXPECT_GE(errors[i], span.least) << i;
        EXPECT_LE(errors[i], span.most) << i;
      }
    }
  }
}

TEST(SoundCaptureTimeline, AMarkedHoleIsSkippedAndTheCountDoesNotDrift) {
  SoundCaptureTimeline timeline(48'000);
  const auto at_frame = [](std::int64_t frame) { return kStart + static_cast<std::uint64_t>(frame) * 1'000'000'000 / 48'000; };
  EXPECT_EQ(timeline.stamp(kStart, kBuffer), kStart);
  timeline.skip(4'800);  // 100 ms the server marked as a hole
  EXPECT_EQ(timeline.stamp(at_frame(5'760) + 30 * kMs, kBuffer), at_frame(5'760)) << "measured a little late";
  // 441 frames are no whole number of nanoseconds.
  std::int64_t frame = 6'720;
  for (int i = 0; i < 1'000; ++i, frame += 441) timeline.stamp(at_frame(frame) + 5 * kMs, 441);
  EXPECT_EQ(timeline.stamp(at_frame(frame) + 5 * kMs, kBuffer), kStart + 9'327'500'000);
}

}  // namespace
}  // namespace velmora::native::recording
