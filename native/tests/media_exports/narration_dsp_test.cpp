/*
 * Checks the signal processing behind narration clean-up, from the transform to the finished
 * voice. Audio moves in blocks of 512 samples, and a frame of 1024 joins the previous block to the
 * current one. NarrationNoiseProfile observes the recording first and estimates a noise power for
 * each of the 1024 bins; NarrationVoiceProcessor is then created from that estimate and a
 * strength, and takes the same blocks in order. Its output comes one block late, which
 * run_processor hides from the tests.
 */
#include "media_exports/narration_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "media_exports/memory_samples.h"

namespace velmora::native::media_exports {
namespace {

using testing::rms;
using testing::tone;
using testing::uniform_noise;
using protocol::VideoEditExportError;

// A view into the vector, not a copy: the vector must outlive it and hold at least (b + 1) blocks.
std::span<const float, kNarrationBlock> block_at(const std::vector<float>& s, std::size_t b) {
  return std::span<const float, kNarrationBlock>(s.data() + b * kNarrationBlock, kNarrationBlock);
}

// Feeds every block and the flush block; returns the output aligned with the input.
std::vector<float> run_processor(NarrationVoiceProcessor& p, const std::vector<float>& input) {
  // Samples after the last whole block are not fed, so inputs should be a multiple of the block
  // length.
  std::vector<float> out;
  const std::size_t blocks = input.size() / kNarrationBlock;
  for (std::size_t b = 0; b <= blocks; ++b) {
    const NarrationBlock zeros{};
    const NarrationBlock r = b < blocks ? p.process(block_at(input, b)) : p.process(zeros);
    // The first result belongs to the silence before the input and is dropped. Forty input blocks
    // take 41 calls and give 40 blocks back.
    if (b > 0) out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(NarrationSpectrum, ForwardIsTheUnscaledTransformOfTheWindowedFrameAndInverseRebuildsIt) {
  auto spectrum = NarrationSpectrum::create();
  ASSERT_TRUE(spectrum);
  EXPECT_EQ(spectrum->window()[0], 0.0f);
  EXPECT_NEAR(spectrum->window()[512], 1.0f, 1e-7);

  const std::vector<float> x = uniform_noise(kNarrationFrame, 1.0f, 7);
  const auto frame = std::span<const float, kNarrationFrame>(x.data(), kNarrationFrame);
  const NarrationSpectrumBins bins = spectrum->forward(frame);
  // Bins 0 and 512 are the ends of the half spectrum a real signal needs; 1000 lies in the upper
  // half, which mirrors bin 24, so forward must fill all 1024 bins.
  for (std::size_t k : {0u, 1u, 17u, 511u, 512u, 1000u}) {
    std::complex<double> expected = 0;
    for (std::size_t n = 0; n < kNarrationFrame; ++n) {
      const double w = spectrum->window()[n];
      // The transform's definition summed directly in double, with no division by the frame
      // length. An implementation that scales by 1/1024 here would fail.
      expected += x[n] * w * std::polar(1.0, -2 * std::numbers::pi * double(k * n) / double(kNarrationFrame));
    }
    SCOPED_TRACE(k);
    EXPECT_NEAR(bins.real[k], expected.real(), 1e-3);
    EXPECT_NEAR(bins.imaginary[k], expected.imag(), 1e-3);
  }

  // Windowed twice: the round trip gives the frame under a full Hann window.
  const NarrationFrame back = spectrum->inverse(bins);
  for (std::size_t n = 0; n < kNarrationFrame; ++n) {
    const float w = spectrum->window()[n];
    // At n = 0 the window makes the result zero, at n = 512 the sample returns unchanged. Squared
    // windows half a frame apart add up to 1, so overlapping frames rebuild the signal.
    ASSERT_NEAR(back[n], x[n] * w * w, 1e-5) << n;
  }
}

TEST(NarrationLevelBucket, LevelsMapToBucketsOfAbout1_6Decibels) {
  struct Case {
    float amplitude;
    std::size_t bucket;
  };
  // 0.1 lies 20 dB below 1.0, between 12 and 13 steps of 1.6 dB, hence 50 against 63. 0.00001 is
  // −100 dB and shares bucket 0 with silence. Levels above full scale, infinity and NaN end in the
  // top bucket, so a broken frame counts as loud and not as quiet background.
  const Case cases[] = {{0.0f, 0}, {0.00001f, 0}, {0.1f, 50}, {1.0f, 63}, {4.0f, 63},
                        {std::numeric_limits<float>::infinity(), 63}, {std::nanf(""), 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amplitude);
    NarrationFrame frame;
    frame.fill(c.amplitude);  // a constant frame's rms is its amplitude
    EXPECT_EQ(narration_level_bucket(frame), c.bucket);
  }
}

// The power spectrum of the frame `previous` + `block`, as the profile sees it.
std::vector<double> frame_power(const NarrationSpectrum& spectrum, const std::vector<float>& previous,
                                const std::vector<float>& block) {
  // The frame is not cleared first, so both parts must be exactly one block long to fill it.
  NarrationFrame frame;
  std::copy(previous.begin(), previous.end(), frame.begin());
  std::copy(block.begin(), block.end(), frame.begin() + kNarrationBlock);
  const NarrationSpectrumBins bins = spectrum.forward(frame);
  std::vector<double> p(kNarrationFrame);
  for (std::size_t k = 0; k < kNarrationFrame; ++k) {
    // Widened before multiplying, so the reference is not rounded to float.
    p[k] = double(bins.real[k]) * bins.real[k] + double(bins.imaginary[k]) * bins.imaginary[k];
  }
  return p;
}

std::vector<float> runs(std::initializer_list<std::pair<int, float>> spec) {
  std::vector<float> out;
  for (auto [count, amplitude] : spec) out.insert(out.end(), count, amplitude);
  return out;
}

TEST(NarrationNoiseProfile, EstimateIsTheMeanSpectrumOfTheQuietestTenthOfFrames) {
  auto spectrum = NarrationSpectrum::create();
  ASSERT_TRUE(spectrum);
  // The share is a tenth rounded up: 10 frames give 1, 25 give 3. In the third case blocks 10 to
  // 13 are quiet, but frame 10 still holds loud block 9, which leaves 11, 12 and 13. In the last
  // case five equally quiet frames share one bucket, and the mean takes the whole bucket although
  // three would do.
  struct Case {
    const char* name;
    std::vector<float> amplitudes;  // one block each, in order
    std::vector<std::size_t> quietest;  // frames whose mean power is the estimate
  };
  // A frame is the previous block and the current one, so a frame is quiet only
  // where two quiet blocks meet, or first, after the silence before the recording.
  const Case cases[] = {
      {"one frame", {0.5f}, {0}},
      {"ten frames use the first, half silence", runs({{1, 0.001f}, {9, 0.5f}}), {0}},
      {"twenty-five frames use three, quietest bucket first",
       runs({{10, 0.5f}, {4, 0.001f}, {4, 0.5f}, {4, 0.01f}, {3, 0.5f}}), {11, 12, 13}},
      {"a bucket of five of which three are wanted",
       {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.001f, 0.00101f, 0.00102f,
        0.00103f, 0.00104f, 0.00105f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
       {11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = NarrationNoiseProfile::create();
    ASSERT_TRUE(profile);
    std::vector<std::vector<double>> powers;
    std::vector<float> previous(kNarrationBlock, 0.0f);
    for (std::size_t i = 0; i < c.amplitudes.size(); ++i) {
      // A tone of its own per block, so that frames differ in spectrum, not only level.
      const std::vector<float> block = tone(kNarrationBlock, c.amplitudes[i], 300.0 + 150.0 * double(i));
      // Must run before `previous` is replaced, so that powers[i] describes the same two blocks
      // the profile joins on its i-th observe.
      powers.push_back(frame_power(*spectrum, previous, block));
      profile->observe(std::span<const float, kNarrationBlock>(block.data(), kNarrationBlock));
      previous = block;
    }
    const std::vector<float> estimate = profile->estimate();
    ASSERT_EQ(estimate.size(), kNarrationFrame);
    double worst = 0;
    double peak = 0;
    for (std::size_t k = 0; k < kNarrationFrame; ++k) {
      double mean = 0;
      for (std::size_t f : c.quietest) mean += powers[f][k];
      mean /= double(c.quietest.size());
      worst = std::max(worst, std::abs(estimate[k] - mean));
      peak = std::max(peak, mean);
    }
    // Measured against the largest bin, because float rounding in a transform grows with the
    // strongest component; a limit relative to nearly empty bins would fail on rounding alone.
    EXPECT_LT(worst, peak * 1e-4);
  }
}

TEST(NarrationNoiseProfile, NothingObservedOrSilenceEstimatesZeros) {
  auto empty = NarrationNoiseProfile::create();
  ASSERT_TRUE(empty);
  // Without any frame the estimate still has full length, so it can go straight to
  // NarrationVoiceProcessor::create, which refuses other lengths.
  EXPECT_EQ(empty->estimate(), std::vector<float>(kNarrationFrame, 0.0f));
  auto silent = NarrationNoiseProfile::create();
  const NarrationBlock zeros{};
  for (int i = 0; i < 20; ++i) silent->observe(zeros);
  EXPECT_EQ(silent->estimate(), std::vector<float>(kNarrationFrame, 0.0f));
}

TEST(NarrationVoiceProcessor, RefusesInvalidNoiseOrStrength) {
  const std::vector<float> noise(kNarrationFrame, 0.5f);
  std::vector<float> negative = noise;
  negative[700] = -0.001f;
  std::vector<float> minus_zero = noise;
  // Minus zero is not less than zero and counts as a valid power; a test of the sign bit would
  // wrongly refuse it.
  minus_zero[3] = -0.0f;
  std::vector<float> infinite = noise;
  infinite[0] = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> noise;
    float strength;
    bool accepted;
  };
  // NaN compares false with both limits, so a check written as "below 0 or above 1" would let it
  // through.
  const Case cases[] = {
      {"strength 0", noise, 0.0f, true},
      {"strength 1 with a -0 power", minus_zero, 1.0f, true},
      {"strength 1.0001", noise, 1.0001f, false},
      {"strength -0.1", noise, -0.1f, false},
      {"strength NaN", noise, std::nanf(""), false},
      {"1,023 powers", std::vector<float>(1023, 0.5f), 0.5f, false},
      {"1,025 powers", std::vector<float>(1025, 0.5f), 0.5f, false},
      {"a negative power", negative, 0.5f, false},
      {"an infinite power", infinite, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = NarrationVoiceProcessor::create(c.noise, c.strength);
    EXPECT_EQ(p.has_value(), c.accepted);
    // error() may be called only when there is no value; a wrongly accepted case has already
    // failed above.
    if (!c.accepted && !p) {
      EXPECT_EQ(p.error(), VideoEditExportError::invalidProject);
    }
  }
}

TEST(NarrationVoiceProcessor, StrengthZeroDelaysTheInputOneBlockClampedAtMinusOneDecibel) {
  const std::vector<float> input = uniform_noise(40 * kNarrationBlock, 1.0f, 11);
  // The noise powers are deliberately not zero: at strength 0 they must have no effect. What
  // remains is the ceiling of −1 dB, 10^(−1/20) ≈ 0.8913, which input reaching 1.0 does hit.
  auto p = NarrationVoiceProcessor::create(std::vector<float>(kNarrationFrame, 3.0f), 0.0f);
  ASSERT_TRUE(p);
  const std::vector<float> out = run_processor(*p, input);
  ASSERT_EQ(out.size(), input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    ASSERT_NEAR(out[i], std::clamp(input[i], -0.8913f, 0.8913f), 1e-5) << i;
  }
}

TEST(NarrationVoiceProcessor, SilenceStaysSilent) {
  auto p = NarrationVoiceProcessor::create(std::vector<float>(kNarrationFrame, 0.0f), 1.0f);
  ASSERT_TRUE(p);
  const std::vector<float> out = run_processor(*p, std::vector<float>(20 * kNarrationBlock, 0.0f));
  // Compared exactly. Zero signal over zero noise invites 0 / 0, and a NaN would fail here because
  // it equals nothing.
  EXPECT_EQ(out, std::vector<float>(20 * kNarrationBlock, 0.0f));
}

TEST(NarrationVoiceProcessor, FullStrengthLowersTheLearntNoiseAndKeepsTheTone) {
  // Two seconds of noise at about −46 dBFS, a 440 Hz tone over the second.
  const std::size_t half = 94 * kNarrationBlock;
  std::vector<float> input = uniform_noise(2 * half, 0.0087f, 5);
  const std::vector<float> voice = tone(half, 0.1f, 440.0);
  for (std::size_t i = 0; i < half; ++i) input[half + i] += voice[i];

  auto profile = NarrationNoiseProfile::create();
  ASSERT_TRUE(profile);
  // The profile sees the entire input before processing starts. The quietest tenth, 19 of 188
  // frames, comes from the half without the tone, so the tone is not learnt as noise.
  for (std::size_t b = 0; b < input.size() / kNarrationBlock; ++b) profile->observe(block_at(input, b));
  auto p = NarrationVoiceProcessor::create(profile->estimate(), 1.0f);
  ASSERT_TRUE(p);
  const std::vector<float> out = run_processor(*p, input);

  // Leave the first frames out: the mask starts open and closes over a few frames.
  const auto noise_in = std::span<const float>(input).subspan(20 * kNarrationBlock, half - 20 * kNarrationBlock);
  const auto noise_out = std::span<const float>(out).subspan(20 * kNarrationBlock, half - 20 * kNarrationBlock);
  EXPECT_LT(20 * std::log10(rms(noise_out) / rms(noise_in)), -8.0);
  const auto tone_out = std::span<const float>(out).subspan(half + 20 * kNarrationBlock, half - 20 * kNarrationBlock);
  // A tone of peak 0.1 has an rms of about 0.071, so it may lose at most about 3 dB.
  EXPECT_GT(rms(tone_out), 0.05);
}

TEST(NarrationVoiceProcessor, ALoudVoiceIsLevelledTowardAQuarter) {
  // The amplitude is a peak value: 0.6 × √2 ≈ 0.85 gives an rms of 0.6 and stays under the 0.8913
  // ceiling, so the levelling alone sets the result.
  const std::vector<float> input = tone(500 * kNarrationBlock, 0.6f * std::numbers::sqrt2_v<float>, 1000.0);
  auto p = NarrationVoiceProcessor::create(std::vector<float>(kNarrationFrame, 0.0f), 1.0f);
  ASSERT_TRUE(p);
  const std::vector<float> out = run_processor(*p, input);
  // rms 0.6 asks 0.12 / 0.6 = 0.2, clamped to 0.25; the gain falls in about 10 ms.
  const auto last = std::span<const float>(out).subspan(out.size() - 50 * kNarrationBlock, 40 * kNarrationBlock);
  // 0.15 within 3 %, from 0.1455 to 0.1545. The measured stretch ends ten blocks before the end,
  // clear of the flush block.
  EXPECT_NEAR(rms(last), 0.6 * 0.25, 0.6 * 0.25 * 0.03);
}

}  // namespace
}  // namespace velmora::native::media_exports
