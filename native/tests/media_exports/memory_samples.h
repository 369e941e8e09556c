/*
 * Stands in for audio work files with plain vectors, so that a pass can run from a reader to a
 * writer without touching the disk. Samples are interleaved floats, while lengths and positions
 * count frames, meaning one sample per channel. The generators supply input, and rms measures the
 * level of what comes out.
 */
#pragma once
// Work files in memory for the audio passes, and generated signals.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "media_exports/narration_samples.h"

namespace velmora::native::media_exports::testing {

class MemoryReader final : public NarrationSampleReader {
 public:
  MemoryReader(std::vector<float> samples, int channels) : samples_(std::move(samples)), channels_(channels) {}
  int channels() const override { return channels_; }
  std::int64_t length() const override { return static_cast<std::int64_t>(samples_.size()) / channels_; }
  std::int64_t position() const override { return position_; }
  protocol::NativeResult<void> seek(std::int64_t frame) override {
    position_ = frame;
    return {};
  }
  // Always returns count frames, with silence after the end, while the position advances only over
  // real ones. With two channels, 5 frames and position 3, reading 4 gives 8 floats, of which the
  // first 4 are real, and leaves the position at 5.
  protocol::NativeResult<std::vector<float>> read(std::int64_t count) override {
    std::vector<float> out(static_cast<std::size_t>(count * channels_), 0.0f);
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, length() - position_));
    std::copy_n(samples_.begin() + position_ * channels_, n * channels_, out.begin());
    position_ += n;
    return out;
  }

 private:
  std::vector<float> samples_;
  int channels_;
  std::int64_t position_ = 0;
};

class MemoryWriter final : public NarrationSampleWriter {
 public:
  explicit MemoryWriter(int channels) : channels_(channels) {}
  int channels() const override { return channels_; }
  protocol::NativeResult<void> write(std::span<const float> samples) override {
    // Only whole frames are kept: of 7 samples in stereo, 6 are stored and the last is dropped,
    // not held for the next write.
    const std::size_t whole = samples.size() / static_cast<std::size_t>(channels_) * channels_;
    samples_.insert(samples_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(whole));
    return {};
  }
  protocol::NativeResult<void> finish() override {
    finished = true;
    return {};
  }
  const std::vector<float>& samples() const { return samples_; }
  bool finished = false;

 private:
  int channels_;
  std::vector<float> samples_;
};

// The same seed repeats the same noise, so a result can be reproduced.
inline std::vector<float> uniform_noise(std::size_t count, float amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> out(count);
  for (float& x : out) x = d(gen);
  return out;
}

inline std::vector<float> tone(std::size_t count, float amplitude, double hz) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Assumes 48,000 samples a second, so 1,000 Hz repeats every 48 samples.
    out[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
  }
  return out;
}

inline double rms(std::span<const float> samples) {
  // Avoids dividing zero by zero, which would give NaN.
  if (samples.empty()) return 0;
  double sum = 0;
  for (float x : samples) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace velmora::native::media_exports::testing
