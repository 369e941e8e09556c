/*
 * Checks that the display exists, then opens the system audio, lets a collector add up buffers
 * while the calling thread sleeps, closes the capture and returns the level as JSON. A failure at
 * either of the first two steps ends the call before the wait.
 */
#include "recording/stream_system_audio_sampler.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "recording/system_audio_level_collector.h"

namespace velmora::native::recording {

protocol::NativeResult<core::json::Json> StreamSystemAudioSampler::sample(const std::string& display_id) const {
  auto layout = screen_->layout();
  if (!layout) return std::unexpected(layout.error());
  // Exact text: " 1" or "01" name no display.
  const bool found = std::any_of(layout->monitors.begin(), layout->monitors.end(),
                                 [&](const screenshot::ScreenMonitor& m) { return m.id == display_id; });
  if (!found) {
    return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
        protocol::NativeErrorCode::contentUnavailable, "Shareable screen content is temporarily unavailable.", true}});
  }
  // Shared with the callback, which holds its own reference and so keeps the collector alive as
  // long as the capture keeps the callback.
  auto collector = std::make_shared<SystemAudioLevelCollector>();
  auto capture = audio_->open_system_audio({
      .deliver = [collector](AudioBufferPtr buffer) { collector->add(*buffer); },
      .lost = {},
  });
  if (!capture) return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"system audio did not open"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Closing waits for the callback in flight, so the level below is final.
  capture->reset();
  // If no buffer arrived, this is a level of zeros with sampleCount 0, not a failure.
  return collector->level().to_json();
}

}  // namespace velmora::native::recording
