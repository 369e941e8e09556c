/*
 * Checks the recorder's time arithmetic and the rules built on it. The first two tests cover
 * MediaTime, a value over a timescale with special kinds for times that are not numbers. The
 * others cover what rests on such times: placing source stamps on the frame grid, matching camera
 * to screen times, and converting to host nanoseconds. Tables of cases drive most of the checks,
 * with exact results at the rounding edges.
 */
#include <gtest/gtest.h>

#include <optional>

#include "recording/media_time.h"
#include "recording/recording_clocks.h"

namespace velmora::native::recording {
namespace {

MediaTime t(std::int64_t value, std::int32_t scale) { return MediaTime::make(value, scale); }

TEST(MediaTime, ConvertScaleRoundsHalvesAwayFromZero) {
  // Converting 1/60 to scale 30 gives 0.5, which becomes 1, and -3/60 gives -1.5, which becomes
  // -2. Just under a half goes down: 49/1000 at scale 10 is 0.49 and becomes 0.
  struct Case {
    MediaTime in;
    std::int32_t scale;
    std::int64_t want;
  } cases[] = {
      {t(1, 60), 30, 1},   {t(-1, 60), 30, -1}, {t(3, 60), 30, 2},  {t(-3, 60), 30, -2},
      {t(1, 3), 2, 1},     {t(-1, 3), 2, -1},   {t(49, 1000), 10, 0}, {t(5, 3), 1'000'000'000, 1'666'666'667},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in.value) + "/" + std::to_string(c.in.timescale));
    const MediaTime out = c.in.convert_scale(c.scale);
    ASSERT_TRUE(out.is_numeric());
    EXPECT_EQ(out.value, c.want);
    EXPECT_EQ(out.timescale, c.scale);
  }
  // INT64_MAX * 1000 does not fit in 64 bits, and the result must say so instead of wrapping to a
  // plausible value.
  EXPECT_FALSE(t(INT64_MAX, 1).convert_scale(1000).is_numeric()) << "overflow is no number";
  EXPECT_FALSE(MediaTime::indefinite().convert_scale(30).is_numeric());
}

TEST(MediaTime, ArithmeticAndOrder) {
  EXPECT_EQ(t(1, 30) + t(1, 20), t(5, 60));
  // The sum is 2/60 + 3/60, and 60 is the least common multiple of the two scales.
  EXPECT_EQ((t(1, 30) + t(1, 20)).timescale, 60);
  EXPECT_EQ(t(1, 30) - t(1, 20), t(-1, 60));
  EXPECT_LT(t(1, 3), t(334, 1000));
  EXPECT_GT(MediaTime::positive_infinity(), t(INT64_MAX, 1));
  EXPECT_LT(MediaTime::negative_infinity(), t(INT64_MIN, 1));
  EXPECT_EQ(MediaTime::positive_infinity() + t(5, 1), MediaTime::positive_infinity());
  // Infinity minus itself has no meaningful value, so it turns invalid, while adding a finite time
  // to infinity leaves it infinite.
  EXPECT_FALSE((MediaTime::positive_infinity() - MediaTime::positive_infinity()).is_numeric());
  EXPECT_EQ((MediaTime::positive_infinity() - MediaTime::positive_infinity()).kind, MediaTime::Kind::invalid);
  EXPECT_EQ((MediaTime::indefinite() + t(1, 1)).kind, MediaTime::Kind::indefinite);
  // Invalid wins over indefinite, just as indefinite wins over a number in the line before.
  EXPECT_EQ((MediaTime::invalid() + MediaTime::indefinite()).kind, MediaTime::Kind::invalid);
  EXPECT_FALSE(MediaTime::invalid() == MediaTime::invalid()) << "an invalid time equals nothing";
  EXPECT_FALSE((t(INT64_MAX, 1) + t(1, 1)).is_numeric()) << "overflow";
  EXPECT_EQ(maximum(t(1, 2), t(2, 3)), t(2, 3));
  EXPECT_EQ(MediaTime::from_seconds(0.5, 600), t(300, 600));
  // -0.0025 * 1000 is -2.5, which again rounds away from zero.
  EXPECT_EQ(MediaTime::from_seconds(-0.0025, 1000).value, -3);
}

