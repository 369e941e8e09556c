/*
 * Runs the two narration stages over samples held in memory. enhance reads a mono voice and writes
 * it cleaned at the same length; duck reads stereo system audio beside the voice and lowers the
 * system audio while somebody speaks. The project steers duck through its narration strength and
 * through microphone_muted_spans, which turns the clips' microphone mutes into sorted, merged
 * ranges where the voice does not count.
 */
#include "media_exports/narration_enhancement.h"

#include <gtest/gtest.h>

#include "media_exports/memory_samples.h"
#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::media_exports {
namespace {

using testing::MemoryReader;
using testing::MemoryWriter;
using testing::rms;
using testing::tone;
using testing::uniform_noise;
using video_edit_models::NarrationAudioSettingsDTO;
using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditClipDTO;
using video_edit_models::VideoEditProjectDTO;

TEST(NarrationEnhance, WritesExactlyTheInputLengthAlignedWithTheInput) {
  // The lengths sit around the 512-sample block: empty, shorter, exact and one over. 48100 is 93
  // blocks and 484 samples, so the padding of the last block must not reach the output, nor may
  // the one-block delay cut its end.
  for (std::size_t length : {0u, 1u, 511u, 512u, 513u, 1000u, 48100u}) {
    SCOPED_TRACE(length);
    const std::vector<float> input = uniform_noise(length, 1.0f, 3);
    MemoryReader reader(input, 1);
    MemoryWriter writer(1);
    ASSERT_TRUE(enhance(reader, writer, 0.0f));
    EXPECT_TRUE(writer.finished);
    ASSERT_EQ(writer.samples().size(), length);
    for (std::size_t i = 0; i < length; ++i) {
      // Strength 0 leaves just the −1 dB ceiling, so a shift by a single sample would show.
      ASSERT_NEAR(writer.samples()[i], std::clamp(input[i], -0.8913f, 0.8913f), 1e-5) << i;
    }
  }
}

TEST(NarrationEnhance, AStrengthOutsideItsRangeIsAnInvalidProject) {
  MemoryReader reader(std::vector<float>(2000, 0.1f), 1);
  MemoryWriter writer(1);
  const auto r = enhance(reader, writer, 1.5f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidProject});
}

VideoEditClipDTO clip(std::int64_t start, std::int64_t end, std::vector<VideoEditAudioRole> muted) {
  return VideoEditClipDTO{.id = "c", .source_start_ms = start, .source_end_ms = end, .muted_roles = std::move(muted)};
}

VideoEditProjectDTO narrated(std::optional<double> strength, std::vector<VideoEditClipDTO> clips = {}) {
  VideoEditProjectDTO p;
  // Without a strength the settings stay absent, which is a different case from strength 0.
  if (strength) p.narration_audio = NarrationAudioSettingsDTO{*strength};
  p.clips = std::move(clips);
  return p;
}

