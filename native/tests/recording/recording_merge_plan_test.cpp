/*
 * Checks two rules behind joining recorded segments: how a list of lengths becomes a list of
 * insertions, and which audio streams count as already canonical. Both work on values built in
 * memory, so no media file is opened here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recording/media_validator.h"
#include "recording/recording_merger.h"

namespace velmora::native::recording {
namespace {

TEST(RecordingMergePlan, LaysSegmentsBackToBackFromZero) {
  auto plan = RecordingMergePlan::make({4.0, 6.0, 0.5});
  ASSERT_TRUE(plan.has_value());
  // Each insertion is a start and a length, and a start is the sum of the lengths before it: 0,
  // then 4, then 4 + 6 = 10.
  const std::vector<RecordingMergeInsertion> expected{{0.0, 4.0}, {4.0, 6.0}, {10.0, 0.5}};
  EXPECT_EQ(plan->insertions, expected);
}

TEST(RecordingMergePlan, RefusesEmptyAndUnusableLengths) {
  EXPECT_EQ(RecordingMergePlan::make({}).error(), RecordingMergeError::noSegments);
  // The bad length comes second, so checking the first one alone would not pass. NaN needs its own
  // case because a test like length <= 0 is false for it.
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RecordingMergePlan::make({4.0, bad}).error(), RecordingMergeError::invalidSegment);
  }
}

TEST(MediaValidator, AcceptsOnlyStereoAacAt48kHz) {
  const auto audio = [](AudioFormat f, double rate, int channels) {
    MediaStreamInfo s;
    s.kind = media::StreamKind::audio;
    s.audio_format = f;
    s.sample_rate = rate;
    s.channels = channels;
    return s;
  };
  MediaStreamInfo video = audio(AudioFormat::aacLc, 48'000, 2);
  video.kind = media::StreamKind::video;
  // The distance allowed from 48,000 Hz stays below one half: 0.49 away passes, exactly 0.5 away
  // does not.
  struct Case {
    const char* name;
    MediaStreamInfo track;
    bool accepted;
  } cases[] = {
      {"plain aac", audio(AudioFormat::aacLc, 48'000, 2), true},
      {"band replication", audio(AudioFormat::aacHe, 48'000, 2), true},
      {"parametric stereo", audio(AudioFormat::aacHeV2, 48'000, 2), true},
      {"rate just inside", audio(AudioFormat::aacLc, 48'000.49, 2), true},
      {"rate at the bound", audio(AudioFormat::aacLc, 47'999.5, 2), false},
      {"44.1 kHz", audio(AudioFormat::aacLc, 44'100, 2), false},
      {"mono", audio(AudioFormat::aacLc, 48'000, 1), false},
      {"six channels", audio(AudioFormat::aacLc, 48'000, 6), false},
      {"other codec", audio(AudioFormat::other, 48'000, 2), false},
      {"a video stream", video, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_canonical_audio_format(c.track), c.accepted);
  }
}

}  // namespace
}  // namespace velmora::native::recording
