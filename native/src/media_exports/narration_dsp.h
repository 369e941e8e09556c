#pragma once
// The voice cleaner of narration: a 1,024-point transform with a square-root
// Hann window at hop 512, a noise profile learnt from the quietest tenth of a
// recording's frames, and the streaming processor that subtracts that noise,
// high-passes near 80 Hz and levels the voice. Mono 32-bit float at 48,000 Hz,
// always fed in blocks of 512 samples.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "protocol/video_edit_export_error.h"

namespace velmora::native::media_exports {

inline constexpr std::size_t kNarrationBlock = 512;
inline constexpr std::size_t kNarrationFrame = 1024;

using NarrationBlock = std::array<float, kNarrationBlock>;
using NarrationFrame = std::array<float, kNarrationFrame>;

struct NarrationSpectrumBins {
  NarrationFrame real{};
  NarrationFrame imaginary{};
};

// Forward: X[k] = Σ x[n]·e^(−2πi·kn/N) of the windowed frame; inverse: the real
// part of the unscaled inverse, windowed again and scaled by 1/N, so Hann-summed
// frames at hop 512 rebuild the input.
class NarrationSpectrum {
 public:
  // exportFailed when the transform cannot be planned.
  static std::expected<NarrationSpectrum, protocol::VideoEditExportError> create();

  NarrationSpectrumBins forward(std::span<const float, kNarrationFrame> frame) const;
  NarrationFrame inverse(const NarrationSpectrumBins& bins) const;

  const NarrationFrame& window() const { return window_; }

 private:
  struct Plan;
  struct PlanDestroyer {
    void operator()(Plan* plan) const;
  };
  struct BufferFreer {
    void operator()(float* p) const;
  };
  NarrationSpectrum() = default;

  // Both plans run in place on these two buffers, so one spectrum serves one
  // thread at a time.
  std::unique_ptr<float, BufferFreer> real_;
  std::unique_ptr<float, BufferFreer> imaginary_;
  std::unique_ptr<Plan, PlanDestroyer> plan_;
  NarrationFrame window_{};
};

inline constexpr std::size_t kNarrationLevelBuckets = 64;

// The level bucket of a 1,024-sample frame: about 1.587 dB wide, bucket 0 at
// −100 dBFS or below, 63 at 0 dBFS or above. A level that is not a number
// counts as the loudest, so it never passes for noise.
std::size_t narration_level_bucket(std::span<const float, kNarrationFrame> frame);

class NarrationNoiseProfile {
 public:
  static std::expected<NarrationNoiseProfile, protocol::VideoEditExportError> create();

  void observe(std::span<const float, kNarrationBlock> block);
  // The mean power spectrum of the ⌈10 %⌉ quietest frames seen (at least one);
  // zeros when nothing was seen.
  std::vector<float> estimate() const;

 private:
  explicit NarrationNoiseProfile(NarrationSpectrum spectrum);

  NarrationSpectrum spectrum_;
  std::vector<float> powers_;  // kNarrationLevelBuckets rows of kNarrationFrame summed powers
  std::array<std::int64_t, kNarrationLevelBuckets> counts_{};
  NarrationBlock previous_{};
};

// Returns each block one call late: the first result belongs to the silence
// before the recording, and one more block of zeros completes the last.
class NarrationVoiceProcessor {
 public:
  // invalidProject unless noise holds 1,024 finite non-negative powers and the
  // strength is finite and within 0..1; exportFailed as the spectrum's.
  static std::expected<NarrationVoiceProcessor, protocol::VideoEditExportError> create(std::span<const float> noise,
                                                                                         float strength);

  NarrationBlock process(std::span<const float, kNarrationBlock> block);

 private:
  NarrationVoiceProcessor(NarrationSpectrum spectrum, std::span<const float> noise, float strength);

  NarrationSpectrum spectrum_;
  NarrationFrame noise_{};
  float strength_ = 0;
  NarrationBlock previous_{};
  NarrationBlock overlap_{};
  NarrationFrame mask_{};
  float high_pass_input_ = 0;
  float high_pass_output_ = 0;
  float gain_ = 1;
};

}  // namespace velmora::native::media_exports