TEST(NarrationMutedSpans, MicrophoneMutesAreSortedAndMerged) {
  using R = VideoEditAudioRole;
  // In the merging case 0..4000 overlaps 3000..6000, and 6000..7000 starts exactly where that
  // ends, so one span 0..7000 remains. The clip 7000..7000 has no length and gives no span.
  struct Case {
    const char* name;
    std::vector<VideoEditClipDTO> clips;
    std::vector<MutedSpan> spans;
  };
  const Case cases[] = {
      {"listed out of order", {clip(10000, 20000, {R::microphone}), clip(0, 5000, {R::microphone})},
       {{0, 5000}, {10000, 20000}}},
      {"overlapping and touching merge",
       {clip(3000, 6000, {R::microphone}), clip(0, 4000, {R::system, R::microphone}), clip(6000, 7000, {R::microphone})},
       {{0, 7000}}},
      {"a range inside another", {clip(0, 9000, {R::microphone}), clip(2000, 3000, {R::microphone})}, {{0, 9000}}},
      {"system and mixed mutes and empty ranges count for nothing",
       {clip(0, 5000, {R::system}), clip(5000, 6000, {R::mixed}), clip(7000, 7000, {R::microphone})},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(microphone_muted_spans(narrated(1.0, c.clips)), c.spans);
  }
}

// The system gain at every frame: the ducked output of constant 1.0 stereo.
std::vector<float> gains(const std::vector<float>& voice, const VideoEditProjectDTO& project) {
  // Each input sample is 1.0, so an output sample is the gain itself.
  MemoryReader system(std::vector<float>(voice.size() * 2, 1.0f), 2);
  MemoryReader spoken(voice, 1);
  MemoryWriter out(2);
  EXPECT_TRUE(duck(system, spoken, out, project));
  std::vector<float> g;
  for (std::size_t i = 0; i < out.samples().size(); i += 2) {
    // Both channels must get the same gain, or the stereo image would move; one of them is then
    // enough for the result.
    EXPECT_EQ(out.samples()[i], out.samples()[i + 1]);
    g.push_back(out.samples()[i]);
  }
  return g;
}

TEST(NarrationDuck, ALoudVoiceLowersSystemAudioByTwelveDecibelsTimesStrength) {
  // One second of voice, then half a second of silence.
  std::vector<float> voice = tone(48000, 0.3f, 200.0);
  voice.resize(72000, 0.0f);
  struct Case {
    std::optional<double> strength;
    float after_100ms;
  };
  // The cut is 12 dB × strength: 10^(−12/20) ≈ 0.2512 at 1.0, and 3 dB or 0.7079 at 0.25. Without
  // settings nothing is lowered.
  const Case cases[] = {{1.0, 0.2512f}, {0.25, 0.7079f}, {std::nullopt, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength.value_or(-1));
    const std::vector<float> g = gains(voice, narrated(c.strength));
    ASSERT_EQ(g.size(), voice.size());
    EXPECT_NEAR(g[4800], c.after_100ms, c.after_100ms * 0.01);
    EXPECT_NEAR(g[47999], c.after_100ms, c.after_100ms * 0.01);
    // The release is slow: about 347 ms toward 1.0 once the voice stops.
    if (c.strength) {
      EXPECT_GT(g[71999], g[47999]);
      // At full strength the limit is 1 − 0.7488 × 0.1 ≈ 0.925: half a second after the voice
      // stops, more than a tenth of the cut must still be there.
      EXPECT_LT(g[71999], 1.0f - (1.0f - c.after_100ms) * 0.1f);
    }
  }
}

TEST(NarrationDuck, AMutedMicrophoneDoesNotDuckWhateverTheClipOrder) {
  const std::vector<float> voice = tone(48000 * 3, 0.3f, 200.0);
  // Listed later but earlier in the recording: 0..2 s stays undocked.
  const auto project = narrated(1.0, {clip(2500, 3000, {VideoEditAudioRole::microphone}),
                                      clip(0, 2000, {VideoEditAudioRole::microphone}),
                                      clip(0, 3000, {VideoEditAudioRole::system})});
  // Times in ms become frames at 48 per ms. The system mute over 0..3000 would keep the whole
  // stretch unlowered if it counted.
  const std::vector<float> g = gains(voice, project);
  EXPECT_EQ(g[1900 * 48], 1.0f);  // the block holding 2 s already hears the voice
  EXPECT_NEAR(g[2400 * 48], 0.2512f, 0.0026f);  // voice heard from 2 s
  EXPECT_GT(g[2999 * 48], g[2499 * 48]);         // muted again from 2.5 s: releasing
}

TEST(NarrationDuck, WritesExactlyTheSystemLength) {
  const std::vector<float> system = uniform_noise(48100 * 2, 0.5f, 9);
  MemoryReader sys(system, 2);
  MemoryReader voice(std::vector<float>(48100, 0.0f), 1);
  MemoryWriter out(2);
  ASSERT_TRUE(duck(sys, voice, out, narrated(1.0)));
  // Exact equality needs a gain of precisely 1.0 throughout, and 48,100 frames, no whole number of
  // 512 blocks, show that the tail is written too.
  EXPECT_EQ(out.samples(), system);  // a silent voice leaves it untouched
}

}  // namespace
}  // namespace velmora::native::media_exports
