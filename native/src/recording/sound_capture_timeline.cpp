/*
 * Compares each measured time with a running frame count and stamps the buffer from that count.
 * Each stamp() first corrects the anchor, then adds its own frames for the next call, so buffers
 * must come in capture order. Nothing here takes a lock.
 */
#include "recording/sound_capture_timeline.h"

#include <algorithm>

namespace velmora::native::recording {

// Whole seconds are split off because frames times 1,000,000,000 would overflow in a long capture.
// 72,000 frames at 48,000 give 1 s plus 24,000 / 48,000 s, so 1.5 s. Needs an anchor and a
// positive rate.
std::uint64_t SoundCaptureTimeline::counted_ns() const {
  const auto frames = static_cast<std::uint64_t>(counted_frames_);
  const auto rate = static_cast<std::uint64_t>(sample_rate_);
  return *anchor_ns_ + frames / rate * 1'000'000'000 + frames % rate * 1'000'000'000 / rate;
}

std::uint64_t SoundCaptureTimeline::stamp(std::uint64_t measured_ns, std::int64_t frames) {
  if (sample_rate_ <= 0 || frames < 0) return measured_ns;
  if (!anchor_ns_) {
    anchor_ns_ = measured_ns;
    counted_frames_ = 0;
  }
  std::uint64_t at = counted_ns();
  // The unsigned difference wraps when the measure is earlier; the cast turns it into a negative
  // lag.
  const auto lag = static_cast<std::int64_t>(measured_ns - at);
  if (lag <= -kEarlyNanoseconds) {
    *anchor_ns_ -= static_cast<std::uint64_t>(-lag);
    at = measured_ns;
    // The older lags were taken against the old anchor.
    window_.clear();
  }
  window_.push_back({measured_ns, static_cast<std::int64_t>(measured_ns - at)});
  // Full once it reaches back a whole window; the oldest entry past that is kept.
  while (window_.size() > 1 && window_[1].measured_ns + kWindowNanoseconds <= measured_ns) window_.pop_front();
  if (window_.front().measured_ns + kWindowNanoseconds <= measured_ns) {
    std::int64_t least = window_.front().nanoseconds;
    for (const Lag& entry : window_) least = std::min(least, entry.nanoseconds);
    if (least >= kHoleNanoseconds) {
      *anchor_ns_ += static_cast<std::uint64_t>(least);
      at += static_cast<std::uint64_t>(least);
      window_.clear();
    }
  }
  if (last_stamp_ns_ && at <= *last_stamp_ns_) at = *last_stamp_ns_ + 1;
  last_stamp_ns_ = at;
  counted_frames_ += frames;
  return at;
}

}  // namespace velmora::native::recording