TEST(RecordingFrameTimeline, PresentationTimeOnTheFrameGrid) {
  const MediaTime epoch = t(300, 60);  // 5 s, in a timescale the frame fractions share
  const MediaTime frame = t(1, 30);
  // The wanted value counts ticks of the interval's timescale, not seconds. With a 1/30 interval,
  // 249/3000 s is 2.49 frames and gives 2, while 499/10000 s is 1.497 frames and gives 1. No value
  // is wanted for a source before the epoch, an interval of zero or less, or an input that is not
  // a number.
  struct Case {
    const char* name;
    MediaTime source, epoch, interval;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"at the epoch", epoch, epoch, frame, 0},
      {"2.49 frames", epoch + t(249, 3000), epoch, frame, 2},
      {"2.5 frames rounds up", epoch + t(5, 60), epoch, frame, 3},
      {"0.0499 s", epoch + t(499, 10000), epoch, frame, 1},
      {"0.05 s", epoch + t(5, 100), epoch, frame, 2},
      {"before the epoch", epoch - t(1, 1000), epoch, frame, std::nullopt},
      {"zero interval", epoch + t(1, 10), epoch, t(0, 30), std::nullopt},
      {"negative interval", epoch + t(1, 10), epoch, t(-1, 30), std::nullopt},
      {"invalid source", MediaTime::invalid(), epoch, frame, std::nullopt},
      {"indefinite epoch", epoch + t(1, 10), MediaTime::indefinite(), frame, std::nullopt},
      {"infinite interval", epoch + t(1, 10), epoch, MediaTime::positive_infinity(), std::nullopt},
      {"a two-tick interval", epoch + t(5, 60), epoch, t(2, 60), 4},
      {"nanosecond stamps", t(5'083'333'334, 1'000'000'000), t(5'000'000'000, 1'000'000'000), frame, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = RecordingFrameTimeline::presentation_time(c.source, c.epoch, c.interval);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->value, *c.want);
    EXPECT_EQ(got->timescale, c.interval.timescale);
  }
}

TEST(RecordingTrackTimeline, CameraMatchesWithinTwoFrames) {
  // The allowed distance is two frames, but the table holds it at 100 ms for 30 fps, where two
  // frames last only 67. At 15 fps it is 2000 / 15 = 133.3, rounded up to 134. Rates of zero or
  // below act like 1 fps, giving 2000 ms. In the last case the 64-bit difference would wrap to -1
  // and look like a close match, so it must be refused.
  struct Case {
    std::int64_t screen, camera, rate;
    bool want;
  } cases[] = {
      {10000, 9900, 30, true},  {10000, 9899, 30, false}, {9900, 10000, 30, true}, {9899, 10000, 30, false},
      {10000, 9900, 60, true},  {10000, 9866, 15, true},  {10000, 9865, 15, false}, {10000, 9800, 10, true},
      {10000, 8000, 0, true},   {10000, 7999, 0, false},  {10000, 8000, -5, true},  {10000, 8000, 1, true},
      {INT64_MAX, INT64_MIN, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen) + " vs " + std::to_string(c.camera) + " at " + std::to_string(c.rate));
    EXPECT_EQ(RecordingTrackTimeline::camera_matches(c.screen, c.camera, c.rate), c.want);
  }
}

TEST(RecordingHostClock, MonotonicNanosecondsAndConversions) {
  const auto a = RecordingHostClock::now_nanoseconds();
  const auto b = RecordingHostClock::now_nanoseconds();
  ASSERT_TRUE(a && b);
  // Two readings may fall on the same nanosecond, so equality is allowed.
  EXPECT_LE(*a, *b);
  EXPECT_EQ(RecordingHostClock::nanoseconds(t(3, 2)), 1'500'000'000u);
  // The result is unsigned, so a negative time gives no value.
  EXPECT_EQ(RecordingHostClock::nanoseconds(t(-1, 1)), std::nullopt);
  EXPECT_EQ(RecordingHostClock::nanoseconds(MediaTime::indefinite()), std::nullopt);
  EXPECT_EQ(RecordingWriterPolicy::initial_fragment_interval, t(1, 1));
  EXPECT_EQ(RecordingWriterPolicy::fragment_interval, t(10, 1));
  EXPECT_EQ(RecordingAudioQueuePolicy::maximum_queued_duration, t(1, 2));
  EXPECT_EQ(RecordingEncodedSampleTimeline::maximum_initial_lead, t(1, 4));
}

}  // namespace
}  // namespace velmora::native::recording
