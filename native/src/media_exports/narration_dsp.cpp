/*
 * Cleans a mono voice in two stages, both working on 1,024-sample frames that overlap by half.
 * NarrationNoiseProfile averages the power spectra of the quietest frames into a noise estimate;
 * NarrationVoiceProcessor takes that estimate at creation, so the observing is finished first, and
 * then masks, filters and levels block after block. Each owns a NarrationSpectrum for its
 * transforms. Overlap, mask, filter and gain carry over between process() calls, so blocks must
 * arrive in order and without gaps.
 */
#include "media_exports/narration_dsp.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora::native::media_exports {

using protocol::VideoEditExportError;

// FFTW plans only the forward sign; planned on the buffers with the real and
// imaginary parts swapped, the same transform is the inverse. Executing the
// forward plan on swapped arrays is not the same: its codelets may rely on how
// the two arrays lie against each other.
struct NarrationSpectrum::Plan {
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
};

void NarrationSpectrum::PlanDestroyer::operator()(Plan* p) const {
  if (p->forward) fftwf_destroy_plan(p->forward);
  if (p->inverse) fftwf_destroy_plan(p->inverse);
  delete p;
}

// Memory from fftwf_alloc_real must go back through fftwf_free, not delete.
void NarrationSpectrum::BufferFreer::operator()(float* p) const { fftwf_free(p); }

namespace {

// FFTW's planner keeps global state and is not safe to call from two threads.
std::mutex& planner_mutex() {
  static std::mutex m;
  return m;
}

// Must stay 1 / kNarrationFrame: it undoes the factor of 1,024 that an unscaled forward and
// inverse pair adds, and it turns a sample index into a fraction of a turn for the window.
constexpr float kInverseScale = 1.0f / 1024.0f;

}  // namespace

std::expected<NarrationSpectrum, VideoEditExportError> NarrationSpectrum::create() {
  NarrationSpectrum s;
  s.real_.reset(fftwf_alloc_real(kNarrationFrame));
  s.imaginary_.reset(fftwf_alloc_real(kNarrationFrame));
  if (!s.real_ || !s.imaginary_) return std::unexpected(VideoEditExportError::exportFailed);
  fftwf_iodim dim{static_cast<int>(kNarrationFrame), 1, 1};
  s.plan_.reset(new Plan);
  {
    const std::lock_guard lock(planner_mutex());
    float* re = s.real_.get();
    float* im = s.imaginary_.get();
    // The same arrays are input and output, and FFTW_ESTIMATE plans without touching their
    // contents. The plans keep the buffers' heap addresses, which do not change when the spectrum
    // is moved.
    s.plan_->forward = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_ESTIMATE);
    s.plan_->inverse = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, im, re, im, re, FFTW_ESTIMATE);
  }
  if (s.plan_->forward == nullptr || s.plan_->inverse == nullptr) {
    return std::unexpected(VideoEditExportError::exportFailed);
  }
  // Squared windows half a frame apart add up to 1: at i = 256 and i = 768 both values are about
  // 0.707, and 0.5 + 0.5 = 1.
  for (std::size_t i = 0; i < kNarrationFrame; ++i) {
    const float angle = (static_cast<float>(i) * 6.2831855f) * kInverseScale;
    s.window_[i] = std::sqrt(0.5f - 0.5f * std::cos(angle));
  }
  return s;
}

NarrationSpectrumBins NarrationSpectrum::forward(std::span<const float, kNarrationFrame> frame) const {
  float* re = real_.get();
  float* im = imaginary_.get();
  for (std::size_t i = 0; i < kNarrationFrame; ++i) {
    re[i] = frame[i] * window_[i];
    im[i] = 0;
  }
  fftwf_execute(plan_->forward);
  NarrationSpectrumBins out;
  std::copy_n(re, kNarrationFrame, out.real.begin());
  std::copy_n(im, kNarrationFrame, out.imaginary.begin());
  return out;
}

