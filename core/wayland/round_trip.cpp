/*
 * Waits for the compositor to answer a sync request, but not past a deadline. The round trip
 * registers a callback that sets a flag, then repeats single bounded reads until dispatching
 * events sets it or a read fails. Each read follows libwayland's prepare, flush, poll, read order,
 * and a prepared read that is not carried out has to be cancelled.
 */
#include "core/wayland/round_trip.h"

#include <poll.h>

#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace velmora::core::wayland {
namespace {

struct CallbackDestroy {
  void operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
};

void on_done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener{on_done};

// One read of the connection's events, waiting at most until `deadline`;
// the events read are dispatched.
std::expected<void, RoundTripError> read_once(wl_display* display, std::chrono::steady_clock::time_point deadline) {
  // Preparing fails while events are still queued, so those are dispatched first.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return std::unexpected(RoundTripError::connection_failed);
  }
  // EAGAIN means the socket is full; the unsent rest stays buffered.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return std::unexpected(RoundTripError::connection_failed);
  }
  // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  const int ready = left.count() > 0 ? ::poll(&fd, 1, static_cast<int>(left.count())) : 0;
  if (ready < 0) {
    // Saved first, because cancelling the read may change errno.
    const int error = errno;
    wl_display_cancel_read(display);
    // A signal cut the wait short: the caller's next read waits out the rest.
    if (error == EINTR) return {};
    return std::unexpected(RoundTripError::connection_failed);
  }
  if (ready == 0) {
    wl_display_cancel_read(display);
    return std::unexpected(RoundTripError::no_answer);
  }
  if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
    return std::unexpected(RoundTripError::connection_failed);
  return {};
}

}  // namespace

std::expected<void, RoundTripError> round_trip(wl_display* display, std::chrono::steady_clock::time_point deadline) {
  // Declared before the callback so that it is destroyed after it.
  bool done = false;
  std::unique_ptr<wl_callback, CallbackDestroy> sync(wl_display_sync(display));
  if (!sync) return std::unexpected(RoundTripError::connection_failed);
  wl_callback_add_listener(sync.get(), &kSyncListener, &done);
  while (!done) {
    if (auto read = read_once(display, deadline); !read) return read;
  }
  return {};
}

}  // namespace velmora::core::wayland
