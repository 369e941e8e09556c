/*
 * Feeds decode_track with hand-made buffers and compares what it writes with the expected
 * timeline. A ListedSource hands out its buffers in order, each with a start time in seconds;
 * decode_track turns the time into a frame at 48 kHz, fills gaps with silence, drops what overlaps
 * or lies outside, and writes exactly the requested number of frames. Tracks too far off that
 * timeline are refused as invalid media.
 */
#include "media_exports/narration_track_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "media_exports/memory_samples.h"

namespace velmora::native::media_exports {
namespace {

using testing::MemoryWriter;
using protocol::VideoEditExportError;

class ListedSource final : public DecodedAudioSource {
 public:
  ListedSource(std::vector<DecodedAudioBuffer> buffers, int channels)
      : buffers_(buffers.begin(), buffers.end()), channels_(channels) {}
  int channels() const override { return channels_; }
  protocol::NativeResult<std::optional<DecodedAudioBuffer>> next() override {
    // An empty optional inside a successful result means the end of the track; a failure would be
    // an error value.
    if (buffers_.empty()) return std::optional<DecodedAudioBuffer>{};
    // Moved out before pop_front, which destroys the element.
    DecodedAudioBuffer b = std::move(buffers_.front());
    buffers_.pop_front();
    return b;
  }

 private:
  std::deque<DecodedAudioBuffer> buffers_;
  int channels_;
};

// A mono buffer of `frames` frames all equal to `value`, starting at `seconds`.
DecodedAudioBuffer at(double seconds, std::size_t frames, float value) {
  return DecodedAudioBuffer{std::vector<float>(frames, value), seconds};
}

struct Run {
  std::size_t count;
  float value;
};

std::vector<float> runs(std::initializer_list<Run> rs) {
  std::vector<float> out;
  for (const Run& r : rs) out.insert(out.end(), r.count, r.value);
  return out;
}

TEST(NarrationTrackDecode, LaysBuffersOnTheTimelineOfExactlyFrameCountFrames) {
  constexpr double kFrame = 1.0 / 48000.0;
  struct Case {
    const char* name;
    std::vector<DecodedAudioBuffer> buffers;
    std::int64_t frame_count;
    std::vector<float> expected;
  };
  // In the overlap case the second buffer covers frames 100 to 299; its first 100 are already
  // written, so 100 remain. A start at −0.01 s is frame −480, which leaves 480 of 960 frames. The
  // padded tail is exactly 72,000 frames, the longest that is accepted.
  const Case cases[] = {
      {"late start: silence before", {at(0.5, 100, 1)}, 24100, runs({{24000, 0}, {100, 1}})},
      {"a gap is silence", {at(0, 100, 1), at(300 * kFrame, 100, 2)}, 400, runs({{100, 1}, {200, 0}, {100, 2}})},
      {"an overlap drops what is already written", {at(0, 200, 1), at(100 * kFrame, 200, 2)}, 300,
       runs({{200, 1}, {100, 2}})},
      {"audio before time 0 is dropped", {at(-0.01, 960, 1)}, 480, runs({{480, 1}})},
      {"audio past the end is cut", {at(0, 1000, 1), at(1000 * kFrame, 1000, 2)}, 1500, runs({{1000, 1}, {500, 2}})},
      {"a tail of 1.5 s is padded", {at(0, 100, 1)}, 72100, runs({{100, 1}, {72000, 0}})},
      {"a buffer wholly before what is written is dropped", {at(0, 100, 1), at(0, 50, 2), at(100 * kFrame, 10, 3)},
       110, runs({{100, 1}, {10, 3}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedSource source(c.buffers, 1);
    MemoryWriter out(1);
    ASSERT_TRUE(decode_track(source, out, c.frame_count));
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.samples(), c.expected);
  }
}

TEST(NarrationTrackDecode, StartFramesRoundHalfAwayFromZero) {
  const double t = 100.5 / 48000.0;
  // Scaling back must give exactly 100.5; with any rounding error the half would not be tested.
  ASSERT_EQ(t * 48000.0, 100.5);  // the case needs an exact half
  ListedSource late({at(t, 10, 1)}, 1);
  MemoryWriter out(1);
  ASSERT_TRUE(decode_track(late, out, 111));
  // Rounding halves to the even number would start at frame 100, one silent frame fewer.
  EXPECT_EQ(out.samples(), runs({{101, 0}, {10, 1}}));

  ListedSource early({at(-t, 111, 1)}, 1);
  MemoryWriter out2(1);
  ASSERT_TRUE(decode_track(early, out2, 10));
  EXPECT_EQ(out2.samples(), runs({{10, 1}}));  // 101 frames lie before 0
}

TEST(NarrationTrackDecode, RefusesTracksThatCannotFillTheTimeline) {
  struct Case {
    const char* name;
    std::vector<DecodedAudioBuffer> buffers;
    int channels;
    std::int64_t frame_count;
  };
  DecodedAudioBuffer odd_stereo{std::vector<float>(5, 0.1f), 0};
  DecodedAudioBuffer not_finite = at(0, 10, 1);
  not_finite.samples[4] = std::nanf("");
  // Several cases sit just past a limit: 72,101 − 100 leaves 72,001 frames missing, one more than
  // can be padded, and 1,048,577 floats are 4 bytes more than 4 MiB. Five samples on two channels
  // are two and a half frames.
  const Case cases[] = {
      {"no buffers", {}, 1, 1000},
      {"frame count 0", {at(0, 100, 1)}, 1, 0},
      {"ends 72,001 frames early", {at(0, 100, 1)}, 1, 72101},
      {"starts before -1 s", {at(-1.5, 100, 1)}, 1, 1000},
      {"starts after the end plus 1 s", {at(1000.0 / 48000.0 + 1.01, 10, 1)}, 1, 1000},
      {"a time that is not finite", {at(std::nan(""), 10, 1)}, 1, 10},
      {"an empty buffer", {at(0, 0, 1)}, 1, 10},
      {"a buffer over 4 MiB", {at(0, 1048577, 1)}, 1, 2000000},
      {"half a stereo frame", {odd_stereo}, 2, 2},
      {"a sample that is not finite", {not_finite}, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedSource source(c.buffers, c.channels);
    MemoryWriter out(c.channels);
    const auto r = decode_track(source, out, c.frame_count);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), protocol::NativeFailure{VideoEditExportError::invalidMedia});
  }
}

TEST(NarrationTrackDecode, StereoFramesStayInterleaved) {
  ListedSource source({DecodedAudioBuffer{{1, 2, 3, 4}, 1.0 / 48000.0}}, 2);
  MemoryWriter out(2);
  ASSERT_TRUE(decode_track(source, out, 4));
  // The start time is one frame, or two samples, of silence. Two frames follow and one more is
  // padded, so four frames make eight samples.
  EXPECT_EQ(out.samples(), (std::vector<float>{0, 0, 1, 2, 3, 4, 0, 0}));
}

}  // namespace
}  // namespace velmora::native::media_exports