NarrationFrame NarrationSpectrum::inverse(const NarrationSpectrumBins& bins) const {
  float* re = real_.get();
  float* im = imaginary_.get();
  std::copy(bins.real.begin(), bins.real.end(), re);
  std::copy(bins.imaginary.begin(), bins.imaginary.end(), im);
  fftwf_execute(plan_->inverse);
  NarrationFrame out;
  for (std::size_t i = 0; i < kNarrationFrame; ++i) out[i] = re[i] * window_[i] * kInverseScale;
  return out;
}

std::size_t narration_level_bucket(std::span<const float, kNarrationFrame> frame) {
  double sum = 0;
  for (float x : frame) sum += static_cast<double>(x) * x;
  const double rms = std::sqrt(sum / static_cast<double>(kNarrationFrame));
  // Has to come before the std::max below, which would turn a NaN into 0.00001 and put the frame
  // in bucket 0. An rms of 0.1 gives (−20 + 100) × 0.63 = 50.4, so bucket 50.
  if (!std::isfinite(rms)) return kNarrationLevelBuckets - 1;
  const double level = (20.0 * std::log10(std::max(0.00001, rms)) + 100.0) * 0.63;
  if (!std::isfinite(level)) return kNarrationLevelBuckets - 1;
  return static_cast<std::size_t>(std::clamp(std::trunc(level), 0.0, static_cast<double>(kNarrationLevelBuckets - 1)));
}

NarrationNoiseProfile::NarrationNoiseProfile(NarrationSpectrum spectrum)
    : spectrum_(std::move(spectrum)), powers_(kNarrationLevelBuckets * kNarrationFrame, 0.0f) {}

std::expected<NarrationNoiseProfile, VideoEditExportError> NarrationNoiseProfile::create() {
  auto spectrum = NarrationSpectrum::create();
  if (!spectrum) return std::unexpected(spectrum.error());
  return NarrationNoiseProfile(std::move(*spectrum));
}

void NarrationNoiseProfile::observe(std::span<const float, kNarrationBlock> block) {
  NarrationFrame frame;
  std::copy(previous_.begin(), previous_.end(), frame.begin());
  std::copy(block.begin(), block.end(), frame.begin() + kNarrationBlock);
  std::copy(block.begin(), block.end(), previous_.begin());
  const std::size_t bucket = narration_level_bucket(frame);
  const NarrationSpectrumBins bins = spectrum_.forward(frame);
  // Only a count and a power sum are kept per bucket, so memory does not grow with the recording.
  counts_[bucket] += 1;
  float* row = powers_.data() + bucket * kNarrationFrame;
  for (std::size_t k = 0; k < kNarrationFrame; ++k) {
    row[k] += bins.real[k] * bins.real[k] + bins.imaginary[k] * bins.imaginary[k];
  }
}

std::vector<float> NarrationNoiseProfile::estimate() const {
  std::int64_t total = 0;
  for (std::int64_t c : counts_) total += c;
  const auto wanted = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(static_cast<double>(total) * 0.1)), 1);
  std::vector<double> sum(kNarrationFrame, 0.0);
  std::int64_t used = 0;
  // With 25 frames, wanted is ceil(2.5) = 3. If the quietest filled buckets hold 2 and 4 frames,
  // the first counts whole and the second with weight 1/4, which adds one average frame of it; the
  // sum is then divided by 3.
  for (std::size_t b = 0; b < kNarrationLevelBuckets && used < wanted; ++b) {
    if (counts_[b] < 1) continue;
    const std::int64_t take = std::min(wanted - used, counts_[b]);
    const double weight = static_cast<double>(take) / static_cast<double>(counts_[b]);
    const float* row = powers_.data() + b * kNarrationFrame;
    for (std::size_t k = 0; k < kNarrationFrame; ++k) sum[k] += row[k] * weight;
    used += take;
  }
  const double divisor = static_cast<double>(std::max<std::int64_t>(used, 1));
  std::vector<float> out(kNarrationFrame);
  for (std::size_t k = 0; k < kNarrationFrame; ++k) out[k] = static_cast<float>(sum[k] / divisor);
  return out;
}

NarrationVoiceProcessor::NarrationVoiceProcessor(NarrationSpectrum spectrum, std::span<const float> noise,
                                                 float strength)
    : spectrum_(std::move(spectrum)), strength_(strength) {
  std::copy(noise.begin(), noise.end(), noise_.begin());
  // The mask starts open, so the first frames close it gradually.
  mask_.fill(1.0f);
}

