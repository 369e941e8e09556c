/*
 * Confirms that an overlay window is mapped before naming this process as the application to leave
 * out of a recording. It registers the window, then polls the probe, pausing through the sleep
 * function it was given.
 */
#include "recording/recording_overlay_registration.h"

namespace velmora::native::recording {

namespace {
constexpr int kLookups = 8;
constexpr std::chrono::milliseconds kLookupInterval{25};
}  // namespace

RecordingOverlayRegistration::RecordingOverlayRegistration(std::shared_ptr<OverlayWindowRegistry> registry,
                                                           std::shared_ptr<const WindowMapProbe> probe,
                                                           std::int32_t own_pid, Sleep sleep)
    : registry_(std::move(registry)), probe_(std::move(probe)), own_pid_(own_pid), sleep_(std::move(sleep)) {}

protocol::NativeResult<RecordingOverlayApplication> RecordingOverlayRegistration::application(
    std::uint32_t window_number) const {
  // Registered before the look-ups: a stream already running repairs the
  // window from the moment it appears.
  registry_->add(window_number);
  // The first look-up happens at once, so 8 look-ups have 7 pauses between them, 175 ms in total
  // besides the probe's own time.
  for (int attempt = 0; attempt < kLookups; ++attempt) {
    if (attempt > 0) sleep_(kLookupInterval);
    if (probe_->is_mapped(window_number)) return RecordingOverlayApplication{own_pid_};
  }
  // The window stays registered after this failure.
  return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
      protocol::NativeErrorCode::contentUnavailable, "Shareable screen content is temporarily unavailable.", true}});
}

}  // namespace velmora::native::recording
