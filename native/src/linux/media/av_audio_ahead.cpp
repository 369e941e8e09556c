#include "linux/media/av_audio_ahead.h"

#include <limits>
#include <vector>

namespace velmora::native::linux_platform::media {
namespace {

// The encoder works in steps of this much output, and runs at most this far
// ahead of the video so that a long export holds little encoded audio.
constexpr std::int64_t kStepMs = 500;
constexpr std::int64_t kAheadMs = 2000;

}  // namespace

AvAudioAhead::AvAudioAhead(AvEditAudioTrack& track) : track_(track) {
  track_.send_packets_to([this](AVPacket* packet) -> protocol::NativeResult<void> {
    Packet held(av_packet_alloc());
    if (!held) return std::unexpected(protocol::NativeFailure{protocol::VideoEditExportError::exportFailed});
    av_packet_move_ref(held.get(), packet);
    std::lock_guard lock(mutex_);
    packets_.push_back(std::move(held));
    return {};
  });
  thread_ = std::thread([this] { run(); });
}

AvAudioAhead::~AvAudioAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  track_.send_packets_to(nullptr);
}

void AvAudioAhead::run() {
  const std::int64_t end = track_.end_ms();
  for (std::int64_t step = kStepMs;; step += kStepMs) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || step <= wanted_ms_ + kAheadMs; });
      if (stopping_) return;
    }
    const bool last = step >= end;
    auto produced = last ? track_.finish() : track_.produce_until(step);
    {
      std::lock_guard lock(mutex_);
      produced_ms_ = step;
      if (!produced) failure_ = produced.error();
      done_ = last || !produced;
    }
    changed_.notify_all();
    if (last || !produced) return;
  }
}

protocol::NativeResult<void> AvAudioAhead::write_taken(std::unique_lock<std::mutex>& lock, AvMp4Output& output) {
  std::deque<Packet> taken;
  taken.swap(packets_);
  const auto failure = failure_;
  lock.unlock();
  for (auto& packet : taken)
    if (auto written = output.write(packet.get()); !written) return written;
  if (failure) return std::unexpected(*failure);
  return {};
}

protocol::NativeResult<void> AvAudioAhead::write_until(std::int64_t output_ms, AvMp4Output& output) {
  std::unique_lock lock(mutex_);
  if (output_ms > wanted_ms_) {
    wanted_ms_ = output_ms;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return done_ || produced_ms_ >= output_ms; });
  return write_taken(lock, output);
}

protocol::NativeResult<void> AvAudioAhead::write_rest(AvMp4Output& output) {
  std::unique_lock lock(mutex_);
  wanted_ms_ = std::numeric_limits<std::int64_t>::max() - kAheadMs;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_; });
  return write_taken(lock, output);
}

}  // namespace velmora::native::linux_platform::media