std::expected<NarrationVoiceProcessor, VideoEditExportError> NarrationVoiceProcessor::create(
    std::span<const float> noise, float strength) {
  // Checked before anything is planned: a bad project never costs a transform.
  if (noise.size() != kNarrationFrame) return std::unexpected(VideoEditExportError::invalidProject);
  for (float n : noise) {
    if (!std::isfinite(n) || n < 0) return std::unexpected(VideoEditExportError::invalidProject);
  }
  if (!std::isfinite(strength) || strength < 0 || strength > 1) {
    return std::unexpected(VideoEditExportError::invalidProject);
  }
  auto spectrum = NarrationSpectrum::create();
  if (!spectrum) return std::unexpected(spectrum.error());
  return NarrationVoiceProcessor(std::move(*spectrum), noise, strength);
}

NarrationBlock NarrationVoiceProcessor::process(std::span<const float, kNarrationBlock> block) {
  const float s = strength_;
  NarrationFrame frame;
  std::copy(previous_.begin(), previous_.end(), frame.begin());
  std::copy(block.begin(), block.end(), frame.begin() + kNarrationBlock);
  std::copy(block.begin(), block.end(), previous_.begin());

  NarrationSpectrumBins bins = spectrum_.forward(frame);
  // At strength 1 a bin's target gain never drops below 0.12; at strength 0 the floor is 1 and
  // nothing is subtracted.
  const float floor = 1.0f - 0.88f * s;
  const float over = 1.5f * s;
  for (std::size_t k = 0; k < kNarrationFrame; ++k) {
    const float power = std::max(0.00000001f, bins.real[k] * bins.real[k] + bins.imaginary[k] * bins.imaginary[k]);
    // With strength 1, noise 1 and power 4 the radicand is 1 − 1.5 / 4 = 0.625 and g about 0.79; a
    // mask at 1 then moves to about 0.93.
    const float radicand = 1.0f - over * noise_[k] / power;
    float g = radicand > 0 ? std::sqrt(radicand) : 0.0f;  // a NaN radicand counts as 0 too
    g = std::max(g, floor);
    mask_[k] = 0.35f * g + 0.65f * mask_[k];
    bins.real[k] *= mask_[k];
    bins.imaginary[k] *= mask_[k];
  }
  const NarrationFrame y = spectrum_.inverse(bins);

  NarrationBlock out;
  for (std::size_t i = 0; i < kNarrationBlock; ++i) {
    // The first half of this frame completes the second half of the last one, so the result
    // belongs to the block passed in one call earlier.
    out[i] = y[i] + overlap_[i];
    overlap_[i] = y[kNarrationBlock + i];
  }

  const float dry = 1.0f - s;
  for (float& sample : out) {
    // One bad frame must not poison the filter memory or the level.
    const float x = std::isfinite(sample) ? sample : 0.0f;
    const float h = (high_pass_output_ + x - high_pass_input_) * 0.9896f;
    high_pass_input_ = x;
    high_pass_output_ = h;
    sample = h * s + x * dry;
  }

  double sum = 0;
  for (float x : out) sum += static_cast<double>(x) * x;
  const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(kNarrationBlock)));
  // At an rms of 0.012 or less the block counts as a pause, and a raised gain heads back to 1
  // instead of lifting the noise. An rms of 0.06 asks for a gain of 2, which strength 0.5 turns
  // into 1.5.
  const float target = rms > 0.012f ? std::clamp(0.12f / rms, 0.25f, 3.0f) : std::min(gain_, 1.0f);
  const float desired = s * (target - 1.0f) + 1.0f;
  // The gain falls 15 times faster than it rises, and it moves with each sample so that block
  // edges make no step.
  const float c = gain_ > desired ? 0.0021f : 0.00014f;
  for (float& sample : out) {
    gain_ += (desired - gain_) * c;
    sample = std::clamp(gain_ * sample, -0.8913f, 0.8913f);
  }
  return out;
}

}  // namespace velmora::native::media_exports
